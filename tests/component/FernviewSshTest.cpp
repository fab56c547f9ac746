// TMwFernview over SFTP: the Protocol property handed to the client at connect, the question
// about an unknown host key (each of its three answers), a changed key refused with both
// fingerprints and the place of the old one, and the passphrase and keyboard-interactive
// questions, all through the prompt service, against the scripted asyncssh server.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include "platform/gui/ChoiceDialog.h"
#include "platform/gui/DialogPromptService.h"
#include "tests/component/support/FernviewTestKit.h"
#include "tests/support/SftpTestServers.h"
#include "tests/support/TestFiles.h"

namespace {

// The scripted prompts with the host key question (a choice of buttons) answered too.
class TSshPrompts : public TScriptedPrompts {
public:
    int ChoiceAnswer = -1; // -1: the question is closed
    // "<caption>|<message>|<button>,<button>,..."
    QStringList Choices;

    int AskChoice(QWidget*, const QString& caption, const QString& message, const QStringList& choices,
                  int defaultChoice, const QString&, bool& checked) override {
        Choices.append(caption + u'|' + message + u'|' + choices.join(u','));
        DefaultChoice = defaultChoice;
        checked = false;
        return ChoiceAnswer;
    }
    int DefaultChoice = -2;
};

// As OpenSSH shows it: "SHA256:" and the unpadded base64 of the key blob's SHA-256.
QString FingerprintOf(const QString& publicKey) {
    const QByteArray blob = QByteArray::fromBase64(publicKey.section(u' ', 1, 1).toLatin1());
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::OmitTrailingEquals));
}

QByteArray ContentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A component aimed at a scripted SFTP server, with an SSH folder of the test's own and the
// prompts above in place of the probe's.
class FernviewSshFixture {
public:
    explicit FernviewSshFixture(const TScriptedSftpOptions& options = {}) : Server(options) {
        Probe.Target(QStringLiteral("127.0.0.1"), Server.Port(), TScriptedSftpServer::Username(),
                     TScriptedSftpServer::Password());
        Probe.View->SetProtocol(fpSftp);
        Probe.View->Ftp()->SetSshDir(Home.SshDir());
        Previous = SetPrompts(Prompts);
    }
    ~FernviewSshFixture() { SetPrompts(Previous); }

    QString HostName() const { return QStringLiteral("[127.0.0.1]:%1").arg(Server.Port()); }
    QString ServerFingerprint() const { return FingerprintOf(Server.HostKey(QStringLiteral("ed25519"))); }
    QString Log() const { return Probe.Lines().join(u'\n'); }

    TScriptedSftpServer Server;
    TSftpClientHome Home;
    TFernviewProbe Probe;
    std::shared_ptr<TSshPrompts> Prompts = std::make_shared<TSshPrompts>();
    TPromptServicePtr Previous;
};

struct THostKeyCase {
    const char* Id;
    int Answer; // the button chosen: 0 "Trust always", 1 "Trust once", 2 "Disconnect", -1 closed
    bool Connects;
    bool Recorded;            // the key is in known_hosts afterwards
    const char* DecisionLine; // %1: the host as known_hosts names it
};

void PrintTo(const THostKeyCase& c, std::ostream* os) {
    *os << c.Id;
}

class FernviewSshHostKey : public testing::TestWithParam<THostKeyCase> {};

} // namespace

TEST(FernviewSsh, ProtocolPropertyMapsUseTls) {
    TFernviewProbe probe;
    EXPECT_EQ(probe.View->Protocol(), fpFtp);
    probe.View->SetUseTLS(true);
    EXPECT_EQ(probe.View->Protocol(), fpFtpTls);
    probe.View->SetUseTLS(false);
    EXPECT_EQ(probe.View->Protocol(), fpFtp);
    ASSERT_TRUE(probe.View->setProperty("Protocol", QVariant::fromValue(fpSftp)));
    EXPECT_EQ(probe.View->Protocol(), fpSftp);
    EXPECT_FALSE(probe.View->UseTLS());
    probe.View->SetUseTLS(false); // clearing TLS leaves SFTP chosen
    EXPECT_EQ(probe.View->Protocol(), fpSftp);
    EXPECT_EQ(probe.View->property("Protocol").value<TFtpProtocol>(), fpSftp);
}

