// skerry-ftp over SFTP, end to end against OpenSSH's sshd on loopback (key login) and the
// scripted SSH server (keyboard-interactive login): the host-key policy, the login questions
// on a terminal, and every command.
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/SftpTestServers.h"
#include "tests/support/TestFiles.h"
#include "tests/tools/support/SkerryFtpRun.h"

namespace {

// "SHA256:" and the unpadded base64 SHA-256 of the key blob, as ssh shows a key.
QString FingerprintOf(const QString& publicKey) {
    const QByteArray blob = QByteArray::fromBase64(publicKey.section(u' ', 1, 1).toLatin1());
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::OmitTrailingEquals));
}

// A user whose home (and so ~/.ssh) is a folder of the test's own, without an agent; the key
// that sshd accepts lies outside ~/.ssh, so that only --identity offers it.
class TSshUser {
public:
    TSshUser() {
        EXPECT_TRUE(QDir().mkpath(SshDir()));
        PublicKey = MakeSshKey(FKeys.filePath(QStringLiteral("user_key")), QStringLiteral("ed25519"));
    }
    QString SshDir() const { return FHome.filePath(QStringLiteral(".ssh")); }
    QString KnownHosts() const { return FHome.filePath(QStringLiteral(".ssh/known_hosts")); }
    QString Identity() const { return FKeys.filePath(QStringLiteral("user_key")); }
    QString KeyFile(const QString& name) const { return FKeys.filePath(name); }
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), FHome.path());
        environment.remove(QStringLiteral("SSH_AUTH_SOCK"));
        environment.remove(QStringLiteral("LD_DEBUG"));
        return environment;
    }

    QString PublicKey;

private:
    QTemporaryDir FHome;
    QTemporaryDir FKeys;
};

class SkerryFtpSftpTest : public ::testing::Test {
protected:
    SkerryFtpSftpTest() : Server({QStringLiteral("ed25519")}, {User.PublicKey}) {}
    void SetUp() override { ASSERT_TRUE(Local.isValid()); }

    // An address of a path below the server's folder (absolute: the login folder is the
    // user's real home).
    QString Url(const QString& path) const {
        return QStringLiteral("sftp://%1@127.0.0.1:%2/%3%4")
            .arg(CurrentUserName())
            .arg(Server.Port())
            .arg(Server.Root(), path);
    }
    QString HostKey() const { return Server.HostKey(QStringLiteral("ed25519")); }
    void TrustServer() const {
        WriteFile(User.KnownHosts(),
                  QStringLiteral("[127.0.0.1]:%1 %2\n").arg(Server.Port()).arg(HostKey()).toUtf8());
    }
    QString Remote(const QString& relative) const { return Server.Root() + u'/' + relative; }
    QString LocalPath(const QString& relative) const { return Local.filePath(relative); }
    // With the key and the server trusted, as a user who has logged in before.
    TSkerryFtpRun Run(const QStringList& arguments, const QByteArray& input = QByteArray()) const {
        return RunSkerryFtp(QStringList{"--log-level", "debug", "--identity", User.Identity()} + arguments,
                            User.Environment(), input);
    }

    TSshUser User;
    TSshdTestServer Server;
    QTemporaryDir Local;
};

