// The SSH client configuration as TSftpClient reads it: the reader's rules on their own, and
// Hostname, HostKeyAlias and IdentityFile of a ~/.ssh/config in a temporary HOME applied to
// logins at sshd and the scripted server.
#include <QDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

#include "ftp/SftpClient.h"
#include "ftp/SftpHostConfig.h"
#include "tests/support/SftpTestServers.h"
#include "tests/support/TestFiles.h"

namespace {

// The reader -----------------------------------------------------------------------------------

struct TConfigCase {
    const char* Name;
    const char* Config;  // the user's file
    // Goes to the file only when the text isn't empty. The Include line names it without a folder,
    // so finding it shows that a relative path is taken from the .ssh folder.
    const char* Include; // written as "inc.conf" beside it
    // The name as the user would type it. Host patterns are matched against this name, even after
    // a Hostname line has changed the target.
    const char* Host;
    const char* ExpectHostName;
    const char* ExpectAlias;
    QStringList ExpectIdentities; // "HOME" stands for the home folder
    // 0 stands for "no port set by the file", which is also the result for a Port line whose value
    // is not a number.
    int ExpectPort;
};

void PrintTo(const TConfigCase& value, std::ostream* out) {
    *out << value.Name;
}

class SftpHostConfigReaderTest : public ::testing::TestWithParam<TConfigCase> {};

// Runs the reader alone, without a connection: the case's text becomes a config file in a
// temporary home, and the options read from it are compared with the expected ones. An expected
// text that is empty means the reader must leave that option empty.
TEST_P(SftpHostConfigReaderTest, ReadsWhatOpenSshWouldApply) {
    const TConfigCase& config = GetParam();
    TTempFolder home;
    home.Write(QStringLiteral(".ssh/config"), config.Config);
    if (*config.Include)
        home.Write(QStringLiteral(".ssh/inc.conf"), config.Include);
    // The values differ from each other so that a mixed-up token shows in an expanded path. With
    // host "box", the pattern k_%h_%r_%u_%p_%n has to become k_box_remote_me_2222_box: %r is the
    // remote user, %u the local one and %p the port.
    TSftpHostConfig::TContext context;
    context.Host = QString::fromLatin1(config.Host);
    context.User = QStringLiteral("remote");
    // Feeds the %p token only. Cases without a valid Port line still expect options.Port to be 0,
    // so the reader must not hand this value back as if the file had set it.
    context.Port = 2222;
    context.LocalUser = QStringLiteral("me");
    context.HomeDir = home.Root();
    context.UserSshDir = home.Path(QStringLiteral(".ssh"));
    const TSshHostOptions options =
        TSftpHostConfig::Read({home.Path(QStringLiteral(".ssh/config"))}, {}, context);
    EXPECT_EQ(options.HostName, QString::fromLatin1(config.ExpectHostName));
    EXPECT_EQ(options.HostKeyAlias, QString::fromLatin1(config.ExpectAlias));
    QStringList expected;
    // The temporary folder's path is known only at run time, so the cases carry a placeholder. The
    // replacement works on a copy because replace() edits in place and the case is const.
    // "HOME/box.example" becomes the folder's path followed by "/box.example".
    for (const QString& identity : config.ExpectIdentities)
        expected << QString(identity).replace(QStringLiteral("HOME"), home.Root());
    EXPECT_EQ(options.IdentityFiles, expected);
    EXPECT_EQ(options.Port, config.ExpectPort);
}

// Several cases pin an order. In FirstValueWins "Host *" matches box too, but the values set
// earlier stay. In IdentitiesAddUpAndExpand four IdentityFile lines give three entries, because
// the repeated ~/.ssh/all counts once. In MatchHostAfterHostname the Match line is compared with
// real.example, the name after Hostname, while "originalhost" is compared with box. In
// PatternsAndNegation bad.example fits *.example, but the negated pattern takes it out of the
// block again.
INSTANTIATE_TEST_SUITE_P(
    Cases, SftpHostConfigReaderTest,
    ::testing::Values(
        TConfigCase{"HostBlock",
                    "Host other\n  Hostname wrong\nHost box\n  HostName 10.0.0.1\n  Port 2200\n",
                    "",
                    "box",
                    "10.0.0.1",
                    "",
                    {},
                    2200},
        TConfigCase{
            "FirstValueWins",
            "Host box\n  Hostname first\n  HostKeyAlias one\nHost *\n  Hostname second\n  HostKeyAlias two\n",
            "",
            "box",
            "first",
            "one",
            {},
            0},
        TConfigCase{"PatternsAndNegation",
                    "Host *.example !bad.example\n  Hostname matched\n",
                    "",
                    "bad.example",
                    "",
                    "",
                    {},
                    0},
        TConfigCase{"WildcardMatches", "Host b?x*\n  Hostname matched\n", "", "BOX-1", "matched", "", {}, 0},
        TConfigCase{"IdentitiesAddUpAndExpand",
                    "IdentityFile ~/.ssh/all\nHost box\n  IdentityFile %d/k_%h_%r_%u_%p_%n\n"
                    "  IdentityFile=\"~/with space\"\n  IdentityFile ~/.ssh/all\n",
                    "", "box", "", "",
                    QStringList{"HOME/.ssh/all", "HOME/k_box_remote_me_2222_box", "HOME/with space"}, 0},
        TConfigCase{"HostnameTokenBeforeIdentity", "Host box\n  Hostname %h.example\n  IdentityFile ~/%h\n",
                    "", "box", "box.example", "", QStringList{"HOME/box.example"}, 0},
        TConfigCase{"IncludeRelativeToSshDir",
                    "Host box\n  Include inc.conf\n  Hostname late\n",
                    "Hostname included\nHostKeyAlias from-include\n",
                    "box",
                    "included",
                    "from-include",
                    {},
                    0},
        TConfigCase{"IncludeOutsideTheBlockNotRead",
                    "Host other\n  Include inc.conf\n",
                    "Hostname included\n",
                    "box",
                    "",
                    "",
                    {},
                    0},
        TConfigCase{"MatchHostAfterHostname",
                    "Host box\n  Hostname real.example\nMatch host real.example\n  "
                    "HostKeyAlias by-match\n",
                    "",
                    "box",
                    "real.example",
                    "by-match",
                    {},
                    0},
        TConfigCase{
            "MatchOriginalHostAndUser",
            "Match originalhost box user remote\n  HostKeyAlias both\nMatch user other\n  Hostname no\n",
            "",
            "box",
            "",
            "both",
            {},
            0},
        TConfigCase{"MatchExecNeverMatches",
                    "Match exec true\n  Hostname no\nMatch all\n  Port 99\n",
                    "",
                    "box",
                    "",
                    "",
                    {},
                    99},
        TConfigCase{"NoneAndComments",
                    "# Hostname no\nHost box\n  IdentityFile none\n  Port notanumber\n",
                    "",
                    "box",
                    "",
                    "",
                    {},
                    0}),
    [](const auto& info) { return std::string(info.param.Name); });

// Logins through the configuration ----------------------------------------------------------

// Sets HOME for the test and puts the old value back.
class THomeOverride {
public:
    // The old value is read in the initializer, before the body overwrites it. The guard has to
    // live as long as anything that looks up HOME, so the tests declare it ahead of the client.
    explicit THomeOverride(const QString& home) : FOld(qgetenv("HOME")) {
        qputenv("HOME", QFile::encodeName(home));
    }
    // Runs at the end of the scope, also when a test leaves early through an exception. Locals are
    // destroyed in reverse order, so a server declared before the guard is torn down with the old
    // HOME in place again.
    ~THomeOverride() { qputenv("HOME", FOld); }
    // A copy would restore the old HOME in its own destructor and so end the override while the
    // first object still counts on it.
    THomeOverride(const THomeOverride&) = delete;
    THomeOverride& operator=(const THomeOverride&) = delete;

private:
    QByteArray FOld;
};

struct TConfigLoginCase {
    const char* Name;
    bool Sshd;
    // Used twice: as the Host pattern of the written config and as the host set in the client. It
    // has no address of its own, so a connection depends on the Hostname line.
    const char* HostGiven;
    bool WithAlias;         // the block names a HostKeyAlias
    // Read only when TrustAlways is false. Any text other than "alias" selects the real name.
    const char* KnownEntry; // how known_hosts names the key: "real" ([127.0.0.1]:port) or "alias"
    // A lookup under the real name would then meet a different key, so a successful login shows
    // that the alias was used instead.
    bool OtherKeyUnderReal; // known_hosts also holds another key under the real name
    // Also decides the callback's answer and whether one question or none is expected.
    bool TrustAlways;       // known_hosts starts empty and the key is trusted always
    const char* ExpectHost; // the entry name checked
};

void PrintTo(const TConfigLoginCase& value, std::ostream* out) {
    *out << value.Name;
}

class SftpHostConfigLoginTest : public ::testing::TestWithParam<TConfigLoginCase> {};

// Follows one login from start to end: start a server, write config and known_hosts into a
// temporary HOME, connect under the configured name, then check which name the host key was looked
// up under and which key logged in. The trust-always cases go on to check what was stored and
// connect a second time.
TEST_P(SftpHostConfigLoginTest, LooksUpTheKeyAndLogsInAsOpenSshWould) {
    const TConfigLoginCase& login = GetParam();
    TTempFolder home;
    QDir().mkpath(home.Path(QStringLiteral(".ssh")));
    // The key lies outside .ssh under a name of its own, so the client learns of it from the
    // IdentityFile line alone.
    const QString key = home.Path(QStringLiteral("keys/alias_ed25519"));
    QDir().mkpath(home.Path(QStringLiteral("keys")));
    const QString userPublic = MakeSshKey(key, QStringLiteral("ed25519"));
    // One of the two is created, depending on the case. Both pointers are declared outside the
    // branch so that the server runs until the test ends.
    std::unique_ptr<TSshdTestServer> sshd;
    std::unique_ptr<TScriptedSftpServer> scripted;
    quint16 port = 0;
    QString hostKey;
    if (login.Sshd) {
        sshd = std::make_unique<TSshdTestServer>(QStringList{QStringLiteral("ed25519")},
                                                 QStringList{userPublic});
        port = sshd->Port();
        hostKey = sshd->HostKey(QStringLiteral("ed25519"));
    } else {
        scripted = std::make_unique<TScriptedSftpServer>();
        port = scripted->Port();
        hostKey = scripted->HostKey(QStringLiteral("ed25519"));
    }
    // Set once the servers run: the test support finds sshd through HOME.
    const THomeOverride homeOverride(home.Root());
    // The ~ in IdentityFile has to expand to the temporary HOME. The result is the path in key,
    // which the login method is compared with further down.
    QByteArray config = "Host " + QByteArray(login.HostGiven) +
                        "\n  Hostname 127.0.0.1\n  IdentityFile ~/keys/alias_ed25519\n";
    if (login.WithAlias)
        config += "  HostKeyAlias skerry-test-alias\n";
    home.Write(QStringLiteral(".ssh/config"), config);
    // known_hosts writes a host on a port other than 22 as "[address]:port".
    const QString realName = QStringLiteral("[127.0.0.1]:%1").arg(port);
    QByteArray known;
    // With TrustAlways no entry is added for the server, so its key is unknown and the client has
    // to ask.
    if (!login.TrustAlways) {
        const QString name =
            QByteArray(login.KnownEntry) == "alias" ? QStringLiteral("skerry-test-alias") : realName;
        known += (name + QLatin1Char(' ') + hostKey + QLatin1Char('\n')).toUtf8();
    }
    // The second key is of the same type as the server's own. Under the real name it would count
    // as a changed key and stop the login.
    if (login.OtherKeyUnderReal) {
        QTemporaryDir other;
        const QString otherKey = MakeSshKey(other.filePath(QStringLiteral("k")), QStringLiteral("ed25519"));
        // Fields 0 to 1 are the key type and its base64 text; a trailing comment of the public key
        // is dropped.
        known += (realName + QLatin1Char(' ') + otherKey.section(QLatin1Char(' '), 0, 1) + QLatin1Char('\n'))
                     .toUtf8();
    }
    home.Write(QStringLiteral(".ssh/known_hosts"), known);

    TSftpClient client;
    TSftpSettings& settings = client.Settings();
    settings.Host = QString::fromLatin1(login.HostGiven);
    settings.Port = port;
    settings.Username = login.Sshd ? CurrentUserName() : TScriptedSftpServer::Username();
    settings.Password = login.Sshd ? QString() : TScriptedSftpServer::Password();
    // Leaves the user's file in the temporary HOME as the source of known keys, so the result
    // doesn't depend on the machine's own list.
    settings.GlobalKnownHostsFile.clear();
    // With the agent and the default keys both off and no password set for sshd, the key from
    // IdentityFile is the one way left to log in there.
    settings.UseAgent = false;
    settings.UseDefaultKeys = false;
    settings.ReadSshConfig = true;
    settings.ConnectTimeout = 10;
    settings.ReadTimeout = 10;
    int asked = 0;
    // Where the key should already be known the answer is a refusal, so an unexpected question
    // fails the test twice: by the count and by the missing connection.
    client.OnHostKeyCheck = [&](const TSshHostKeyCheck& check) {
        ++asked;
        EXPECT_EQ(check.Host,
                  QString::fromLatin1(login.ExpectHost).replace(QStringLiteral("REAL"), realName));
        return login.TrustAlways ? hdTrustAlways : hdRefuse;
    };
    client.Connect();
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(asked, login.TrustAlways ? 1 : 0);
    EXPECT_EQ(client.HostKey().Host,
              QString::fromLatin1(login.ExpectHost).replace(QStringLiteral("REAL"), realName));
    if (login.Sshd) { // sshd takes keys only: the configuration's IdentityFile logged in
        // The method names the key file, so this tells a login by the configured key from a login
        // by another one.
        EXPECT_EQ(client.LoginMethod(), QStringLiteral("publickey (%1)").arg(key));
    }
    if (login.TrustAlways) {
        // The key went to ~/.ssh/known_hosts under the name the lookup used, and counts there.
        const TSshKnownHosts knownHosts(home.Path(QStringLiteral(".ssh/known_hosts")), {});
        // The host key reads "type base64", so field 1 is the encoded key, and decoding it gives
        // the bytes that Check compares.
        const QByteArray blob = QByteArray::fromBase64(hostKey.section(QLatin1Char(' '), 1, 1).toLatin1());
        // Port 22 asks for the plain name without brackets. This matches only if the entry was
        // stored as the bare alias, not as "[skerry-test-alias]:port".
        EXPECT_EQ(knownHosts.Check(QStringLiteral("skerry-test-alias"), 22, blob).Status,
                  login.WithAlias ? hkTrusted : hkUnknown);
        client.Disconnect();
        client.Connect();
        // Still one question in total: the second connection finds the stored entry, so its status
        // is hkTrusted where the first one had to ask.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(client.HostKey().Status, hkTrusted);
    }
}

// Both servers go through the same three situations: the key recorded under the real name, the key
// under the alias with a foreign key under the real name, and an unknown key trusted always under
// the alias.
INSTANTIATE_TEST_SUITE_P(Cases, SftpHostConfigLoginTest,
                         ::testing::Values(TConfigLoginCase{"SshdHostname", true, "skerry-box", false, "real",
                                                            false, false, "REAL"},
                                           TConfigLoginCase{"SshdHostKeyAlias", true, "skerry-box", true,
                                                            "alias", true, false, "skerry-test-alias"},
                                           TConfigLoginCase{"SshdAliasTrustedAlways", true, "skerry-box",
                                                            true, "", false, true, "skerry-test-alias"},
                                           TConfigLoginCase{"ScriptedHostname", false, "skerry-box", false,
                                                            "real", false, false, "REAL"},
                                           TConfigLoginCase{"ScriptedHostKeyAlias", false, "skerry-box", true,
                                                            "alias", true, false, "skerry-test-alias"},
                                           TConfigLoginCase{"ScriptedAliasTrustedAlways", false, "skerry-box",
                                                            true, "", false, true, "skerry-test-alias"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Without reading the configuration, the alias is only a name: it does not resolve.
TEST(SftpHostConfigLogin, IsNotReadWhenSwitchedOff) {
    TTempFolder home;
    TScriptedSftpServer server;
    // The server is already running here, as in the login test, because starting it may depend on
    // the real HOME.
    const THomeOverride homeOverride(home.Root());
    home.Write(QStringLiteral(".ssh/config"), "Host skerry-box\n  Hostname 127.0.0.1\n");
    TSftpClient client;
    client.Settings().Host = QStringLiteral("skerry-box");
    client.Settings().Port = server.Port();
    client.Settings().Username = TScriptedSftpServer::Username();
    client.Settings().Password = TScriptedSftpServer::Password();
    client.Settings().UseAgent = false;
    client.Settings().ReadSshConfig = false;
    client.Settings().ConnectTimeout = 10;
    EXPECT_THROW(client.Connect(), EFtpError);
    EXPECT_FALSE(client.Connected());
}

} // namespace