// An unknown key: the question shows its type and fingerprint with three answers, the safe
// one the default; each answer does what it says.
TEST_P(FernviewSshHostKey, EachAnswerDoesWhatItSays) {
    const THostKeyCase& c = GetParam();
    FernviewSshFixture f;
    f.Prompts->ChoiceAnswer = c.Answer;
    f.Probe.ClearLog();

    EXPECT_EQ(f.Probe.View->FtpConnect(), c.Connects) << f.Log().toStdString();

    ASSERT_EQ(f.Prompts->Choices.size(), 1) << f.Log().toStdString();
    const QString question = f.Prompts->Choices.first();
    EXPECT_TRUE(question.startsWith(
        QStringLiteral("Host key of %1|The host key of %1 is not known.\n\n").arg(f.HostName())))
        << question.toStdString();
    EXPECT_TRUE(question.contains(
        QStringLiteral("\nKey type: ssh-ed25519\nFingerprint: %1\n").arg(f.ServerFingerprint())))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QDir(f.Home.SshDir()).filePath(QStringLiteral("known_hosts"))));
    EXPECT_TRUE(question.endsWith(QStringLiteral("|Trust always,Trust once,Disconnect")))
        << question.toStdString();
    EXPECT_EQ(f.Prompts->DefaultChoice, 2) << "Disconnect is the default";
    EXPECT_TRUE(f.Probe.Lines().contains(QStringLiteral("The host key of %1 is not known: ssh-ed25519 %2")
                                             .arg(f.HostName(), f.ServerFingerprint())))
        << f.Log().toStdString();
    const QString decision = QString::fromUtf8(c.DecisionLine)
                                 .replace(QStringLiteral("%1"), f.HostName())
                                 .replace(QStringLiteral("%2"), f.Home.KnownHosts());
    EXPECT_TRUE(f.Probe.Lines().contains(decision)) << f.Log().toStdString();
    EXPECT_EQ(f.Probe.View->FtpConnected(), c.Connects);
    EXPECT_EQ(ContentOf(f.Home.KnownHosts())
                  .contains(f.Server.HostKey(QStringLiteral("ed25519")).section(u' ', 1, 1).toLatin1()),
              c.Recorded);
    EXPECT_TRUE(f.Prompts->Errors.isEmpty()) << f.Prompts->Errors.join(u'\n').toStdString();
    if (!c.Connects) {
        EXPECT_FALSE(f.Probe.Lines().contains(QStringLiteral("Could not connect to 127.0.0.1")))
            << f.Log().toStdString();
    }

    // A key trusted once counts for the session: after a disconnect, connecting again asks
    // about it again; a key trusted always is not asked about, in this run or the next.
    f.Probe.View->FtpDisconnect();
    f.Prompts->Choices.clear();
    f.Prompts->ChoiceAnswer = 2;
    EXPECT_EQ(f.Probe.View->FtpConnect(), c.Recorded);
    EXPECT_EQ(f.Prompts->Choices.size(), c.Recorded ? 0 : 1);
    f.Probe.View->FtpDisconnect();
    TFernviewProbe nextRun;
    nextRun.Target(QStringLiteral("127.0.0.1"), f.Server.Port(), TScriptedSftpServer::Username(),
                   TScriptedSftpServer::Password());
    nextRun.View->SetProtocol(fpSftp);
    nextRun.View->Ftp()->SetSshDir(f.Home.SshDir());
    SetPrompts(f.Prompts); // in place of the second probe's; it gives back f's at its end
    f.Prompts->Choices.clear();
    EXPECT_EQ(nextRun.View->FtpConnect(), c.Recorded);
    EXPECT_EQ(f.Prompts->Choices.size(), c.Recorded ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FernviewSshHostKey,
    testing::Values(THostKeyCase{"TrustAlwaysRecordsIt", 0, true, true,
                                 "The host key of %1 is trusted from now on (added to %2)"},
                    THostKeyCase{"TrustOnceForThisSession", 1, true, false,
                                 "The host key of %1 is trusted for this session"},
                    THostKeyCase{"DisconnectRefuses", 2, false, false,
                                 "The host key of %1 was not accepted: disconnecting"},
                    THostKeyCase{"ClosedRefuses", -1, false, false,
                                 "The host key of %1 was not accepted: disconnecting"}),
    [](const testing::TestParamInfo<THostKeyCase>& info) { return std::string(info.param.Id); });

