// Hostile and broken servers, one row per behaviour, each case checked the same way by one
// checker: the expected outcome (a failure of the named kind whose text says what happened,
// or a success), no wait past the timeouts that apply, nothing written outside the target
// folder and no partial file under a final name, error and log texts printable and without
// the password, no leaked descriptor, and the same client working again against a good
// server. Rows reach the server through TFtpClient or through the engine (session facade,
// collector, downloader); the rows and their outcomes are listed in tests/README.md.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/FtpConnection.h"
#include "engine/FtpFileCollector.h"
#include "engine/FtpFileDownloader.h"
#include "ftp/FtpClient.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ProcessUsage.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestWatchdog.h"
#include "tests/support/TextChecks.h"

// Table rows name only the fields they need; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using TAction = TScriptedAction;

const QString Password = QStringLiteral("s3cret-pw");
const QString Username = QStringLiteral("tester");
const QByteArray GoodContent = QByteArray("the good file\n").repeated(100);
// The client's timeouts in every row, and what a case may take beyond the waits it is
// allowed: start-up and scheduling slack for a sanitizer build on a slow machine.
constexpr int ReadTimeoutSeconds = 2;
constexpr int ConnectTimeoutSeconds = 3;
constexpr qint64 SlackMs = 5000;
const QString TargetName = QStringLiteral("target");
const QString OutsideName = QStringLiteral("outside.txt");

QString ErrorKind(const EFtpError& error) {
    if (dynamic_cast<const EFtpConnectionClosed*>(&error))
        return QStringLiteral("Closed");
    if (dynamic_cast<const EFtpTimeout*>(&error))
        return QStringLiteral("Timeout");
    if (dynamic_cast<const EFtpTlsError*>(&error))
        return QStringLiteral("Tls");
    if (dynamic_cast<const EFtpReplyError*>(&error))
        return QStringLiteral("Reply");
    if (dynamic_cast<const EFtpProtocolError*>(&error))
        return QStringLiteral("Protocol");
    if (dynamic_cast<const EFtpNetworkError*>(&error))
        return QStringLiteral("Network");
    return QStringLiteral("Other");
}

// What one case works with.
struct THostileRun {
    TFtpClient& Client;
    TScriptedFtpServer& Server;
    std::shared_ptr<TFtpConnection> Session; // the engine's facade over Client
    TLogCapture& Log;
    QString Target; // the folder downloads go to
    bool Failed = false;
    QString Kind;
    QStringList Texts; // the error's message, or the engine's log lines

    QString TargetFile(const QString& name = QStringLiteral("file.bin")) const {
        return QDir(Target).filePath(name);
    }
    void Connect() { Client.Connect(); }
};

using TScript = std::function<void(TScriptedFtpServer&)>;
using TAct = std::function<void(THostileRun&)>;

struct TExpect {
    bool Fails = true;
    QString Kind;     // empty: any EFtpError
    QString Fragment; // part of the error or log text; empty: any text
};

TExpect Fails(const QString& kind = {}, const QString& fragment = {}) {
    return {true, kind, fragment};
}
TExpect Succeeds(const QString& fragment = {}) {
    return {false, {}, fragment};
}

struct THostileCase {
    QString Id;
    TScript Script;
    TAct Act;
    TExpect Expect;
    int Waits = 1;                           // read timeouts the case may spend waiting
    std::function<void(THostileRun&)> Check; // more checks once the case ran
    QMap<QString, QByteArray> Files;         // the target folder afterwards: path -> content
};

struct THostileRow {
    std::string Id;
    std::vector<THostileCase> Cases;
    bool Tls = false;
};

void PrintTo(const THostileRow& row, std::ostream* out) {
    *out << row.Id;
}

// A string literal with every byte, NULs included.
template <std::size_t N> QByteArray Bytes(const char (&text)[N]) {
    return QByteArray(text, N - 1);
}

// Scripts ----------------------------------------------------------------------------------

TScript On(const QString& command, const TAction& action) {
    return [=](TScriptedFtpServer& server) { server.On(command, action); };
}

TScript Greeting(const TAction& action) {
    return [=](TScriptedFtpServer& server) { server.SetGreeting(action); };
}

TScript Both(const TScript& first, const TScript& second) {
    return [=](TScriptedFtpServer& server) {
        first(server);
        second(server);
    };
}

TScript NoEpsv() {
    return On(QStringLiteral("EPSV"), TAction::Answer("500 EPSV not understood.\r\n"));
}

TAction DataAction(const QByteArray& data, qint64 dropAfter = -1, qint64 stallAfter = -1,
                   TAction::TCloseControl closeControl = TAction::ccNever) {
    TAction action = TAction::Transfer(data);
    action.DataDropAfter = dropAfter;
    action.DataStallAfter = stallAfter;
    action.CloseControl = closeControl;
    return action;
}

TAction WithPreliminary(TAction action, const QByteArray& preliminary) {
    action.Preliminary = preliminary;
    return action;
}

const QByteArray BigData(256 * 1024, 'd');

// The data connection is reset midway, and the server then claims success.
TAction ResetThen226(const QByteArray& data) {
    TAction action = DataAction(data, 70000);
    action.Final = "226 Transfer complete.\r\n";
    return action;
}

// Acts -------------------------------------------------------------------------------------

void Get(THostileRun& run) {
    run.Connect();
    run.Client.SetTransferType(ftBinary);
    run.Client.Get(QStringLiteral("remote.bin"), run.TargetFile());
}

void GetAscii(THostileRun& run) {
    run.Connect();
    run.Client.SetTransferType(ftASCII);
    run.Client.Get(QStringLiteral("remote.txt"), run.TargetFile());
}

void Put(THostileRun& run) {
    const QString upload = QDir(run.Target).filePath(QStringLiteral("../upload.bin"));
    run.Connect();
    run.Client.SetTransferType(ftBinary);
    run.Client.Put(upload, QStringLiteral("remote.bin"));
}

void List(THostileRun& run) {
    run.Connect();
    run.Client.List();
}

void Pwd(THostileRun& run) {
    run.Connect();
    run.Client.RetrieveCurrentDir();
}

TAct Active(const TAct& act) {
    return [=](THostileRun& run) {
        run.Client.SetPassive(false);
        act(run);
    };
}

// With a wait hook that runs the event loop, as the window's does: Qt must not get to read a
// data connection (it takes a reset for an end).
TAct WithEventLoop(const TAct& act) {
    return [=](THostileRun& run) {
        run.Client.OnWait = [] { QCoreApplication::processEvents(); };
        try {
            act(run);
        } catch (...) {
            run.Client.OnWait = nullptr;
            throw;
        }
        run.Client.OnWait = nullptr;
    };
}

// Then the same session answers the next command: it stayed in step.
TAct ThenUsable(const TAct& act) {
    return [=](THostileRun& run) {
        try {
            act(run);
        } catch (const EFtpError&) {
            EXPECT_TRUE(run.Client.Connected()) << "the session ended";
            if (run.Client.Connected()) {
                run.Client.SetTransferType(ftBinary);
                EXPECT_NO_THROW(
                    run.Client.Get(QStringLiteral("next.bin"), run.TargetFile(QStringLiteral("next.bin"))));
                EXPECT_EQ(run.Client.RetrieveCurrentDir(), QStringLiteral("/"));
            }
            throw;
        }
    };
}

// The engine: a session facade over the client; failure is its false result.
TAct Engine(const std::function<bool(THostileRun&)>& act) {
    return [=](THostileRun& run) { run.Failed = !act(run); };
}

bool EngineConnect(THostileRun& run) {
    return run.Session->Connect(QString());
}

// Downloads the named entries of the root listing into the target folder.
bool EngineDownload(THostileRun& run, const QString& dirs, const QString& files) {
    if (!EngineConnect(run))
        return false;
    run.Client.SetTransferType(ftBinary);
    auto collector = std::make_shared<TFtpFileCollector>();
    collector->SetFtp(&run.Client);
    collector->SetLogger(run.Log.Logger);
    try {
        collector->Collect(dirs, files);
    } catch (const EFtpError& error) {
        run.Log.Logger->Log(logError, error.Message());
        return false;
    }
    TFtpFileDownloader downloader;
    downloader.SetConnection(run.Session);
    downloader.SetLocalDir(run.Target);
    return downloader.Download(collector);
}

// The fixture and the checker -------------------------------------------------------------