// Each case lists the server folder; known_hosts is never written, whatever the outcome.
TEST_F(SkerryFtpSftpTest, HostKeysThatAreNotKnownAreRefusedUnlessNamed) {
    WriteFile(Remote("pub/a.txt"), "12345");
    const QString fingerprint = FingerprintOf(HostKey());
    const QString otherKey = MakeSshKey(User.KeyFile(QStringLiteral("other")), QStringLiteral("ed25519"));
    const QString otherFingerprint = FingerprintOf(otherKey);
    const QString entry = QStringLiteral("[127.0.0.1]:%1").arg(Server.Port());
    const struct {
        const char* Id;
        QString KnownHosts; // empty: no file
        QStringList Options;
        int Exit;
        QStringList ErrorParts; // all on one error line
    } cases[] = {
        {"unknown",
         {},
         {},
         3,
         {"not in known_hosts: ssh-ed25519 " + fingerprint,
          "run again with --trust-host-key " + fingerprint}},
        {"unknown, named", {}, {"--trust-host-key", fingerprint}, 0, {}},
        {"unknown, another named",
         {},
         {"--trust-host-key", otherFingerprint},
         3,
         {"--trust-host-key named another key", "run again with --trust-host-key " + fingerprint}},
        {"known", entry + u' ' + HostKey() + u'\n', {}, 0, {}},
        // A comment first: the old key stands on line 2.
        {"changed",
         "# keys\n" + entry + u' ' + otherKey + u'\n',
         {},
         3,
         {"has changed", fingerprint, otherFingerprint, User.KnownHosts() + " line 2"}},
        {"changed, new key named",
         "# keys\n" + entry + u' ' + otherKey + u'\n',
         {"--trust-host-key", fingerprint},
         3,
         {"has changed", fingerprint, otherFingerprint, User.KnownHosts() + " line 2"}},
        {"another host's key", "[127.0.0.1]:1 " + HostKey() + u'\n', {}, 3, {"not in known_hosts"}},
    };
    for (const auto& c : cases) {
        QFile::remove(User.KnownHosts());
        if (!c.KnownHosts.isEmpty())
            WriteFile(User.KnownHosts(), c.KnownHosts.toUtf8());
        const TSkerryFtpRun run = Run(c.Options + QStringList{"ls", Url("/pub")});
        EXPECT_EQ(run.Exit, c.Exit) << c.Id << "\n" << run.Err.toStdString();
        EXPECT_EQ(run.Out.contains("\ta.txt"), c.Exit == 0) << c.Id;
        for (const QString& part : c.ErrorParts) {
            bool onOneLine = false;
            for (const QByteArray& line : run.Err.split('\n'))
                onOneLine = onOneLine || (line.startsWith("skerry-ftp: ") && line.contains(part.toUtf8()));
            EXPECT_TRUE(onOneLine) << c.Id << ": no error line names " << part.toStdString() << "\n"
                                   << run.Err.toStdString();
        }
        EXPECT_EQ(QFileInfo::exists(User.KnownHosts()), !c.KnownHosts.isEmpty()) << c.Id;
        if (!c.KnownHosts.isEmpty()) {
            EXPECT_EQ(ReadFile(User.KnownHosts()), c.KnownHosts.toUtf8()) << c.Id;
        }
    }
}