// A changed key is refused without a question: the message names the key now shown, the one
// recorded and the file and line that hold it, and offers nothing that would accept it.
TEST(FernviewSsh, ChangedHostKeyIsRefusedWithBothFingerprintsAndThePlaceOfTheOldOne) {
    FernviewSshFixture f;
    QTemporaryDir keys;
    const QString oldKey = MakeSshKey(keys.filePath(QStringLiteral("old")), QStringLiteral("ed25519"));
    f.Home.AppendLine(QStringLiteral("# another host"));
    f.Home.AppendLine(QStringLiteral("example.org ") + oldKey.section(u' ', 0, 1));
    f.Home.Trust(f.Server.Port(), oldKey.section(u' ', 0, 1));
    const QByteArray before = ContentOf(f.Home.KnownHosts());
    f.Prompts->ChoiceAnswer = 0; // would trust, were it asked
    f.Probe.ClearLog();

    EXPECT_FALSE(f.Probe.View->FtpConnect());

    EXPECT_FALSE(f.Probe.View->FtpConnected());
    EXPECT_TRUE(f.Prompts->Choices.isEmpty()) << f.Prompts->Choices.join(u'\n').toStdString();
    ASSERT_EQ(f.Prompts->Errors.size(), 1) << f.Log().toStdString();
    const QString message = f.Prompts->Errors.first();
    for (const QString& part : {QStringLiteral("The host key of %1 has changed").arg(f.HostName()),
                                QStringLiteral("The server now shows: ssh-ed25519 ") + f.ServerFingerprint(),
                                QStringLiteral("known_hosts holds: %1 (%2 line 3)")
                                    .arg(FingerprintOf(oldKey), f.Home.KnownHosts())})
        EXPECT_TRUE(message.contains(part)) << part.toStdString() << " in " << message.toStdString();
    EXPECT_TRUE(f.Probe.LinesAt(logError).contains(message)) << f.Log().toStdString();
    EXPECT_EQ(ContentOf(f.Home.KnownHosts()), before);
}

// A key of another type than those recorded for the host is unknown, not changed: it is asked
// about, and the question names the types known_hosts holds for the host.
TEST(FernviewSsh, AKeyOfAnotherTypeIsAskedAboutNamingTheKnownTypes) {
    FernviewSshFixture f;
    QTemporaryDir keys;
    const QString rsaKey = MakeSshKey(keys.filePath(QStringLiteral("rsa")), QStringLiteral("rsa"));
    f.Home.Trust(f.Server.Port(), rsaKey.section(u' ', 0, 1));
    f.Prompts->ChoiceAnswer = 2;

    EXPECT_FALSE(f.Probe.View->FtpConnect());

    ASSERT_EQ(f.Prompts->Choices.size(), 1) << f.Log().toStdString();
    EXPECT_TRUE(f.Prompts->Choices[0].contains(
        QStringLiteral("known_hosts holds keys of other types for this host: ssh-rsa\n")))
        << f.Prompts->Choices[0].toStdString();
    EXPECT_TRUE(f.Prompts->Errors.isEmpty()) << f.Prompts->Errors.join(u'\n').toStdString();
}