class HostileServer : public ::testing::TestWithParam<THostileRow> {
protected:
    void SetUp() override {
        TFtpTestServerOptions options;
        options.Username = Username;
        options.Password = Password;
        if (GetParam().Tls) {
            options.TlsCertificate = TTestCertificates::Get().Loopback().Certificate;
            options.TlsKey = TTestCertificates::Get().Loopback().Key;
        }
        FGood = std::make_unique<TFtpTestServer>(options);
        // File types are looked up from a database that stays open once used: opened here, it
        // is no descriptor that a case leaves behind.
        QMimeDatabase().mimeTypeForFile(QStringLiteral("warm.txt"), QMimeDatabase::MatchExtension);
        WriteFile(FGood->Root() + QStringLiteral("/good.txt"), GoodContent);
    }

    void Configure(TFtpClient& client) const {
        client.SetUsername(Username);
        client.SetPassword(Password);
        client.SetReadTimeout(ReadTimeoutSeconds);
        client.SetConnectTimeout(ConnectTimeoutSeconds);
        client.SetPassive(true);
        if (GetParam().Tls) {
            client.SetUseTLS(true);
            client.SetCaCertificatesFile(TTestCertificates::Get().AuthorityFile());
        }
    }

    std::unique_ptr<TScriptedFtpServer> MakeServer() const {
        if (!GetParam().Tls)
            return std::make_unique<TScriptedFtpServer>();
        const TTestCertificate certificate = TTestCertificates::Get().Loopback();
        return std::make_unique<TScriptedFtpServer>(certificate.Certificate, certificate.Key);
    }

    void RunCase(const THostileCase& c);
    void CheckTexts(const THostileCase& c, const THostileRun& run);
    void CheckFolders(const THostileCase& c, const QMap<QString, QByteArray>& outsideBefore);
    void CheckRecovers(const QString& sandbox);

    QMap<QString, QByteArray> Outside() const {
        QMap<QString, QByteArray> entries = FSandbox.Snapshot();
        for (auto it = entries.begin(); it != entries.end();)
            it = it.key().startsWith(TargetName) ? entries.erase(it) : std::next(it);
        return entries;
    }

    TWatchdog FWatchdog{240, "FtpHostileServerTest"};
    std::unique_ptr<TFtpTestServer> FGood;
    TTempFolder FSandbox;
    TFtpClient FClient;
};

void HostileServer::RunCase(const THostileCase& c) {
    QDir(FSandbox.Root()).removeRecursively();
    QDir().mkpath(FSandbox.Path(TargetName));
    FSandbox.Write(OutsideName, "outside the target folder\n");
    FSandbox.Write(QStringLiteral("upload.bin"), QByteArray(4 * 1024 * 1024, 'u'));
    const QMap<QString, QByteArray> outsideBefore = Outside();

    std::unique_ptr<TScriptedFtpServer> server = MakeServer();
    if (c.Script)
        c.Script(*server);
    Configure(FClient);
    FClient.SetHost(server->Host());
    FClient.SetPort(server->Port());
    TLogCapture log(logDebug);
    auto session = std::make_shared<TFtpConnection>();
    session->SetFtp(&FClient);
    session->SetLogger(log.Logger);
    THostileRun run{FClient, *server, session, log, FSandbox.Path(TargetName)};
    const int descriptors = OpenDescriptorCount();

    QElapsedTimer timer;
    timer.start();
    try {
        c.Act(run);
    } catch (const EFtpError& error) {
        run.Failed = true;
        run.Kind = ErrorKind(error);
        run.Texts << error.Message();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "not an EFtpError: " << error.what();
    }
    const qint64 elapsed = timer.elapsed();
    run.Texts << log.Messages();

    EXPECT_EQ(run.Failed, c.Expect.Fails) << run.Texts.join(u'\n').toStdString();
    if (c.Expect.Fails && !c.Expect.Kind.isEmpty() && !run.Kind.isEmpty()) {
        EXPECT_EQ(run.Kind, c.Expect.Kind) << run.Texts.join(u'\n').toStdString();
    }
    EXPECT_LE(elapsed, c.Waits * ReadTimeoutSeconds * 1000 + SlackMs) << "the case took too long";
    if (c.Check)
        c.Check(run);
    CheckTexts(c, run);
    CheckFolders(c, outsideBefore);
    session.reset();
    CheckRecovers(FSandbox.Root());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << "descriptors leaked; open now:\n"
                                                  << DescriptorTargets().join(u'\n').toStdString();
}

// A failure says what happened; every text is printable and keeps the password secret.
void HostileServer::CheckTexts(const THostileCase& c, const THostileRun& run) {
    const QString all = run.Texts.join(u'\n');
    if (c.Expect.Fails) {
        EXPECT_FALSE(all.trimmed().isEmpty()) << "a failure without any text";
    }
    if (!c.Expect.Fragment.isEmpty()) {
        EXPECT_TRUE(all.contains(c.Expect.Fragment))
            << "texts:\n"
            << all.toStdString() << "\nexpected to contain: " << c.Expect.Fragment.toStdString();
    }
    EXPECT_FALSE(all.contains(Password)) << all.toStdString();
    for (const QString& text : run.Texts)
        for (const QString& line : text.split(QStringLiteral("\r\n")))
            EXPECT_FALSE(HasHiddenCharacter(line))
                << "hidden characters in: " << line.toUtf8().toPercentEncoding(" :\"()/").toStdString();
}