TEST_F(SkerryFtpSftpTest, EveryCommandOverSftp) {
    TrustServer();
    WriteFile(Remote("pub/a.txt"), "12345");
    WriteFile(Remote("pub/tab\there"), "");
    QDir().mkpath(Remote("pub/sub"));
    const TSkerryFtpRun ls = Run({"ls", Url("/pub")});
    EXPECT_EQ(ls.Exit, 0) << ls.Err.toStdString();
    QList<QByteArray> lines = ls.Out.split('\n');
    lines.removeAll(QByteArray());
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 3) << ls.Out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("d\t") && lines[0].endsWith("\tsub")) << ls.Out.toStdString();
    EXPECT_EQ(lines[1], QByteArray("f\t0\ttab\\x09here"));
    EXPECT_EQ(lines[2], QByteArray("f\t5\ta.txt"));
    EXPECT_EQ(Run({"ls", Url("/nowhere")}).Exit, 5);

    QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 7919) % 251);
    WriteFile(Remote("pub/big.bin"), content);
    const TSkerryFtpRun get = Run({"--json", "get", Url("/pub/big.bin"), LocalPath("big.bin")});
    EXPECT_EQ(get.Exit, 0) << get.Err.toStdString();
    EXPECT_EQ(ReadFile(LocalPath("big.bin")), content);
    EXPECT_EQ(
        QJsonDocument::fromJson(get.Out.trimmed().split('\n').last()).object().value("bytes").toInteger(),
        content.size());
    const TSkerryFtpRun missing = Run({"get", Url("/pub/absent"), LocalPath("absent")});
    EXPECT_EQ(missing.Exit, 5) << missing.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(LocalPath("absent")));
    // The server's words and status, without an FTP code it never sent; once with --quiet.
    const QByteArray missingLine =
        "skerry-ftp: cannot get " + Remote("pub/absent").toUtf8() + ": No such file";
    EXPECT_TRUE(missing.Err.contains(missingLine)) << missing.Err.toStdString();
    const TSkerryFtpRun quiet = RunSkerryFtp(
        {"--quiet", "--identity", User.Identity(), "get", Url("/pub/absent"), LocalPath("absent")},
        User.Environment());
    EXPECT_EQ(quiet.Exit, 5);
    EXPECT_TRUE(quiet.Err.startsWith(missingLine)) << quiet.Err.toStdString();
    EXPECT_EQ(quiet.Err.count('\n'), 1) << quiet.Err.toStdString();

    WriteFile(LocalPath("up.bin"), content.left(300000));
    EXPECT_EQ(Run({"put", LocalPath("up.bin"), Url("/pub/")}).Exit, 0);
    EXPECT_EQ(ReadFile(Remote("pub/up.bin")), content.left(300000));
    // An existing remote file stays unless --force.
    WriteFile(LocalPath("up.bin"), "replacement");
    const TSkerryFtpRun kept = Run({"put", LocalPath("up.bin"), Url("/pub/up.bin")});
    EXPECT_EQ(kept.Exit, 1);
    EXPECT_TRUE(kept.Err.contains("exists on the server already; give --force")) << kept.Err.toStdString();
    EXPECT_EQ(ReadFile(Remote("pub/up.bin")), content.left(300000));
    EXPECT_EQ(Run({"--force", "put", LocalPath("up.bin"), Url("/pub/up.bin")}).Exit, 0);
    EXPECT_EQ(ReadFile(Remote("pub/up.bin")), QByteArray("replacement"));

    WriteFile(Remote("pub/tree/a.txt"), "a");
    WriteFile(Remote("pub/tree/日本/b.txt"), QByteArray(50000, 'b'));
    QDir().mkpath(Remote("pub/tree/empty"));
    const TSkerryFtpRun down = Run({"download", Url("/pub/tree"), LocalPath("dl")});
    EXPECT_EQ(down.Exit, 0) << down.Err.toStdString();
    EXPECT_EQ(ReadFile(LocalPath("dl/tree/a.txt")), QByteArray("a"));
    EXPECT_EQ(ReadFile(LocalPath("dl/tree/日本/b.txt")), QByteArray(50000, 'b'));
    EXPECT_TRUE(QFileInfo(LocalPath("dl/tree/empty")).isDir());

    EXPECT_EQ(Run({"mkdir", Url("/back")}).Exit, 0);
    EXPECT_TRUE(QFileInfo(Remote("back")).isDir());
    const TSkerryFtpRun up = Run({"upload", LocalPath("dl/tree"), LocalPath("big.bin"), Url("/back")});
    EXPECT_EQ(up.Exit, 0) << up.Err.toStdString();
    EXPECT_EQ(ReadFile(Remote("back/tree/日本/b.txt")), QByteArray(50000, 'b'));
    EXPECT_EQ(ReadFile(Remote("back/big.bin")), content);
    EXPECT_TRUE(QFileInfo(Remote("back/tree/empty")).isDir());

    // A rename never replaces what stands under the new name.
    const TSkerryFtpRun onto = Run({"mv", Url("/back/big.bin"), "tree"});
    EXPECT_EQ(onto.Exit, 1) << onto.Err.toStdString();
    EXPECT_TRUE(onto.Err.contains("exists on the server already; give --force")) << onto.Err.toStdString();
    // Not even with --force: an SFTP rename never replaces. The line carries no FTP reply code,
    // which an SFTP server never sends.
    const TSkerryFtpRun forced = Run({"--force", "mv", Url("/back/big.bin"), "tree"});
    EXPECT_EQ(forced.Exit, 8) << forced.Err.toStdString();
    EXPECT_TRUE(
        forced.Err.contains("skerry-ftp: cannot rename " + Remote("back/big.bin").toUtf8() + ": renaming"))
        << forced.Err.toStdString();
    EXPECT_EQ(ReadFile(Remote("back/big.bin")), content);
    EXPECT_TRUE(QFileInfo(Remote("back/tree")).isDir());
    EXPECT_EQ(Run({"mv", Url("/back/big.bin"), "moved.bin"}).Exit, 0);
    EXPECT_EQ(ReadFile(Remote("back/moved.bin")), content);

    const TSkerryFtpRun rm = Run({"rm", Url("/back/tree")});
    EXPECT_EQ(rm.Exit, 0) << rm.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Remote("back/tree")));
    EXPECT_TRUE(QFileInfo::exists(Remote("back/moved.bin")));
    EXPECT_EQ(Run({"rm", Url("/back/absent")}).Exit, 5);
}