// A keyboard-interactive login without a password in the box: each question of the server is
// asked, masked unless the server wants the answer echoed.
TEST(FernviewSsh, KeyboardInteractiveQuestionsGoThroughThePromptService) {
    TScriptedSftpOptions options;
    options.Kbdint = true;
    options.NoPassword = true;
    FernviewSshFixture f(options);
    f.Probe.View->Ftp()->SetPassword(QString());
    f.Prompts->ChoiceAnswer = 1;
    f.Prompts->PasswordAnswer = TScriptedSftpServer::Password();
    f.Prompts->TextAnswer = QStringLiteral("blue");

    EXPECT_TRUE(f.Probe.View->FtpConnect()) << f.Log().toStdString();

    QStringList asked;
    for (const QString& call : f.Prompts->Calls)
        if (call.startsWith(QStringLiteral("password ")) || call.startsWith(QStringLiteral("text ")))
            asked << call;
    EXPECT_EQ(asked, QStringList({QStringLiteral("password Login to 127.0.0.1|Password: |"),
                                  QStringLiteral("text Login to 127.0.0.1|Favourite colour: ")}));
    EXPECT_TRUE(f.Probe.Lines().contains(QStringLiteral("The server 127.0.0.1 asks: Password: ")))
        << f.Log().toStdString();
}

// A key with a passphrase: the passphrase is asked (masked) with the key's file named, and the
// key logs in; an SFTP login needs no password of its own.
TEST(FernviewSsh, AKeysPassphraseIsAskedMasked) {
    QTemporaryDir keys;
    const QString key = keys.filePath(QStringLiteral("id_ed25519"));
    const QString publicKey = MakeSshKey(key, QStringLiteral("ed25519"), QStringLiteral("open sesame"));
    TSshdTestServer server({QStringLiteral("ed25519")}, {publicKey});
    TSftpClientHome home;
    home.Trust(server.Port(), server.HostKey(QStringLiteral("ed25519")));
    TFernviewProbe probe;
    probe.Target(QStringLiteral("127.0.0.1"), server.Port(), CurrentUserName(), QString());
    probe.View->SetProtocol(fpSftp);
    probe.View->Ftp()->SetSshDir(home.SshDir());
    probe.View->Ftp()->SetIdentityFile(key);
    probe.Prompts->PasswordAnswer = QStringLiteral("open sesame");

    EXPECT_TRUE(probe.View->FtpConnect()) << probe.Lines().join(u'\n').toStdString();

    ASSERT_EQ(probe.Prompts->Calls.size(), 1) << probe.Prompts->Calls.join(u'\n').toStdString();
    EXPECT_TRUE(probe.Prompts->Calls[0].startsWith(
        QStringLiteral("password Key passphrase|Passphrase for the key ") + key + u'|'))
        << probe.Prompts->Calls[0].toStdString();
    EXPECT_TRUE(probe.Lines().contains(QStringLiteral("The key %1 needs its passphrase").arg(key)))
        << probe.Lines().join(u'\n').toStdString();
}

namespace {

struct TDialogCase {
    const char* Id;
    const char* Button; // the button clicked; nullptr: Escape
    bool Connects;
};

void PrintTo(const TDialogCase& c, std::ostream* os) {
    *os << c.Id;
}

class FernviewSshHostKeyDialog : public testing::TestWithParam<TDialogCase> {};

} // namespace

// The program's own dialog, answered through its window as a person would: the fingerprint
// stands on one line, Disconnect is the default, and the click or Escape decides.
TEST_P(FernviewSshHostKeyDialog, AnsweredThroughItsWindow) {
    const TDialogCase& c = GetParam();
    FernviewSshFixture f;
    SetPrompts(std::make_shared<TDialogPromptService>()); // the fixture gives back the earlier one
    QStringList buttons;
    QString defaultButton;
    bool fingerprintOnOneLine = false;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TChoiceDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->windowHandle() || !dialog->windowHandle()->isExposed())
            return;
        answer.stop();
        QWindow& window = *dialog->windowHandle();
        const auto* label = dialog->findChild<QLabel*>();
        const QString line = QStringLiteral("Fingerprint: ") + f.ServerFingerprint();
        fingerprintOnOneLine = label && label->text().contains(line) &&
                               label->width() >= label->fontMetrics().horizontalAdvance(line);
        for (QAbstractButton* button : dialog->Buttons()) {
            buttons << button->text();
            if (static_cast<QPushButton*>(button)->isDefault())
                defaultButton = button->text();
        }
        if (!c.Button) {
            QTest::keyClick(&window, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* button : dialog->Buttons())
            if (button->text() == QLatin1String(c.Button)) {
                const QPoint at = button->mapTo(dialog, button->rect().center());
                QTest::mouseMove(&window, at);
                QTest::mouseClick(&window, Qt::LeftButton, {}, at);
            }
    });
    answer.start();

    EXPECT_EQ(f.Probe.View->FtpConnect(), c.Connects) << f.Log().toStdString();

    EXPECT_EQ(buttons, QStringList({"Trust always", "Trust once", "Disconnect"}));
    EXPECT_EQ(defaultButton, QStringLiteral("Disconnect"));
    EXPECT_TRUE(fingerprintOnOneLine);
    EXPECT_EQ(f.Probe.View->FtpConnected(), c.Connects);
}

