// The login methods of TSftpClient: keys (named, default, encrypted, through the agent)
// against sshd, password and keyboard-interactive against the scripted server, and what a
// refused login says.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

#include "ftp/SftpClient.h"
#include "tests/support/SftpTestServers.h"

namespace {

// An ssh-agent of the test's own on a socket in a temporary folder.
class TTestAgent {
public:
    // The -D option keeps ssh-agent in the foreground, so FProcess is the agent itself and the
    // destructor can stop it. Without it the agent would fork away and outlive the test. The -a
    // option binds it to the socket in FDir, apart from an agent the user may be running.
    TTestAgent() {
        FSocket = FDir.filePath(QStringLiteral("agent.sock"));
        FProcess.start(QStringLiteral("/usr/bin/ssh-agent"),
                       {QStringLiteral("-D"), QStringLiteral("-a"), FSocket});
        // The socket file appearing is the sign that the agent can be reached. waitForFinished(50)
        // serves as the pause: 100 rounds of 50 ms give it about 5 seconds, and if the process has
        // already ended the rounds pass without waiting.
        for (int wait = 0; wait < 100 && !QFile::exists(FSocket); ++wait)
            FProcess.waitForFinished(50);
        // A constructor cannot use the fatal gtest macros, because they return from the function.
        // The failure is therefore recorded without stopping, and the object is still completed.
        if (!QFile::exists(FSocket))
            ADD_FAILURE() << "ssh-agent did not start: " << FProcess.readAllStandardError().toStdString();
    }
    ~TTestAgent() {
        // The agent is asked to end and given up to 5 seconds here, before the members go.
        FProcess.terminate();
        FProcess.waitForFinished(5000);
    }
    QString Socket() const { return FSocket; }
    // Loads a private key by running ssh-add against this agent. The socket is set in the child's
    // environment only, so the variables of the test process stay as they are. The ASSERT macros
    // leave just this method, so a caller carries on after a failure, with the failure recorded.
    void Add(const QString& keyFile) {
        QProcess add;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SSH_AUTH_SOCK"), FSocket);
        add.setProcessEnvironment(environment);
        add.start(QStringLiteral("/usr/bin/ssh-add"), {keyFile});
        ASSERT_TRUE(add.waitForFinished(10000));
        ASSERT_EQ(add.exitCode(), 0) << add.readAllStandardError().toStdString();
    }

private:
    // Declared first and so destroyed last: the folder holding the socket is removed only after
    // FProcess is gone.
    QTemporaryDir FDir;
    QString FSocket;
    QProcess FProcess;
};

// What one login case sets up: keys made in the client's SSH folder, the keys sshd accepts,
// the client's settings and callbacks.
struct TLoginSetup {
    // A reference to the home owned by the test body, which must outlive this struct.
    TSftpClientHome& Home;
    // Handed to TSshdTestServer when it is constructed, so a key has to be added from the MakeKeys
    // callback. One added in Configure would come too late.
    QStringList AuthorizedKeys;
    // Null unless a case starts an agent. Being held here keeps it running until the test body
    // ends, after the client has been destroyed.
    std::unique_ptr<TTestAgent> Agent;
    QString KeyPath(const QString& name) const { return Home.SshDir() + QLatin1Char('/') + name; }
};

// One row of the table. MakeKeys and Configure may be null, and the test checks before calling
// them. ExpectedMethod is dereferenced, so it has to be "" rather than null for a refusal.
// MessageParts is read only for refusals. In both texts "%d" stands for the client's SSH folder,
// whose path is known only at run time.
struct TLoginCase {
    const char* Name;
    bool Scripted; // the asyncssh server (password, keyboard-interactive) instead of sshd
    TScriptedSftpOptions ScriptedOptions;
    std::function<void(TLoginSetup&)> MakeKeys;
    std::function<void(TLoginSetup&, TSftpClient&)> Configure;
    const char* ExpectedMethod; // empty: the login is refused
    QStringList MessageParts;   // what a refusal's message names
};

// Test names show the case name, not the bytes of the case.
void PrintTo(const TLoginCase& value, std::ostream* out) {
    *out << value.Name;
}

// Makes a key for the client without adding it to AuthorizedKeys, so on its own it gives a key
// that sshd will not accept. The returned text is what AuthorizeNewKey adds to the list.
QString MakeKeys(TLoginSetup& setup, const QString& name, const QString& type, const QString& passphrase) {
    return MakeSshKey(setup.KeyPath(name), type, passphrase);
}

// Makes a key the client can use and sshd will accept. It only extends the list in the setup, so
// it has an effect just before the server is started.
void AuthorizeNewKey(TLoginSetup& setup, const QString& name, const QString& type,
                     const QString& passphrase = {}) {
    setup.AuthorizedKeys << MakeKeys(setup, name, type, passphrase);
}

// Holds no state: everything a case needs is built in the test body, so cases cannot affect each
// other.
class SftpLoginTest : public ::testing::TestWithParam<TLoginCase> {};

// Runs one row in a fixed order: keys, server, host key and base settings, the row's own settings,
// then the connection. A row expecting a method must log in and list a folder; a row with an empty
// method must be refused with an ESshAuthError that contains its message parts.
TEST_P(SftpLoginTest, LogsInOrSaysWhatWasOfferedAndTried) {
    const TLoginCase& login = GetParam();
    // Declared before the setup, the servers and the client, so it is destroyed after them; the
    // setup keeps a reference to it.
    TSftpClientHome home;
    TLoginSetup setup{home, {}, nullptr};
    // Has to come before the server is made, because sshd gets the authorized keys through its
    // constructor.
    if (login.MakeKeys)
        login.MakeKeys(setup);
    // Just one of the two servers is created. Both pointers stand before the client, so the client
    // is destroyed while its server still exists.
    std::unique_ptr<TSshdTestServer> sshd;
    std::unique_ptr<TScriptedSftpServer> scripted;
    TSftpClient client;
    if (login.Scripted) {
        scripted = std::make_unique<TScriptedSftpServer>(login.ScriptedOptions);
        // The port and the host key are taken from the server object, so trust can be recorded
        // only after it has been constructed, and must be before Connect.
        home.Trust(scripted->Port(), scripted->HostKey(QStringLiteral("ed25519")));
        client.Settings() = home.Settings(scripted->Port(), TScriptedSftpServer::Username());
    } else {
        sshd =
            std::make_unique<TSshdTestServer>(QStringList{QStringLiteral("ed25519")}, setup.AuthorizedKeys);
        home.Trust(sshd->Port(), sshd->HostKey(QStringLiteral("ed25519")));
        client.Settings() = home.Settings(sshd->Port(), CurrentUserName());
    }
    // Comes after the base settings, since the assignments above replace the whole settings object
    // and would wipe out what the row has set.
    if (login.Configure)
        login.Configure(setup, client);
    // Tests the first character: "" means that a refusal is expected.
    if (*login.ExpectedMethod) {
        // Catching the error puts its message in the test's output, and FAIL then leaves the test,
        // so the checks below run only on a login that worked.
        try {
            client.Connect();
        } catch (const EFtpError& error) {
            FAIL() << error.Message().toStdString();
        }
        // The row's "publickey (%d/named)" becomes the same text with the SSH folder in place of
        // "%d", so the check covers which key file got in, not just the kind of login.
        EXPECT_EQ(client.LoginMethod(),
                  QString::fromUtf8(login.ExpectedMethod).replace(QStringLiteral("%d"), home.SshDir()));
        EXPECT_TRUE(client.Connected());
        // Listing shows that the session can be used after the login. One comparison serves both
        // servers: with sshd Scripted is false, so the root must have entries.
        EXPECT_EQ(client.List(QStringLiteral("/")).isEmpty(), login.Scripted); // the scripted root is empty
        return;
    }
    try {
        client.Connect();
        // Not a fatal failure, so the check of Connected() after the block still runs. An
        // exception of another type than ESshAuthError is not caught here and fails the test.
        ADD_FAILURE() << "the login succeeded with " << client.LoginMethod().toStdString();
    } catch (const ESshAuthError& error) {
        // Taken by value because replace() changes the string in place, while the row is const.
        for (QString part : login.MessageParts) {
            part.replace(QStringLiteral("%d"), home.SshDir());
            EXPECT_TRUE(error.Message().contains(part))
                << "missing \"" << part.toStdString() << "\" in: " << error.Message().toStdString();
        }
    }
    // A refused login must not leave the client reporting a connection.
    EXPECT_FALSE(client.Connected());
}

// Builds a passphrase callback that gives the same answer whichever key it is asked about. The
// answer is captured by value, since the callback is kept in the client after this call has
// returned. Returning true means a passphrase was given, even a wrong one; declining is a separate
// case below.
const auto AskedPassphrase = [](const QString& answer, int* asked = nullptr) {
    return [answer, asked](const QString&, QString& passphrase) {
        if (asked)
            ++*asked;
        passphrase = answer;
        return true;
    };
};

// The case name becomes the last part of the test name, so it must be unique here and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Methods, SftpLoginTest,
    ::testing::Values(
        TLoginCase{
            "IdentityFile",
            false,
            {},
            [](TLoginSetup& s) { AuthorizeNewKey(s, QStringLiteral("named"), QStringLiteral("ed25519")); },
            [](TLoginSetup& s, TSftpClient& c) {
                // "named" is not one of OpenSSH's default key names, so this setting is what leads
                // the client to the file.
                c.Settings().IdentityFile = s.KeyPath(QStringLiteral("named"));
            },
            "publickey (%d/named)",
            {}},
        TLoginCase{"DefaultEd25519",
                   false,
                   {},
                   [](TLoginSetup& s) {
                       // The file name matters here: the row gives no path, so the client must
                       // find the key by its default name in the SSH folder. The ECDSA and RSA
                       // rows work the same way.
                       AuthorizeNewKey(s, QStringLiteral("id_ed25519"), QStringLiteral("ed25519"));
                   },
                   [](TLoginSetup&, TSftpClient& c) { c.Settings().UseDefaultKeys = true; },
                   "publickey (%d/id_ed25519)",
                   {}},
        TLoginCase{
            "DefaultEcdsa",
            false,
            {},
            [](TLoginSetup& s) { AuthorizeNewKey(s, QStringLiteral("id_ecdsa"), QStringLiteral("ecdsa")); },
            [](TLoginSetup&, TSftpClient& c) { c.Settings().UseDefaultKeys = true; },
            "publickey (%d/id_ecdsa)",
            {}},
        TLoginCase{
            "DefaultRsa",
            false,
            {},
            [](TLoginSetup& s) { AuthorizeNewKey(s, QStringLiteral("id_rsa"), QStringLiteral("rsa")); },
            [](TLoginSetup&, TSftpClient& c) { c.Settings().UseDefaultKeys = true; },
            "publickey (%d/id_rsa)",
            {}},
        // A key the server does not take comes first; the next default key gets in.
        TLoginCase{"SecondDefaultKey",
                   false,
                   {},
                   [](TLoginSetup& s) {
                       // Made but not authorized, so the expected id_rsa shows that the client
                       // went on after a refused key.
                       MakeKeys(s, QStringLiteral("id_ed25519"), QStringLiteral("ed25519"), {});
                       AuthorizeNewKey(s, QStringLiteral("id_rsa"), QStringLiteral("rsa"));
                   },
                   [](TLoginSetup&, TSftpClient& c) { c.Settings().UseDefaultKeys = true; },
                   "publickey (%d/id_rsa)",
                   {}},
        TLoginCase{"EncryptedKey",
                   false,
                   {},
                   [](TLoginSetup& s) {
                       // The passphrase here and the one given by the callback in Configure must
                       // stay the same, or this turns into the wrong-passphrase case.
                       AuthorizeNewKey(s, QStringLiteral("locked"), QStringLiteral("ed25519"),
                                       QStringLiteral("open sesame"));
                   },
                   [](TLoginSetup& s, TSftpClient& c) {
                       c.Settings().IdentityFile = s.KeyPath(QStringLiteral("locked"));
                       c.OnPassphrase = AskedPassphrase(QStringLiteral("open sesame"));
                   },
                   "publickey (%d/locked)",
                   {}},
        // The public half beside it is taken away: the key is loaded to learn it.
        TLoginCase{"EncryptedKeyWithoutPublicHalf",
                   false,
                   {},
                   [](TLoginSetup& s) {
                       AuthorizeNewKey(s, QStringLiteral("locked"), QStringLiteral("ecdsa"),
                                       QStringLiteral("pw"));
                       // Must follow the making of the key, which puts this file there. With the
                       // public half left in place the case would cover no more than EncryptedKey
                       // does.
                       QFile::remove(s.KeyPath(QStringLiteral("locked.pub")));
                   },
                   [](TLoginSetup& s, TSftpClient& c) {
                       c.Settings().IdentityFile = s.KeyPath(QStringLiteral("locked"));
                       c.OnPassphrase = AskedPassphrase(QStringLiteral("pw"));
                   },
                   "publickey (%d/locked)",
                   {}},
        TLoginCase{
            "WrongPassphrase",
            false,
            {},
            [](TLoginSetup& s) {
                // The key is authorized, so the passphrase is the sole cause of the refusal.
                AuthorizeNewKey(s, QStringLiteral("locked"), QStringLiteral("ed25519"),
                                QStringLiteral("right"));
            },
            [](TLoginSetup& s, TSftpClient& c) {
                c.Settings().IdentityFile = s.KeyPath(QStringLiteral("locked"));
                c.OnPassphrase = AskedPassphrase(QStringLiteral("wrong"));
            },
            "",
            {QStringLiteral("the server offers publickey"), QStringLiteral("%d/locked: wrong passphrase")}},
        TLoginCase{"DeclinedPassphrase",
                   false,
                   {},
                   [](TLoginSetup& s) {
                       AuthorizeNewKey(s, QStringLiteral("locked"), QStringLiteral("ed25519"),
                                       QStringLiteral("right"));
                   },
                   [](TLoginSetup& s, TSftpClient& c) {
                       c.Settings().IdentityFile = s.KeyPath(QStringLiteral("locked"));
                       // Returning false means that no passphrase was given, which the message
                       // must tell apart from a wrong one.
                       c.OnPassphrase = [](const QString&, QString&) { return false; };
                   },
                   "",
                   {QStringLiteral("%d/locked: no passphrase given")}},
        TLoginCase{"Agent",
                   false,
                   {},
                   [](TLoginSetup& s) {
                       AuthorizeNewKey(s, QStringLiteral("agent_key"), QStringLiteral("ed25519"));
                       // The agent starts after the key file has been made and before Add, which
                       // needs both the file and the socket.
                       s.Agent = std::make_unique<TTestAgent>();
                       s.Agent->Add(s.KeyPath(QStringLiteral("agent_key")));
                   },
                   [](TLoginSetup& s, TSftpClient& c) {
                       // No identity file is named and "agent_key" is not a default name, so the
                       // key has to come from the agent, as the expected "publickey (agent)" says.
                       c.Settings().UseAgent = true;
                       c.Settings().AgentSocket = s.Agent->Socket();
                   },
                   "publickey (agent)",
                   {}},
        TLoginCase{
            "UnauthorizedKey",
            false,
            {},
            [](TLoginSetup& s) {
                // The server gets one valid key that the client does not use, so "mine" is refused
                // for not being on the list rather than because the list is empty.
                AuthorizeNewKey(s, QStringLiteral("other"), QStringLiteral("ed25519"));
                MakeKeys(s, QStringLiteral("mine"), QStringLiteral("ed25519"), {});
            },
            [](TLoginSetup& s, TSftpClient& c) {
                c.Settings().IdentityFile = s.KeyPath(QStringLiteral("mine"));
                // The server does not offer password logins, so setting one must not get the
                // client in. The semicolon in the expected "offers publickey;" pins down that
                // nothing follows publickey in the offer.
                c.Settings().Password = QStringLiteral("unused");
            },
            "",
            {QStringLiteral("the server offers publickey;"), QStringLiteral("tried publickey (%d/mine)")}},
        TLoginCase{
            "Password",
            true,
            {},
            nullptr,
            [](TLoginSetup&, TSftpClient& c) { c.Settings().Password = TScriptedSftpServer::Password(); },
            "password",
            {}},
        TLoginCase{"WrongPassword",
                   true,
                   {},
                   nullptr,
                   [](TLoginSetup&, TSftpClient& c) { c.Settings().Password = QStringLiteral("wrong"); },
                   "",
                   {QStringLiteral("offers password"), QStringLiteral("tried password")}},
        TLoginCase{"NoPasswordGiven",
                   true,
                   {},
                   nullptr,
                   nullptr,
                   "",
                   {QStringLiteral("offers password"), QStringLiteral("tried nothing")}},
        // The password answers the hidden question, the prompt callback the other.
        TLoginCase{"KeyboardInteractive",
                   true,
                   TScriptedSftpOptions{{}, true, true, {QStringLiteral("ed25519")}},
                   nullptr,
                   [](TLoginSetup&, TSftpClient& c) {
                       c.Settings().Password = TScriptedSftpServer::Password();
                       // Declines hidden questions and those that do not mention the colour. The
                       // login can therefore succeed only if the client answers the password
                       // question from its settings: if that question came here, it would get
                       // false. The next row sets no callback, and its colour question stays
                       // unanswered.
                       c.OnLoginPrompt = [](const TSshLoginPrompt& prompt, QString& answer) {
                           if (!prompt.Echo || !prompt.Prompt.contains(QStringLiteral("colour")))
                               return false;
                           answer = QStringLiteral("blue");
                           return true;
                       };
                   },
                   "keyboard-interactive",
                   {}},
        TLoginCase{
            "KeyboardInteractiveUnanswered",
            true,
            TScriptedSftpOptions{{}, true, true, {QStringLiteral("ed25519")}},
            nullptr,
            [](TLoginSetup&, TSftpClient& c) { c.Settings().Password = TScriptedSftpServer::Password(); },
            "",
            {QStringLiteral("\"Favourite colour: \" was not answered"),
             QStringLiteral("offers keyboard-interactive"), QStringLiteral("tried keyboard-interactive")}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