// The key's passphrase is asked on the terminal without echo and shows up nowhere; without a
// terminal the key is passed over and the login refusal names what was offered and tried.
TEST(SkerryFtpSftpLogin, AKeysPassphraseIsAskedOnceOnTheTerminal) {
    TSshUser user;
    const QString passphrase = QStringLiteral("correct horse");
    const QString locked = user.KeyFile(QStringLiteral("locked"));
    const QString lockedPublic = MakeSshKey(locked, QStringLiteral("ed25519"), passphrase);
    TSshdTestServer server({QStringLiteral("ed25519")}, {lockedPublic});
    WriteFile(
        user.KnownHosts(),
        QStringLiteral("[127.0.0.1]:%1 %2\n").arg(server.Port()).arg(server.HostKey("ed25519")).toUtf8());
    WriteFile(server.Root() + "/a.txt", "a");
    const QString url = QStringLiteral("sftp://%1@127.0.0.1:%2/%3")
                            .arg(CurrentUserName())
                            .arg(server.Port())
                            .arg(server.Root());
    const QStringList arguments{"--identity", locked, "ls", url};
    const QByteArray prompt = "Passphrase for key " + locked.toUtf8() + ": ";

    const TSkerryFtpRun typed =
        RunSkerryFtpOnTerminal(arguments, user.Environment(), {{prompt, passphrase.toUtf8()}});
    EXPECT_EQ(typed.Exit, 0) << typed.Out.toStdString();
    EXPECT_TRUE(typed.Out.contains("\ta.txt")) << typed.Out.toStdString();
    EXPECT_FALSE(typed.Out.contains(passphrase.toUtf8())) << typed.Out.toStdString();

    // A large file comes in ranges over extra sessions, which take the key as the first one
    // opened it: one question.
    QByteArray content(33 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 131) % 253);
    WriteFile(server.Root() + "/big.bin", content);
    QTemporaryDir local;
    const TSkerryFtpRun ranges = RunSkerryFtpOnTerminal(
        {"--identity", locked, "get", url + "/big.bin", local.filePath("big.bin")}, user.Environment(),
        {{prompt, passphrase.toUtf8()}, {prompt, passphrase.toUtf8()}});
    EXPECT_EQ(ranges.Exit, 0) << ranges.Out.toStdString();
    EXPECT_EQ(ReadFile(local.filePath("big.bin")), content);
    EXPECT_EQ(ranges.Out.count(prompt), 1) << ranges.Out.toStdString();
    EXPECT_TRUE(ranges.Out.contains("in 4 ranges")) << ranges.Out.toStdString();
    EXPECT_FALSE(ranges.Out.contains("could not be opened")) << ranges.Out.toStdString();
    EXPECT_FALSE(ranges.Out.contains("came one after another")) << ranges.Out.toStdString();

    const TSkerryFtpRun wrong = RunSkerryFtpOnTerminal(
        arguments, user.Environment(), {{prompt, "wrong"}, {prompt, "wrong"}, {prompt, "wrong"}});
    EXPECT_EQ(wrong.Exit, 4) << wrong.Out.toStdString();

    // Without a terminal the key is passed over, and the refusal says what was tried.
    const TSkerryFtpRun piped =
        RunSkerryFtp(QStringList{"--log-level", "debug"} + arguments, user.Environment());
    EXPECT_EQ(piped.Exit, 4) << piped.Err.toStdString();
    EXPECT_FALSE(piped.Err.contains("Passphrase")) << piped.Err.toStdString();
    EXPECT_TRUE(piped.Err.contains("skerry-ftp: login refused by")) << piped.Err.toStdString();
    EXPECT_TRUE(piped.Err.contains("publickey")) << piped.Err.toStdString();
}