INSTANTIATE_TEST_SUITE_P(Answers, FernviewSshHostKeyDialog,
                         testing::Values(TDialogCase{"TrustOnce", "Trust once", true},
                                         TDialogCase{"Disconnect", "Disconnect", false},
                                         TDialogCase{"Escape", nullptr, false}),
                         [](const testing::TestParamInfo<TDialogCase>& info) {
                             return std::string(info.param.Id);
                         });

namespace {

// The demo SFTP server of scripts/run, on a free port; its port and fingerprint as it prints them.
struct TDemoSftpServer {
    QProcess Process;
    quint16 Port = 0;
    QString Fingerprint;

    TDemoSftpServer(const QString& root, const QString& hostKey) {
        Process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-W"), QStringLiteral("ignore"),
                       QStringLiteral(SKERRY_SOURCE_DIR "/scripts/demo_sftp_server.py"),
                       QStringLiteral("--root"), root, QStringLiteral("--host-key"), hostKey,
                       QStringLiteral("--port"), QStringLiteral("0")});
        EXPECT_TRUE(Process.waitForStarted(10000));
        QStringList lines;
        while (lines.size() < 2 && Process.state() == QProcess::Running) {
            Process.waitForReadyRead(1000);
            while (Process.canReadLine())
                lines << QString::fromUtf8(Process.readLine()).trimmed();
        }
        EXPECT_EQ(lines.size(), 2) << Process.readAllStandardError().toStdString();
        Port = quint16(lines.value(0).toUInt());
        Fingerprint = lines.value(1);
    }
    ~TDemoSftpServer() {
        Process.terminate();
        Process.waitForFinished(10000);
    }
};

} // namespace