// Only the expected files, whole, in the target folder; nothing changed beside it.
void HostileServer::CheckFolders(const THostileCase& c, const QMap<QString, QByteArray>& outsideBefore) {
    QMap<QString, QByteArray> target = Snapshot(FSandbox.Path(TargetName));
    EXPECT_EQ(target.keys(), c.Files.keys()) << "the target folder holds other entries";
    for (auto it = c.Files.cbegin(); it != c.Files.cend(); ++it)
        EXPECT_EQ(target.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(Outside(), outsideBefore) << "something was written outside the target folder";
}

// The same client connects to a good server, fetches a file and disconnects.
void HostileServer::CheckRecovers(const QString& sandbox) {
    FClient.Disconnect();
    FClient.SetPassive(true);
    FClient.SetHost(FGood->Host());
    FClient.SetPort(FGood->Port());
    const QString local = QDir(sandbox).filePath(QStringLiteral("recovered.txt"));
    try {
        FClient.Connect();
        EXPECT_EQ(FClient.RetrieveCurrentDir(), QStringLiteral("/"));
        FClient.SetTransferType(ftBinary);
        FClient.Get(QStringLiteral("good.txt"), local);
        EXPECT_EQ(ReadFile(local), GoodContent);
    } catch (const EFtpError& error) {
        ADD_FAILURE() << "the client did not recover: " << error.Message().toStdString();
    }
    FClient.Disconnect();
    EXPECT_FALSE(FClient.Connected());
    QFile::remove(local);
}

TEST_P(HostileServer, EndsSafely) {
    for (const THostileCase& c : GetParam().Cases) {
        SCOPED_TRACE(c.Id.toStdString());
        RunCase(c);
    }
}

// Rows -------------------------------------------------------------------------------------

QString Closed() {
    return QStringLiteral("Closed");
}
QString Timeout() {
    return QStringLiteral("Timeout");
}
QString Protocol() {
    return QStringLiteral("Protocol");
}
QString Reply() {
    return QStringLiteral("Reply");
}
QString Network() {
    return QStringLiteral("Network");
}

std::vector<THostileRow> DataAddressRows() {
    std::vector<THostileRow> rows;
    // PASV names another host: the data still comes from the control connection's peer.
    THostileRow foreign{"PasvNamesAnotherAddress", {}};
    for (const char* address : {"10.1.2.3", "169.254.1.1", "0.0.0.0", "255.255.255.255"}) {
        TAction pasv;
        pasv.PasvAddress = QString::fromLatin1(address);
        foreign.Cases.push_back(
            {QString::fromLatin1(address),
             Both(NoEpsv(),
                  Both(On(QStringLiteral("PASV"), pasv),
                       On(QStringLiteral("RETR"), TAction::Transfer("payload from the real server")))),
             Get,
             Succeeds(),
             1,
             [](THostileRun& run) {
                 EXPECT_EQ(run.Server.Events(), QStringList{QStringLiteral("data-accept 127.0.0.1")});
             },
             {{QStringLiteral("file.bin"), "payload from the real server"}}});
    }
    rows.push_back(foreign);

    THostileRow pasv{"PasvNumbersOutOfRange", {}};
    for (const char* reply :
         {"227 Entering Passive Mode (127,0,0,1,300,1).\r\n",
          "227 Entering Passive Mode (127,0,0,1,0,0).\r\n",
          "227 Entering Passive Mode (127,0,0,1,99999999999,1).\r\n",
          "227 Entering Passive Mode (127,0,0,1,-4,2).\r\n", "227 Entering Passive Mode.\r\n"})
        pasv.Cases.push_back({QString::fromLatin1(reply).trimmed(),
                              Both(NoEpsv(), On(QStringLiteral("PASV"), TAction::Answer(reply))), Get,
                              Fails(Protocol(), QStringLiteral("PASV names no usable port"))});
    rows.push_back(pasv);

    THostileRow epsv{"EpsvMalformed", {}};
    for (const char* reply :
         {"229 Entering Extended Passive Mode (|||0|)\r\n",
          "229 Entering Extended Passive Mode (|||65536|)\r\n",
          "229 Entering Extended Passive Mode (|||99999999999|)\r\n",
          "229 Entering Extended Passive Mode (||||)\r\n", "229 Entering Extended Passive Mode (|||12a|)\r\n",
          "229 Entering Extended Passive Mode\r\n",
          "229 Entering Extended Passive Mode (|1|127.0.0.1|2121|)\r\n"})
        epsv.Cases.push_back({QString::fromLatin1(reply).trimmed(),
                              On(QStringLiteral("EPSV"), TAction::Answer(reply)), Get,
                              Fails(Protocol(), QStringLiteral("EPSV names no usable port"))});
    rows.push_back(epsv);

    rows.push_back(
        {"EpsvUnreachablePort",
         {{QStringLiteral("port 1"),
           On(QStringLiteral("EPSV"), TAction::Answer("229 Entering Extended Passive Mode (|||1|)\r\n")), Get,
           Fails(QStringLiteral("Network"), QStringLiteral("Could not open the data connection"))}}});
    return rows;
}

std::vector<THostileRow> ReplyRows() {
    std::vector<THostileRow> rows;
    const QByteArray longName(17000, 'n');
    rows.push_back(
        {"ReplyLineOf17000CharactersAccepted",
         {{QStringLiteral("PWD"), On(QStringLiteral("PWD"), TAction::Answer("257 \"/" + longName + "\"\r\n")),
           [longName](THostileRun& run) {
               run.Connect();
               EXPECT_EQ(run.Client.RetrieveCurrentDir(),
                         QStringLiteral("/") + QString::fromLatin1(longName));
           },
           Succeeds()}}});

    const QByteArray giant(5 * 1024 * 1024, 'a');
    THostileRow overCap{"ReplyLineOverTheCapRefused", {}};
    overCap.Cases.push_back(
        {QStringLiteral("70000 characters"),
         On(QStringLiteral("PWD"), TAction::Answer("257 \"" + QByteArray(70000, 'a') + "\"\r\n")), Pwd,
         Fails(Protocol(), QStringLiteral("longer than"))});
    overCap.Cases.push_back({QStringLiteral("giant line"),
                             On(QStringLiteral("PWD"), TAction::Answer("257 \"" + giant + "\"\r\n")), Pwd,
                             Fails(Protocol(), QStringLiteral("longer than"))});
    overCap.Cases.push_back({QStringLiteral("giant unterminated line"),
                             On(QStringLiteral("PWD"), TAction::Answer("257 \"" + giant)), Pwd,
                             Fails(Protocol(), QStringLiteral("longer than"))});
    rows.push_back(overCap);

    THostileRow multi{"MultiLineReplyOverTheCapRefused", {}};
    multi.Cases.push_back(
        {QStringLiteral("10001 lines"),
         On(QStringLiteral("PWD"),
            TAction::Answer("257-start\r\n" + QByteArray("257-line\r\n").repeated(10001) + "257 \"/\"\r\n")),
         Pwd, Fails(Protocol(), QStringLiteral("more than"))});
    multi.Cases.push_back(
        {QStringLiteral("2 MB in 100 lines"),
         On(QStringLiteral("PWD"),
            TAction::Answer("257-start\r\n" + (QByteArray(20000, 'x') + "\r\n").repeated(100) +
                            "257 \"/\"\r\n")),
         Pwd, Fails(Protocol(), QStringLiteral("more than"))});
    multi.Cases.push_back({QStringLiteral("flooding"),
                           On(QStringLiteral("PWD"), TAction::Endless("257-more and more\r\n", 0)), Pwd,
                           Fails(Protocol(), QStringLiteral("more than"))});
    rows.push_back(multi);

    THostileRow otherCode{"MultiLineReplyWithoutItsEnd", {}};
    otherCode.Cases.push_back({QStringLiteral("ends with another code"),
                               On(QStringLiteral("PWD"), TAction::Answer("257-start\r\n200 \"/\" done\r\n")),
                               Pwd,
                               Fails(Timeout(), QStringLiteral("waiting for the server's reply to PWD"))});
    otherCode.Cases.push_back({QStringLiteral("trickling"),
                               On(QStringLiteral("PWD"), TAction::Endless("257-slowly more\r\n", 50)), Pwd,
                               Fails()});
    rows.push_back(otherCode);

    THostileRow malformed{"MalformedReplyCode", {}};
    for (const QByteArray& reply :
         {QByteArray("2570 \"/\"\r\n"), QByteArray("25 \"/\"\r\n"), QByteArray("abc \"/\"\r\n"),
          QByteArray("\x00\xff\xfe\x01garbage\r\n", 13), QByteArray("257\"/\"\r\n")})
        malformed.Cases.push_back({QString::fromLatin1(reply.toPercentEncoding()),
                                   On(QStringLiteral("PWD"), TAction::Answer(reply)), Pwd,
                                   Fails(Protocol(), QStringLiteral("malformed reply"))});
    rows.push_back(malformed);

    THostileRow controls{"ControlBytesInAReply", {}};
    controls.Cases.push_back(
        {QStringLiteral("NUL after the quotes"),
         On(QStringLiteral("PWD"), TAction::Answer(QByteArray("257 \"/\" is\0 here\r\n", 18))),
         [](THostileRun& run) {
             run.Connect();
             EXPECT_EQ(run.Client.RetrieveCurrentDir(), QStringLiteral("/"));
         },
         Succeeds()});
    controls.Cases.push_back(
        {QStringLiteral("NUL and escape in a refusal"),
         On(QStringLiteral("USER"), TAction::Answer(QByteArray("530 No\0 such\x1b[2J user.\r\n", 24))),
         [](THostileRun& run) { run.Connect(); }, Fails(Reply(), QStringLiteral("530 No"))});
    controls.Cases.push_back({QStringLiteral("escape sequences in the greeting, through the engine"),
                              Greeting(TAction::Answer("220 Hello \x1b[31mred\x1b[0m\x07 \xe2\x80\xae"
                                                       "txt.exe\r\n")),
                              Engine(EngineConnect), Succeeds()});
    rows.push_back(controls);

    rows.push_back({"LfOnlyLineEnds",
                    {{QStringLiteral("greeting, login, FEAT and PWD"),
                      [](TScriptedFtpServer& server) {
                          server.SetGreeting(TAction::Answer("220 Hello\n"));
                          server.On(QStringLiteral("USER"), TAction::Answer("331 Password please\n"));
                          server.On(QStringLiteral("PASS"), TAction::Answer("230 In\n"));
                          server.On(QStringLiteral("FEAT"),
                                    TAction::Answer("211-Features:\n EPSV\n UTF8\n211 End\n"));
                          server.On(QStringLiteral("PWD"), TAction::Answer("257 \"/lf\"\n"));
                      },
                      [](THostileRun& run) {
                          run.Connect();
                          EXPECT_EQ(run.Client.Features(), (QStringList{"EPSV", "UTF8"}));
                          EXPECT_EQ(run.Client.RetrieveCurrentDir(), QStringLiteral("/lf"));
                      },
                      Succeeds()}}});

    TAction dribbled = TAction::Answer("211-Features:\r\n EPSV\r\n211 End\r\n");
    dribbled.DribbleMs = 5;
    TAction dribbledGreeting = TAction::Answer("220 Slowly, one byte at a time.\r\n");
    dribbledGreeting.DribbleMs = 5;
    rows.push_back({"ReplyDribbledOneByteAtATime",
                    {{QStringLiteral("greeting and FEAT"),
                      Both(Greeting(dribbledGreeting), On(QStringLiteral("FEAT"), dribbled)),
                      [](THostileRun& run) {
                          run.Connect();
                          EXPECT_EQ(run.Client.Features(), QStringList{"EPSV"});
                          EXPECT_EQ(run.Client.GreetingReply().Text,
                                    QStringList{"Slowly, one byte at a time."});
                      },
                      Succeeds()}}});

    THostileRow half{"ReplyStopsHalfWay", {}};
    half.Cases.push_back({QStringLiteral("greeting"), Greeting(TAction::Answer("220 Hel")),
                          [](THostileRun& run) { run.Connect(); },
                          Fails(Timeout(), QStringLiteral("the greeting"))});
    half.Cases.push_back({QStringLiteral("PWD"), On(QStringLiteral("PWD"), TAction::Answer("257 \"/ha")), Pwd,
                          Fails(Timeout(), QStringLiteral("PWD"))});
    half.Cases.push_back({QStringLiteral("multi-line FEAT"),
                          On(QStringLiteral("FEAT"), TAction::Answer("211-Features:\r\n EPSV\r\n")),
                          [](THostileRun& run) { run.Connect(); }, Fails(Timeout(), QStringLiteral("FEAT"))});
    rows.push_back(half);
    return rows;
}

void Connect(THostileRun& run) {
    run.Connect();
}

// Every kind of command the client sends, in one walk: a failure anywhere ends it.
void WalkEveryCommand(THostileRun& run) {
    run.Connect();
    run.Client.RetrieveCurrentDir();
    run.Client.ChangeDir(QStringLiteral("sub"));
    run.Client.ChangeDirUp();
    run.Client.MakeDir(QStringLiteral("new"));
    run.Client.RemoveDir(QStringLiteral("new"));
    run.Client.Delete(QStringLiteral("old.bin"));
    run.Client.Rename(QStringLiteral("a"), QStringLiteral("b"));
    run.Client.SendOption(QStringLiteral("UTF8"), QStringLiteral("ON"));
    run.Client.List();
    Put(run);
    run.Client.Get(QStringLiteral("remote.bin"), run.TargetFile());
}

std::vector<THostileRow> SessionRows() {
    std::vector<THostileRow> rows;
    rows.push_back({"NoGreeting",
                    {{QStringLiteral("silence"), Greeting(TAction::Silent()), Connect,
                      Fails(Timeout(), QStringLiteral("the greeting"))}}});

    THostileRow notFtp{"NotAnFtpServer", {}};
    for (const char* greeting : {"SSH-2.0-OpenSSH_9.6\r\n", "HTTP/1.1 400 Bad Request\r\n"})
        notFtp.Cases.push_back({QString::fromLatin1(greeting).trimmed(), Greeting(TAction::Answer(greeting)),
                                Connect, Fails(Protocol(), QStringLiteral("not an FTP server"))});
    rows.push_back(notFtp);

    struct TLogin {
        const char* Id;
        const char* Command; // nullptr: the greeting
        TAction Action;
        TExpect Expect;
        bool PasswordSent;
    };
    const TLogin logins[] = {
        {"greeting 421", nullptr, TAction::AnswerThenDrop("421 Too many users, try later.\r\n"),
         Fails({}, QStringLiteral("421 Too many users")), false},
        {"greeting 530", nullptr, TAction::Answer("530 Not welcome here.\r\n"),
         Fails(Reply(), QStringLiteral("530 Not welcome here.")), false},
        {"greeting no code", nullptr, TAction::Answer("Hello there\r\n"), Fails(Protocol()), false},
        {"USER 530", "USER", TAction::Answer("530 This server is not for you.\r\n"),
         Fails(Reply(), QStringLiteral("530 This server is not for you.")), false},
        {"USER 250", "USER", TAction::Answer("250 Something else.\r\n"),
         Fails(Reply(), QStringLiteral("250 Something else.")), false},
        {"USER 4-digit code", "USER", TAction::Answer("3310 Password required.\r\n"), Fails(Protocol()),
         false},
        {"PASS 530", "PASS", TAction::Answer("530 Login incorrect.\r\n"),
         Fails(Reply(), QStringLiteral("530 Login incorrect.")), true},
        {"PASS 332", "PASS", TAction::Answer("332 Need account for login.\r\n"),
         Fails({}, QStringLiteral("332 Need account")), true},
        {"PASS 421 and close", "PASS", TAction::AnswerThenDrop("421 Closing control connection.\r\n"),
         Fails({}, QStringLiteral("421 Closing")), true},
    };
    THostileRow login{"LoginRefusedOrMalformed", {}};
    for (const TLogin& l : logins) {
        const bool passwordSent = l.PasswordSent;
        login.Cases.push_back({QString::fromLatin1(l.Id),
                               l.Command ? On(QString::fromLatin1(l.Command), l.Action) : Greeting(l.Action),
                               Connect, l.Expect, 1, [passwordSent](THostileRun& run) {
                                   EXPECT_FALSE(run.Client.Connected());
                                   if (!passwordSent) {
                                       EXPECT_FALSE(
                                           run.Server.Commands().contains(QStringLiteral("PASS ****")));
                                   }
                               }});
    }
    rows.push_back(login);

    THostileRow silence{"SilenceAtEachStep", {}};
    for (const char* command : {"USER", "PASS", "FEAT", "PWD", "EPSV", "RETR"})
        silence.Cases.push_back({QString::fromLatin1(command),
                                 On(QString::fromLatin1(command), TAction::Silent()),
                                 [](THostileRun& run) {
                                     run.Connect();
                                     run.Client.RetrieveCurrentDir();
                                     run.Client.Get(QStringLiteral("remote.bin"), run.TargetFile());
                                 },
                                 Fails(Timeout()), 2});
    rows.push_back(silence);

    // RFC 959: 421 closes the session wherever it comes.
    THostileRow closing{"Reply421AtEveryStep", {}};
    for (const char* command : {"USER", "PASS", "FEAT", "PWD", "CWD", "CDUP", "MKD", "RMD", "DELE", "RNFR",
                                "RNTO", "OPTS", "TYPE", "EPSV", "LIST", "STOR", "RETR"})
        closing.Cases.push_back(
            {QString::fromLatin1(command),
             On(QString::fromLatin1(command), TAction::AnswerThenDrop("421 Service closing.\r\n")),
             WalkEveryCommand, Fails({}, QStringLiteral("421 Service closing.")), 1,
             [](THostileRun& run) { EXPECT_FALSE(run.Client.Connected()); }});
    closing.Cases.push_back({QStringLiteral("421 without closing"),
                             On(QStringLiteral("MKD"), TAction::Answer("421 Going down.\r\n")),
                             WalkEveryCommand, Fails({}, QStringLiteral("421 Going down.")), 1,
                             [](THostileRun& run) { EXPECT_FALSE(run.Client.Connected()); }});
    rows.push_back(closing);

    // A refused command fails with the server's words; the session goes on.
    struct TRefusal {
        const char* Command;
        QByteArray Reply;
        TAct Act;
        // Arrivals refused in a row: a data connection's set-up refused for now is asked for
        // twice more, so only a refusal of all three tries ends the transfer.
        int Times = 1;
    };
    const TAct changeDir = [](THostileRun& run) {
        run.Connect();
        run.Client.ChangeDir(QStringLiteral("sub"));
    };
    const TAct walk = WalkEveryCommand;
    const TRefusal refusals[] = {
        {"CWD", "550 No such directory.\r\n", walk},
        {"CDUP", "550 Already at the top.\r\n", walk},
        {"PWD", "550 Not telling.\r\n", walk},
        {"MKD", "550 Cannot create.\r\n", walk},
        {"RMD", "450 Directory busy.\r\n", walk},
        {"DELE", "550 Permission denied.\r\n", walk},
        {"RNFR", "550 No such file.\r\n", walk},
        {"RNTO", "553 Bad name.\r\n", walk},
        {"OPTS", "501 Option not understood.\r\n", walk},
        {"TYPE", "504 Type not supported.\r\n", Get},
        {"EPSV", "425 Cannot open passive connection.\r\n", Get, 3},
        {"RETR", "550 remote.bin: No such file.\r\n", Get},
        {"RETR", "450 File busy.\r\n", Get},
        {"STOR", "553 Not allowed.\r\n", Put},
        {"STOR", "452 Disk full.\r\n", Put},
        {"LIST", "450 Listing not available.\r\n", List},
    };
    THostileRow refused{"RefusedAtEveryCommand", {}};
    for (const TRefusal& r : refusals) {
        const QString reply = QString::fromLatin1(r.Reply).trimmed();
        refused.Cases.push_back({QString::fromLatin1(r.Command) + QLatin1Char(' ') + reply.left(3),
                                 [r](TScriptedFtpServer& server) {
                                     for (int arrival = 1; arrival <= r.Times; ++arrival)
                                         server.On(QString::fromLatin1(r.Command), TAction::Answer(r.Reply),
                                                   arrival);
                                 },
                                 ThenUsable(r.Act),
                                 Fails(Reply(), reply),
                                 1,
                                 {},
                                 {{QStringLiteral("next.bin"), QByteArray()}}});
    }
    refused.Cases.push_back(
        {QStringLiteral("PASV 500 after EPSV 500"),
         [](TScriptedFtpServer& server) {
             server.On(QStringLiteral("EPSV"), TAction::Answer("500 EPSV not understood.\r\n"));
             server.On(QStringLiteral("PASV"), TAction::Answer("500 PASV not understood.\r\n"), 1);
         },
         ThenUsable(Get),
         Fails(Reply(), QStringLiteral("500 PASV not understood.")),
         1,
         {},
         {{QStringLiteral("next.bin"), QByteArray()}}});
    refused.Cases.push_back({QStringLiteral("426 after the data"),
                             [](TScriptedFtpServer& server) {
                                 TAction action = TAction::Transfer(BigData);
                                 action.Final = "426 Transfer aborted.\r\n";
                                 server.On(QStringLiteral("RETR"), action, 1);
                             },
                             ThenUsable(Get),
                             Fails(Reply(), QStringLiteral("426 Transfer aborted.")),
                             1,
                             {},
                             {{QStringLiteral("next.bin"), QByteArray()}}});
    rows.push_back(refused);

    // Refusals that only take away an extra: the session works without it.
    THostileRow extras{"RefusedExtrasAreNoFailure", {}};
    extras.Cases.push_back({QStringLiteral("FEAT 500"),
                            On(QStringLiteral("FEAT"), TAction::Answer("500 FEAT not understood.\r\n")),
                            [](THostileRun& run) {
                                run.Connect();
                                EXPECT_TRUE(run.Client.Features().isEmpty());
                                EXPECT_FALSE(run.Client.SupportsVerification());
                            },
                            Succeeds()});
    extras.Cases.push_back({QStringLiteral("CLNT 500"),
                            [](TScriptedFtpServer& server) {
                                server.SetFeatures({QStringLiteral("EPSV"), QStringLiteral("CLNT")});
                                server.On(QStringLiteral("CLNT"), TAction::Answer("500 Who cares.\r\n"));
                            },
                            [](THostileRun& run) {
                                run.Client.ClientInfo().ClientName = QStringLiteral("Skerry");
                                run.Connect();
                                EXPECT_EQ(run.Client.RetrieveCurrentDir(), QStringLiteral("/"));
                            },
                            Succeeds()});
    extras.Cases.push_back({QStringLiteral("EPSV 500 falls back to PASV"),
                            NoEpsv(),
                            Get,
                            Succeeds(),
                            1,
                            {},
                            {{QStringLiteral("file.bin"), QByteArray()}}});
    extras.Cases.push_back({QStringLiteral("XSHA256 550 is no verification"),
                            [](TScriptedFtpServer& server) {
                                server.SetFeatures({QStringLiteral("EPSV"), QStringLiteral("XSHA256")});
                                server.On(QStringLiteral("XSHA256"), TAction::Answer("550 Cannot hash.\r\n"));
                            },
                            [](THostileRun& run) {
                                Get(run);
                                EXPECT_FALSE(
                                    run.Client.VerifyFile(run.TargetFile(), QStringLiteral("remote.bin")));
                                EXPECT_EQ(run.Client.RetrieveCurrentDir(), QStringLiteral("/"));
                            },
                            Succeeds(),
                            1,
                            {},
                            {{QStringLiteral("file.bin"), QByteArray()}}});
    extras.Cases.push_back({QStringLiteral("QUIT 500"),
                            On(QStringLiteral("QUIT"), TAction::Answer("500 Stay.\r\n")),
                            [](THostileRun& run) {
                                run.Connect();
                                run.Client.Disconnect();
                                EXPECT_FALSE(run.Client.Connected());
                            },
                            Succeeds()});
    rows.push_back(extras);
    return rows;
}

std::vector<THostileRow> TransferRows() {
    std::vector<THostileRow> rows;
    TAction never;
    never.NoDataConnection = true;
    rows.push_back({"DataConnectionNeverOpens",
                    {{QStringLiteral("passive"), On(QStringLiteral("RETR"), never), Get, Fails(), 3},
                     {QStringLiteral("active"), On(QStringLiteral("RETR"), never), Active(Get),
                      Fails(Timeout(), QStringLiteral("open the data connection")), 3}}});

    rows.push_back({"SilenceAfter150",
                    {{QStringLiteral("RETR"), On(QStringLiteral("RETR"), DataAction(BigData, -1, 0)), Get,
                      Fails(Timeout(), QStringLiteral("no data arrived")), 2},
                     {QStringLiteral("LIST"), On(QStringLiteral("LIST"), DataAction(BigData, -1, 0)), List,
                      Fails(Timeout(), QStringLiteral("no data arrived")), 2}}});

    rows.push_back(
        {"DataStallsHalfWay",
         {{QStringLiteral("RETR"), On(QStringLiteral("RETR"), DataAction(BigData, -1, 1000)), Get,
           Fails(Timeout(), QStringLiteral("no data arrived")), 2},
          {QStringLiteral("LIST"), On(QStringLiteral("LIST"), DataAction(BigData, -1, 100)), List,
           Fails(Timeout(), QStringLiteral("no data arrived")), 2},
          {QStringLiteral("RETR in active mode"), On(QStringLiteral("RETR"), DataAction(BigData, -1, 1000)),
           Active(Get), Fails(Timeout(), QStringLiteral("no data arrived")), 2}}});

    const QByteArray announced1000 =
        "150 Opening BINARY mode data connection for remote.bin (1000 bytes).\r\n";
    rows.push_back({"ByteCountDiffersFromTheAnnouncedOne",
                    {{QStringLiteral("fewer"),
                      On(QStringLiteral("RETR"),
                         WithPreliminary(TAction::Transfer(QByteArray(500, 'x')), announced1000)),
                      Get, Fails(Protocol(), QStringLiteral("announced 1000 bytes"))},
                     {QStringLiteral("more"),
                      On(QStringLiteral("RETR"),
                         WithPreliminary(TAction::Transfer(QByteArray(1500, 'x')), announced1000)),
                      Get, Fails(Protocol(), QStringLiteral("announced 1000 bytes"))}}});
    rows.push_back({"ByteCountAsAnnounced",
                    {{QStringLiteral("binary"),
                      On(QStringLiteral("RETR"),
                         WithPreliminary(TAction::Transfer(QByteArray(1000, 'x')), announced1000)),
                      Get,
                      Succeeds(),
                      1,
                      {},
                      {{QStringLiteral("file.bin"), QByteArray(1000, 'x')}}},
                     // The server may announce the size of its own form of the file.
                     {QStringLiteral("ASCII is not counted"),
                      On(QStringLiteral("RETR"),
                         WithPreliminary(TAction::Transfer("one\r\ntwo\r\n"),
                                         "150 Opening ASCII mode data connection (8 bytes).\r\n")),
                      GetAscii,
                      Succeeds(),
                      1,
                      {},
                      {{QStringLiteral("file.bin"), "one\ntwo\n"}}}}});

    TAction early = TAction::Transfer("data before the 150");
    early.FinalFirst = true;
    rows.push_back({"DataAndFinalReplyBeforeThe150",
                    {{QStringLiteral("RETR"),
                      On(QStringLiteral("RETR"), early),
                      [](THostileRun& run) {
                          Get(run);
                          EXPECT_EQ(run.Client.RetrieveCurrentDir(), QStringLiteral("/"));
                          run.Client.MakeDir(QStringLiteral("next"));
                      },
                      Succeeds(),
                      1,
                      {},
                      {{QStringLiteral("file.bin"), "data before the 150"}}}}});

    rows.push_back(
        {"ControlConnectionDropsMidTransfer",
         {{QStringLiteral("after 150"),
           On(QStringLiteral("RETR"), DataAction(BigData, -1, -1, TAction::ccAfterPreliminary)), Get,
           Fails()},
          {QStringLiteral("before 226"),
           On(QStringLiteral("RETR"), DataAction(BigData, -1, -1, TAction::ccAfterData)), Get,
           Fails(Closed())},
          {QStringLiteral("data reset and control dropped"),
           On(QStringLiteral("RETR"), DataAction(BigData, 1000, -1, TAction::ccAfterData)), Get, Fails()},
          {QStringLiteral("STOR before 226"),
           On(QStringLiteral("STOR"), DataAction({}, -1, -1, TAction::ccAfterData)), Put, Fails()},
          {QStringLiteral("LIST before 226"),
           On(QStringLiteral("LIST"), DataAction(BigData, -1, -1, TAction::ccAfterData)), List,
           Fails(Closed())}}});

    rows.push_back(
        {"DroppedAtEachStepOfATransfer",
         {{QStringLiteral("EPSV"), On(QStringLiteral("EPSV"), TAction::Drop()), Get, Fails(Closed())},
          {QStringLiteral("TYPE"), On(QStringLiteral("TYPE"), TAction::Drop()), Get, Fails(Closed())},
          {QStringLiteral("RETR"), On(QStringLiteral("RETR"), TAction::Drop()), Get, Fails(Closed())},
          {QStringLiteral("PASV after EPSV 500"), Both(NoEpsv(), On(QStringLiteral("PASV"), TAction::Drop())),
           Get, Fails(Closed())}}});

    rows.push_back(
        {"DataConnectionResetMidway",
         {{QStringLiteral("RETR"), On(QStringLiteral("RETR"), DataAction(BigData, 1000)), Get, Fails()},
          {QStringLiteral("STOR"), On(QStringLiteral("STOR"), DataAction({}, 1000)), Put, Fails()},
          {QStringLiteral("LIST"), On(QStringLiteral("LIST"), DataAction(BigData, 1000)), List, Fails()},
          // A reset is no end of the data, whatever the server replies afterwards.
          {QStringLiteral("RETR, then 226"), On(QStringLiteral("RETR"), ResetThen226(BigData)), Get,
           Fails(Network(), QStringLiteral("reset before the end of the data"))},
          {QStringLiteral("RETR, then 226, with the event loop running while waiting"),
           On(QStringLiteral("RETR"), ResetThen226(BigData)), WithEventLoop(Get),
           Fails(Network(), QStringLiteral("reset before the end of the data"))},
          {QStringLiteral("LIST, then 226"), On(QStringLiteral("LIST"), ResetThen226(BigData)), List,
           Fails(Network(), QStringLiteral("reset before the end of the data"))}}});
    return rows;
}

QStringList ListedNames(THostileRun& run, bool mlsd = true) {
    run.Connect();
    QStringList names;
    for (const TFtpListItem& item : run.Client.List(mlsd))
        names << item.FileName;
    return names;
}

TScript MlsdFeatures() {
    return [](TScriptedFtpServer& server) {
        server.SetFeatures({QStringLiteral("EPSV"), QStringLiteral("UTF8"),
                            QStringLiteral("MLST type*;size*;modify*;unique*;")});
    };
}

TScript Mlsd(const QByteArray& listing) {
    return Both(MlsdFeatures(), On(QStringLiteral("MLSD"), TAction::Transfer(listing)));
}

const QByteArray HostileMlsd = Bytes("type=cdir;unique=d1; /d\r\n"
                                     "type=pdir;unique=r0; /\r\n"
                                     "type=file;size=0; .\r\n"
                                     "type=file;size=0; ..\r\n"
                                     "type=file;size=0; /etc/x\r\n"
                                     "type=file;size=0; a/b\r\n"
                                     "type=file;size=0; ../../x\r\n"
                                     "type=dir;unique=e1; ../..\r\n"
                                     "type=file;size=0; \r\n"
                                     "type=file;size=0; nul\0name\r\n"
                                     "type=file;size=0; tab\there\r\n"
                                     "type=file;size=0; esc\x1b[2Jname\r\n"
                                     "type=file;size=0; rlo\xe2\x80\xaetxt.exe\r\n"
                                     "type=file;size=0; -rf\r\n"
                                     "type=file;size=0; ~\r\n"
                                     "type=file;size=0; file:\r\n"
                                     "type=file;size=3; ok.txt\r\n");

std::vector<THostileRow> ListingRows() {
    std::vector<THostileRow> rows;
    const QByteArray hostileList = Bytes("total 5\r\n"
                                         "drwxr-xr-x 2 o g 4096 Jan 1 2020 .\r\n"
                                         "drwxr-xr-x 2 o g 4096 Jan 1 2020 ..\r\n"
                                         "-rw-r--r-- 1 o g 3 Jan 1 2020 cr\rname\r\n"
                                         "-rw-r--r-- 1 o g 3 Jan 1 2020 lf\nname\r\n"
                                         "-rw-r--r-- 1 o g 3 Jan 1 2020 nul\0name\r\n"
                                         "-rw-r--r-- 1 o g 3 Jan 1 2020 esc\x1b[2Jname\r\n"
                                         "-rw-r--r-- 1 o g 3 Jan 1 2020 ok.txt\r\n");
    rows.push_back(
        {"HostileNamesInAListing",
         {{QStringLiteral("LIST"), On(QStringLiteral("LIST"), TAction::Transfer(hostileList)),
           [](THostileRun& run) {
               const QStringList names = ListedNames(run, false);
               EXPECT_FALSE(names.contains(QStringLiteral("."))) << names.join(u'|').toStdString();
               EXPECT_FALSE(names.contains(QStringLiteral("..")));
               EXPECT_TRUE(names.contains(QStringLiteral("ok.txt")));
               // A name holding CR or NUL is never sent back.
               for (const QString& name : names)
                   if (name.contains(u'\r') || name.contains(QChar(0))) {
                       EXPECT_THROW(run.Client.Get(name, run.TargetFile()), EFtpInvalidArgument);
                   }
               for (const QByteArray& command : run.Server.RawCommands())
                   EXPECT_FALSE(command.contains("name")) << command.toStdString();
           },
           Succeeds()},
          {QStringLiteral("MLSD"), Mlsd(HostileMlsd),
           [](THostileRun& run) {
               const QStringList names = ListedNames(run);
               for (const char* skipped : {".", "..", ""})
                   EXPECT_FALSE(names.contains(QString::fromLatin1(skipped))) << skipped;
               EXPECT_TRUE(names.contains(QStringLiteral("ok.txt")));
           },
           Succeeds()},
          // Through the engine: only names that can be local names land, inside the target.
          {QStringLiteral("download through the engine"),
           Both(Mlsd(HostileMlsd), On(QStringLiteral("PWD"), TAction::Answer("257 \"/d\"\r\n"))),
           Engine([](THostileRun& run) {
               run.Session->Connect(QString());
               return EngineDownload(run, {},
                                     QStringLiteral("-rf\r\n~\r\nfile:\r\nok.txt\r\ntab\there\r\n"
                                                    "esc\x1b[2Jname\r\nrlo\u202etxt.exe\r\n"));
           }),
           Succeeds(),
           1,
           {},
           {{QStringLiteral("-rf"), {}},
            {QStringLiteral("~"), {}},
            {QStringLiteral("file:"), {}},
            {QStringLiteral("ok.txt"), {}},
            {QStringLiteral("tab\there"), {}},
            {QStringLiteral("esc\x1b[2Jname"), {}},
            {QStringLiteral("rlo\u202etxt.exe"), {}}}},
          {QStringLiteral("walk through the engine"),
           [](TScriptedFtpServer& server) {
               Mlsd(HostileMlsd)(server);
               server.On(QStringLiteral("PWD"), TAction::Answer("257 \"/d\"\r\n"), 2);
           },
           Engine([](THostileRun& run) { return EngineDownload(run, QStringLiteral("d\r\n"), {}); }),
           // What had to be left out keeps the download from reporting success.
           Fails({}, QStringLiteral("Skipping entry \"../../x\" of \"/d\": not a usable name")),
           1,
           {},
           {{QStringLiteral("d"), "<dir>"},
            {QStringLiteral("d/-rf"), {}},
            {QStringLiteral("d/~"), {}},
            {QStringLiteral("d/file:"), {}},
            {QStringLiteral("d/ok.txt"), {}},
            {QStringLiteral("d/tab\there"), {}},
            {QStringLiteral("d/esc\x1b[2Jname"), {}},
            {QStringLiteral("d/rlo\u202etxt.exe"), {}}}}}});

    rows.push_back(
        {"LinkBesideAFolderOfTheSameName",
         {{QStringLiteral("x -> / and x/"),
           On(QStringLiteral("LIST"), TAction::Transfer("lrwxrwxrwx 1 o g 1 Jan 1 2020 x -> /\r\n"
                                                        "drwxr-xr-x 2 o g 4096 Jan 1 2020 x\r\n")),
           Engine([](THostileRun& run) { return EngineDownload(run, QStringLiteral("x\r\n"), {}); }),
           Succeeds(),
           1,
           {},
           {{QStringLiteral("x"), "<dir>"}}}}});

    // Links as servers list them: the size shown (or given by MLST) is the link's own, the
    // length of its target's name; the bytes are the target's.
    const auto linkServer = [](const QList<QByteArray>& features, const QByteArray& mlst,
                               const QByteArray& size) {
        return [=](TScriptedFtpServer& server) {
            QStringList names;
            for (const QByteArray& feature : features)
                names << QString::fromLatin1(feature);
            server.SetFeatures(names);
            if (!mlst.isEmpty())
                server.On(QStringLiteral("MLST"), TAction::Answer("250-Facts\r\n " + mlst + "\r\n250 End\r\n"));
            server.On(QStringLiteral("SIZE"), TAction::Answer("213 " + size + "\r\n"));
            server.On(QStringLiteral("MDTM"), TAction::Answer("213 20200101000000\r\n"));
            server.On(QStringLiteral("RETR"), TAction::Transfer("top!!!"));
        };
    };
    const auto getLink = Engine([](THostileRun& run) { return EngineDownload(run, {}, QStringLiteral("filelink\r\n")); });
    rows.push_back(
        {"LinksListedWithTheirOwnSize",
         {{QStringLiteral("MLST gives a link to a file as a file of the link's size"),
           linkServer({"EPSV", "SIZE", "MDTM", "REST STREAM", "MLST type*;size*;modify*;"},
                      "modify=20200101000000;size=7;type=file; /filelink", "6"),
           getLink, Succeeds(), 1, {}, {{QStringLiteral("filelink"), "top!!!"}}},
          {QStringLiteral("MLST gives the link as a link, with its own size"),
           linkServer({"EPSV", "SIZE", "MDTM", "REST STREAM", "MLST type*;size*;modify*;"},
                      "modify=20200101000000;size=7;type=OS.unix=slink:; /filelink", "6"),
           getLink, Succeeds(), 1, {}, {{QStringLiteral("filelink"), "top!!!"}}},
          // LIST shows a link to a file and one to a folder of the tree with their own sizes: the
          // file link is fetched from its target, the folder link becomes a local link.
          {QStringLiteral("LIST links beside their targets"),
           [](TScriptedFtpServer& server) {
               server.On(QStringLiteral("PWD"), TAction::Answer("257 \"/d\"\r\n"), 2);
               server.On(QStringLiteral("PWD"), TAction::Answer("257 \"/\"\r\n"));
               server.On(QStringLiteral("LIST"),
                         TAction::Transfer("lrwxrwxrwx 1 o g 7 Jan 1 2020 filelink -> top.txt\r\n"
                                           "-rw-r--r-- 1 o g 6 Jan 1 2020 top.txt\r\n"
                                           "lrwxrwxrwx 1 o g 3 Jan 1 2020 dirlink -> sub\r\n"
                                           "drwxr-xr-x 2 o g 4096 Jan 1 2020 sub\r\n"),
                         1);
               server.On(QStringLiteral("LIST"), TAction::Transfer("-rw-r--r-- 1 o g 6 Jan 1 2020 in.txt\r\n"), 2);
               server.On(QStringLiteral("RETR"), TAction::Transfer("top!!!"));
           },
           Engine([](THostileRun& run) { return EngineDownload(run, QStringLiteral("d\r\n"), {}); }),
           Succeeds(),
           1,
           [](THostileRun& run) {
               EXPECT_EQ(QFile::symLinkTarget(run.Target + QStringLiteral("/d/dirlink")),
                         run.Target + QStringLiteral("/d/sub"));
               const QStringList wire = WireCommands(run.Server.Commands());
               EXPECT_EQ(wire.filter(QStringLiteral("RETR")),
                         (QStringList{"RETR /d/top.txt", "RETR /d/sub/in.txt", "RETR /d/top.txt"}))
                   << wire.join(u'|').toStdString();
               EXPECT_TRUE(wire.filter(QRegularExpression(QStringLiteral("^LIST "))).isEmpty());
           },
           {{QStringLiteral("d"), "<dir>"},
            {QStringLiteral("d/filelink"), "top!!!"},
            {QStringLiteral("d/top.txt"), "top!!!"},
            {QStringLiteral("d/dirlink"), "<dir>"},
            {QStringLiteral("d/sub"), "<dir>"},
            {QStringLiteral("d/sub/in.txt"), "top!!!"}}}}});

    TAction million = TAction::Transfer("total 1000000\r\n");
    million.DataPattern = "-rw-r--r-- 1 owner group 1024 Jan 1 2020 file-%d\r\n";
    million.DataCount = 1000000;
    TAction endless = TAction::Transfer({});
    endless.DataPattern = "-rw-r--r-- 1 o g 1 Jan 1 2020 again-%d\r\n";
    endless.DataCount = -1;
    rows.push_back({"HugeListingCapped",
                    {{QStringLiteral("a million entries"), On(QStringLiteral("LIST"), million), List,
                      Fails(Protocol(), QStringLiteral("more than")), 3},
                     {QStringLiteral("never ends"), On(QStringLiteral("LIST"), endless), List,
                      Fails(Protocol(), QStringLiteral("more than")), 3},
                     {QStringLiteral("never ends, through MLSD"),
                      Both(MlsdFeatures(), On(QStringLiteral("MLSD"), endless)), List,
                      Fails(Protocol(), QStringLiteral("more than")), 3}}});

    const QByteArray longLine = "-rw-r--r-- 1 o g 3 Jan 1 2020 " + QByteArray(10000, 'n') + "\r\n";
    const QByteArray garbage = "total 5\r\n" + QByteArray(1024 * 1024, 'x') + "\r\n" +
                               QByteArray("\0\0\0\xff garbage\r\n", 14) +
                               "-rw-r--r-- 1 o g 99999999999999999999999 Jan 1 2020 huge\r\n"
                               "-rw-r--r-- 1 o g 3 Jan 1 2020 ok.txt\r\n"
                               "-rw-r--r-- 1 o g 3 Jan 1 2020"; // cut off
    const QByteArray badMlsd = "type=cdir; /\r\n"
                               "type=pdir; /\r\n"
                               "type=dir; ..\r\n"
                               "size=1; untyped\r\n"
                               "type=file;size=2;modify=99999999999999; bad date\r\n"
                               "type=file;size=-4; negative\r\n";
    rows.push_back(
        {"OddListingLinesParsedOrSkipped",
         {{QStringLiteral("10000-character line"),
           On(QStringLiteral("LIST"),
              TAction::Transfer(longLine + "-rw-r--r-- 1 o g 3 Jan 1 2020 ok.txt\r\n")),
           [](THostileRun& run) {
               const QStringList names = ListedNames(run, false);
               EXPECT_TRUE(names.contains(QStringLiteral("ok.txt")));
               EXPECT_LE(names.size(), 2);
           },
           Succeeds()},
          {QStringLiteral("garbage lines"), On(QStringLiteral("LIST"), TAction::Transfer(garbage)),
           [](THostileRun& run) {
               run.Connect();
               const TFtpListItems items = run.Client.List();
               ASSERT_EQ(items.size(), 1);
               EXPECT_EQ(items[0].FileName, QStringLiteral("ok.txt"));
               EXPECT_EQ(items[0].Size, 3);
           },
           Succeeds()},
          {QStringLiteral("broken MLSD facts"), Mlsd(badMlsd),
           [](THostileRun& run) {
               run.Connect();
               const TFtpListItems items = run.Client.List();
               ASSERT_EQ(items.size(), 2);
               EXPECT_EQ(items[0].FileName, QStringLiteral("bad date"));
               EXPECT_FALSE(items[0].ModifiedDate.isValid());
               EXPECT_EQ(items[1].FileName, QStringLiteral("negative"));
               EXPECT_FALSE(items[1].SizeAvail);
           },
           Succeeds()},
          {QStringLiteral("DOS"),
           On(QStringLiteral("LIST"),
              TAction::Transfer("01-02-20  10:00AM       <DIR>          dosdir\r\n"
                                "01-02-20  10:01PM                  123 dos file.txt\r\n"
                                "13-45-20  10:01PM                  123 baddate.txt\r\n")),
           [](THostileRun& run) {
               EXPECT_EQ(ListedNames(run, false), (QStringList{"dosdir", "dos file.txt"}));
           },
           Succeeds()},
          {QStringLiteral("EPLF"),
           On(QStringLiteral("LIST"), TAction::Transfer("+i8388621.29609,m824255902,/,\tepldir\r\n"
                                                        "+i8388621.44468,m839956783,r,s10376,\teplf.txt\r\n"
                                                        "+garbage\r\n")),
           [](THostileRun& run) {
               EXPECT_EQ(ListedNames(run, false), (QStringList{"epldir", "eplf.txt"}));
           },
           Succeeds()},
          {QStringLiteral("non-UTF-8 name fetched byte for byte"),
           Both(
               On(QStringLiteral("LIST"), TAction::Transfer("-rw-r--r-- 1 o g 5 Jan 1 2020 caf\xe9.txt\r\n")),
               On(QStringLiteral("RETR"), TAction::Transfer("latin"))),
           [](THostileRun& run) {
               const QStringList names = ListedNames(run, false);
               ASSERT_EQ(names.size(), 1);
               run.Client.SetTransferType(ftBinary);
               run.Client.Get(names.first(), run.TargetFile());
               EXPECT_TRUE(run.Server.RawCommands().contains(QByteArray("RETR caf\xe9.txt")));
           },
           Succeeds(),
           1,
           {},
           {{QStringLiteral("file.bin"), "latin"}}}}});

    THostileRow pwd{"PwdAnswerUnusable", {}};
    for (const QByteArray& reply :
         {QByteArray("257 \"/unclosed\r\n"), QByteArray("257 no quotes at all\r\n"),
          QByteArray("257 \"/a\x1b[2Jb\" is current\r\n"), QByteArray("257 \"/a\tb\" is current\r\n"),
          Bytes("257 \"/a\0b\" is current\r\n"),
          QByteArray("257 \"/a\xe2\x80\xae"
                     "b\" is current\r\n")})
        pwd.Cases.push_back({QString::fromLatin1(reply.toPercentEncoding()),
                             On(QStringLiteral("PWD"), TAction::Answer(reply)), Pwd,
                             Fails(Protocol(), QStringLiteral("PWD"))});
    rows.push_back(pwd);
    return rows;
}

TAction WithTls(TAction action) {
    action.StartTls = true;
    return action;
}

TScript TlsSession(const TScript& more = {}) {
    return [=](TScriptedFtpServer& server) {
        server.On(QStringLiteral("AUTH"), WithTls(TAction::Answer("234 Go ahead.\r\n")));
        if (more)
            more(server);
    };
}

std::vector<THostileRow> TlsRows() {
    std::vector<THostileRow> rows;
    rows.push_back(
        {"TlsClearBytesAfter234",
         {{QStringLiteral("a reply before the handshake"),
           On(QStringLiteral("AUTH"), WithTls(TAction::Answer("234 Go ahead.\r\n230 Welcome.\r\n"))), Connect,
           Fails(Protocol(), QStringLiteral("before the TLS handshake")), 1,
           [](THostileRun& run) { EXPECT_EQ(run.Server.ClearBytes(), QByteArray("AUTH TLS\r\n")); }}},
         true});

    TAction noCloseNotify = TAction::Transfer(BigData);
    noCloseNotify.DataTlsNoCloseNotify = true;
    rows.push_back({"TlsDataClosedWithoutCloseNotify",
                    {{QStringLiteral("RETR"), TlsSession(On(QStringLiteral("RETR"), noCloseNotify)), Get,
                      Fails({}, QStringLiteral("close_notify")), 2},
                     {QStringLiteral("LIST"), TlsSession(On(QStringLiteral("LIST"), noCloseNotify)), List,
                      Fails({}, QStringLiteral("close_notify")), 2}},
                    true});

    // The certificates are made when the row runs, not when the rows are listed.
    const TScript otherCertificate = [](TScriptedFtpServer& server) {
        TAction action = TAction::Transfer(BigData);
        action.DataTlsCertificate = TTestCertificates::Get().SelfSigned().Certificate;
        action.DataTlsKey = TTestCertificates::Get().SelfSigned().Key;
        server.On(QStringLiteral("RETR"), action);
    };
    rows.push_back({"TlsCertificateChangesOnTheDataConnection",
                    {{QStringLiteral("RETR"), TlsSession(otherCertificate), Get,
                      Fails(QStringLiteral("Tls"), QStringLiteral("data connection")), 2}},
                    true});
    return rows;
}

// Engine rows: the session facade and the downloader over a failing server.
std::vector<THostileRow> EngineRows() {
    std::vector<THostileRow> rows;
    rows.push_back(
        {"EngineDownloadFails",
         {{QStringLiteral("data reset midway"), On(QStringLiteral("RETR"), DataAction(BigData, 1000)),
           Engine([](THostileRun& run) { return EngineDownload(run, {}, QStringLiteral("big.bin\r\n")); }),
           Fails({}, QStringLiteral("Failed to get /big.bin"))},
          {QStringLiteral("data stalls"), On(QStringLiteral("RETR"), DataAction(BigData, -1, 1000)),
           Engine([](THostileRun& run) { return EngineDownload(run, {}, QStringLiteral("big.bin\r\n")); }),
           Fails({}, QStringLiteral("no data arrived")), 2},
          // The batch reconnects three times (1, 2 and 4 s apart), each time dropped again.
          {QStringLiteral("control connection drops"),
           On(QStringLiteral("RETR"), DataAction(BigData, -1, -1, TAction::ccAfterData)),
           Engine([](THostileRun& run) { return EngineDownload(run, {}, QStringLiteral("big.bin\r\n")); }),
           Fails({}, QStringLiteral("Failed to get /big.bin")), 4},
          // A checksum that disagrees is a failed transfer: no file, and the batch says so.
          {QStringLiteral("checksum differs"),
           [](TScriptedFtpServer& server) {
               server.SetFeatures({QStringLiteral("EPSV"), QStringLiteral("XMD5")});
               server.On(QStringLiteral("RETR"), TAction::Transfer(BigData));
               server.On(QStringLiteral("XMD5"), TAction::Answer("250 0123456789abcdef0123456789abcdef\r\n"));
           },
           Engine([](THostileRun& run) { return EngineDownload(run, {}, QStringLiteral("big.bin\r\n")); }),
           Fails({}, QStringLiteral("Failed to get /big.bin"))}}});
    rows.push_back({"EngineSessionUsableAfter550OnRetr",
                    {{QStringLiteral("RETR 550 then the next file"),
                      [](TScriptedFtpServer& server) {
                          server.On(QStringLiteral("RETR"),
                                    TAction::Answer("550 gone.bin: No such file.\r\n"), 1);
                          server.On(QStringLiteral("RETR"), TAction::Transfer("second"), 2);
                      },
                      Engine([](THostileRun& run) {
                          run.Client.SetTransferType(ftBinary);
                          return EngineConnect(run) &&
                                 !run.Session->GetFile(QStringLiteral("gone.bin"),
                                                       run.TargetFile(QStringLiteral("gone.bin"))) &&
                                 run.Session->GetFile(QStringLiteral("next.bin"),
                                                      run.TargetFile(QStringLiteral("next.bin")));
                      }),
                      {false, {}, QStringLiteral("gone.bin: No such file.")},
                      1,
                      {},
                      {{QStringLiteral("next.bin"), "second"}}}}});
    return rows;
}

std::vector<THostileRow> AllRows() {
    std::vector<THostileRow> rows;
    for (const auto& group : {DataAddressRows(), ReplyRows(), SessionRows(), TransferRows(), ListingRows(),
                              TlsRows(), EngineRows()})
        rows.insert(rows.end(), group.begin(), group.end());
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileServer, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<THostileRow>& info) { return info.param.Id; });

} // namespace