// The server's login questions are asked on the terminal, each as the server wants it (an
// answer with echo shows, one without does not); a password the server takes once the keys
// were refused is asked once. Without a terminal nobody is asked: a refused login.
TEST(SkerryFtpSftpLogin, LoginQuestionsAreAskedOnTheTerminal) {
    const QByteArray secret = TScriptedSftpServer::Password().toUtf8();
    const struct {
        const char* Id;
        bool Kbdint;
        QList<QPair<QByteArray, QByteArray>> Answers;
        int Exit;
        QByteArray Shown;
        const char* RefusalNames;
    } cases[] = {
        {"keyboard-interactive",
         true,
         {{"Password: ", secret}, {"Favourite colour: ", "blue"}},
         0,
         "Favourite colour: blue",
         "keyboard-interactive"},
        {"password",
         false,
         {{"Password for user@127.0.0.1: ", secret}},
         0,
         "Password for user@127.0.0.1: ",
         "password"},
        {"wrong password",
         false,
         {{"Password for user@127.0.0.1: ", "wrong"}, {"Password for", "wrong"}},
         4,
         "Password for user@127.0.0.1: ",
         "password"},
    };
    for (const auto& c : cases) {
        TScriptedSftpOptions options;
        options.Kbdint = c.Kbdint;
        options.NoPassword = c.Kbdint;
        TScriptedSftpServer server(options);
        TSshUser user;
        WriteFile(
            user.KnownHosts(),
            QStringLiteral("[127.0.0.1]:%1 %2\n").arg(server.Port()).arg(server.HostKey("ed25519")).toUtf8());
        WriteFile(server.Root() + "/a.txt", "a");
        const QStringList arguments{
            "ls", QStringLiteral("sftp://%1@127.0.0.1:%2/").arg(server.Username()).arg(server.Port())};
        const TSkerryFtpRun run = RunSkerryFtpOnTerminal(arguments, user.Environment(), c.Answers);
        EXPECT_EQ(run.Exit, c.Exit) << c.Id << "\n" << run.Out.toStdString();
        EXPECT_EQ(run.Out.contains("\ta.txt"), c.Exit == 0) << c.Id << "\n" << run.Out.toStdString();
        EXPECT_EQ(run.Out.count(c.Shown), 1) << c.Id << "\n" << run.Out.toStdString();
        EXPECT_FALSE(run.Out.contains(secret)) << c.Id << "\n" << run.Out.toStdString();

        const TSkerryFtpRun piped = RunSkerryFtp(arguments, user.Environment());
        EXPECT_EQ(piped.Exit, 4) << c.Id << "\n" << piped.Err.toStdString();
        EXPECT_TRUE(piped.Err.contains(QByteArray("the server offers ") + c.RefusalNames))
            << piped.Err.toStdString();
        EXPECT_FALSE(piped.Err.contains("Password for")) << piped.Err.toStdString();
    }
}

// A server that cannot be reached is named once in the error line.
TEST(SkerryFtpSftpConnect, AServerThatCannotBeReachedIsToldOnce) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    TSshUser user;
    const TSkerryFtpRun run = RunSkerryFtp(
        {"--quiet", "ls", QStringLiteral("sftp://u@127.0.0.1:%1/").arg(port)}, user.Environment());
    EXPECT_EQ(run.Exit, 3) << run.Err.toStdString();
    const QByteArray server = QStringLiteral("127.0.0.1 port %1").arg(port).toUtf8();
    EXPECT_TRUE(run.Err.startsWith("skerry-ftp: cannot connect to " + server)) << run.Err.toStdString();
    EXPECT_EQ(run.Err.count(server), 1) << run.Err.toStdString();
    EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.toStdString();
}

// An SFTP session loads libssh (and so the SFTP module); the FTP test beside it shows that a
// plain FTP session does not.
TEST_F(SkerryFtpSftpTest, AnSftpSessionLoadsTheSshModule) {
    TrustServer();
    WriteFile(Remote("a.txt"), "a");
    QProcessEnvironment environment = User.Environment();
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    const TSkerryFtpRun run = RunSkerryFtp({"--identity", User.Identity(), "ls", Url("")}, environment);
    EXPECT_EQ(run.Exit, 0) << run.Err.right(2000).toStdString();
    EXPECT_TRUE(run.Err.contains("libssh.so")) << run.Err.right(2000).toStdString();
    EXPECT_TRUE(run.Err.contains("libskerry-sftp.so")) << run.Err.right(2000).toStdString();
}

} // namespace