// The demo SFTP server serves its folder to the demo login, shows the fingerprint the question
// shows, and keeps its host key from run to run.
TEST(FernviewSshDemoServer, ServesItsFolderWithTheDemoLoginAndKeepsItsKey) {
    QTemporaryDir root;
    QFile file(root.filePath(QStringLiteral("hello.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();
    QTemporaryDir keys;
    const QString hostKey = keys.filePath(QStringLiteral("demo-host-key"));
    QString firstFingerprint;
    {
        TDemoSftpServer server(root.path(), hostKey);
        ASSERT_GT(server.Port, 0);
        firstFingerprint = server.Fingerprint;
        TSftpClientHome home;
        TFernviewProbe probe;
        probe.Target(QStringLiteral("127.0.0.1"), server.Port, QStringLiteral("demo"),
                     QStringLiteral("demo"));
        probe.View->SetProtocol(fpSftp);
        probe.View->Ftp()->SetSshDir(home.SshDir());
        auto prompts = std::make_shared<TSshPrompts>();
        prompts->ChoiceAnswer = 1;
        SetPrompts(prompts); // the probe gives back the earlier service at its end

        EXPECT_TRUE(probe.View->FtpConnect()) << probe.Lines().join(u'\n').toStdString();

        EXPECT_TRUE(probe.Captions().contains(QStringLiteral("hello.txt")))
            << probe.Captions().join(u' ').toStdString();
        ASSERT_EQ(prompts->Choices.size(), 1);
        EXPECT_TRUE(prompts->Choices[0].contains(QStringLiteral("Fingerprint: ") + server.Fingerprint));
    }
    EXPECT_TRUE(firstFingerprint.startsWith(QStringLiteral("SHA256:"))) << firstFingerprint.toStdString();
    TDemoSftpServer again(root.path(), hostKey);
    EXPECT_EQ(again.Fingerprint, firstFingerprint);
}

// A key trusted once counts for the session: the transfer connections of the session's queue
// take it without a question, and so does a connect again after a lost connection to the same
// server; a disconnect ends the session, and the next connect asks again.
TEST(FernviewSshDemoServer, AKeyTrustedOnceServesTheSessionsTransfersAndIsAskedAgainAfterADisconnect) {
    QTemporaryDir root;
    WriteFile(root.filePath(QStringLiteral("hello.txt")), "hello");
    QTemporaryDir keys;
    QTemporaryDir local;
    TDemoSftpServer server(root.path(), keys.filePath(QStringLiteral("demo-host-key")));
    ASSERT_GT(server.Port, 0);
    TSftpClientHome home;
    TFernviewProbe probe([](TMwFernview& view) {
        view.SetFtpClientPrivileges({cpAllowDownload});
        view.SetUseTransferQueue(true);
        view.SetParallelTransfers(2);
    });
    probe.Target(QStringLiteral("127.0.0.1"), server.Port, QStringLiteral("demo"), QStringLiteral("demo"));
    probe.View->SetProtocol(fpSftp);
    probe.View->Ftp()->SetSshDir(home.SshDir());
    auto prompts = std::make_shared<TSshPrompts>();
    prompts->ChoiceAnswer = 1; // Trust once
    SetPrompts(prompts);       // the probe gives back the earlier service at its end
    ASSERT_TRUE(probe.View->FtpConnect()) << probe.Lines().join(u'\n').toStdString();
    ASSERT_EQ(prompts->Choices.size(), 1);

    TFtpTransferRow row;
    row.Name = QStringLiteral("hello.txt");
    row.Direction = tdDownload;
    row.RemotePath = probe.View->ListedDir() + QStringLiteral("/hello.txt");
    row.LocalPath = local.filePath(QStringLiteral("hello.txt"));
    row.Size = 5;
    ASSERT_EQ(probe.View->QueueRows({row}), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !probe.View->TransferQueue().Busy(); }, 20000));
    EXPECT_EQ(probe.View->TransferQueue().At(0).State, tsDone)
        << probe.View->TransferQueue().At(0).FailureReason.toStdString();
    EXPECT_EQ(ReadFile(row.LocalPath), "hello");
    EXPECT_EQ(prompts->Choices.size(), 1) << "the transfer connection asked again";

    probe.View->FtpDisconnect();
    prompts->ChoiceAnswer = 2; // Disconnect
    EXPECT_FALSE(probe.View->FtpConnect());
    EXPECT_EQ(prompts->Choices.size(), 2) << "the key trusted once was not asked about again";
}

namespace {

// Marks every text of the component's domain, so that a line shows whether it was looked up.
class TMarkingTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, "fernview") != 0)
            return QString();
        return QStringLiteral("<<") + QString::fromUtf8(source) + QStringLiteral(">>");
    }
};

} // namespace

TEST(FernviewSsh, TheLineAboutTheSessionsHostKeyAndLoginIsTranslated) {
    FernviewSshFixture f;
    f.Prompts->ChoiceAnswer = 1;
    TMarkingTranslator marking;
    ASSERT_TRUE(QCoreApplication::installTranslator(&marking));
    const bool connected = f.Probe.View->FtpConnect();
    QCoreApplication::removeTranslator(&marking);
    ASSERT_TRUE(connected) << f.Log().toStdString();
    EXPECT_TRUE(f.Probe.Lines().contains(QStringLiteral("<<SSH host key ssh-ed25519 %1, logged in by password>>")
                                             .arg(f.ServerFingerprint())))
        << f.Log().toStdString();
}
