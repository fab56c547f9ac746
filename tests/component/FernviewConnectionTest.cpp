// The connection sequence of TMwFernview: FtpConnect, FtpDisconnect, the checks, the password
// prompt, UTF-8 negotiation, the verification report and the first listing.
#include <gtest/gtest.h>

#include <QDir>

#include "component/FernviewError.h"
#include "tests/component/support/FernviewTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "view/FtpListView.h"

namespace {

// Keeps the order and the repeats of the commands, so a comparison with the result also proves how
// often a verb was sent.
QStringList CommandsStartingWith(const QStringList& commands, const QString& verb) {
    QStringList found;
    for (const QString& line : commands)
        if (line.startsWith(verb))
            found << line;
    return found;
}

// A server with one file of 10 bytes and one folder in its root.
void FillRoot(const TFtpTestServer& server) {
    WriteSizedFile(server.Root() + QStringLiteral("/a.txt"), 10);
    QDir(server.Root()).mkdir(QStringLiteral("docs"));
}

// One kind of server and what connecting to it must leave behind: the two log lines that depend on
// its abilities and the OPTS commands it receives.
struct TConnectCase {
    const char* Id;
    bool ServerUtf8;
    bool ServerChecksums;
    QString Utf8Line;
    QString VerificationLine;
    QStringList OptsCommands;
};

class ConnectLog : public ::testing::TestWithParam<TConnectCase> {};

} // namespace

// Compares the complete log of one successful connect, so an extra, missing or misplaced line
// fails. The events must come as change first and connect last.
TEST_P(ConnectLog, EveryStepInOrderThenChangeThenConnect) {
    const TConnectCase& c = GetParam();
    TFtpTestServerOptions options;
    options.Utf8 = c.ServerUtf8;
    options.Clnt = true;
    // With an empty list the server offers no checksum command, which leads to the negative
    // verification line.
    if (!c.ServerChecksums)
        options.Checksums.clear();
    TFtpTestServer server(options);
    FillRoot(server);
    TFernviewProbe probe;
    // The verification line is logged only with this option on; a later test leaves it off and
    // expects no such line.
    probe.View->FtpOptionsBehaviour()->AutoVerifyFile = true;
    probe.Target(server);
    // Empties the collected log but not the panel, which is why the panel comparison below has to
    // skip its first three lines.
    probe.ClearLog();

    probe.Connect();

    // The login reply is logged once, by the session, made printable.
    const QString host = server.Host();
    // The totals in the last line come from FillRoot: one file of 10 bytes and one folder.
    const QStringList expected{
        QStringLiteral("Connecting to %1 as user").arg(host),
        QStringLiteral("220 Test FTP server ready."),
        QStringLiteral("230 Login successful."),
        QStringLiteral("User user connected to %1").arg(host),
        QStringLiteral("Transfer type set to ASCII"),
        c.Utf8Line,
        c.VerificationLine,
        QStringLiteral("Transferring data for /"),
        QStringLiteral("Transfer completed (10 bytes in 1 files and 1 directories)"),
    };
    EXPECT_EQ(probe.Lines(), expected);
    EXPECT_EQ(probe.PanelLines().mid(3), expected); // after the three identification lines
    EXPECT_EQ(probe.Events, QStringList({"change", "connect"}));
    EXPECT_EQ(probe.View->Connection()->GetUseUTF8(), c.ServerUtf8);
    // A server without UTF-8 must not be sent any OPTS command, so the second case expects an
    // empty list.
    EXPECT_EQ(CommandsStartingWith(server.Commands(), "OPTS"), c.OptsCommands);
    // This is the component's default identification, sent exactly once; the next test shows that
    // a host's own values are kept.
    EXPECT_EQ(CommandsStartingWith(server.Commands(), "CLNT"), QStringList({"CLNT TMwFernview 3.0 Win32"}));
    EXPECT_EQ(probe.Captions(), QStringList({"a.txt", "docs"}));
    EXPECT_EQ(probe.View->FtpHistory(), QStringList({"/"}));
}

INSTANTIATE_TEST_SUITE_P(Servers, ConnectLog,
                         ::testing::Values(TConnectCase{"Utf8AndChecksums",
                                                        true,
                                                        true,
                                                        "UTF-8 is supported by server and client",
                                                        "Server supports transfer integrity verification.",
                                                        {"OPTS UTF-8 ON"}},
                                           TConnectCase{
                                               "Plain",
                                               false,
                                               false,
                                               "UTF-8 is not supported by server and client",
                                               "Server does not support transfer integrity verification!",
                                               {}}),
                         [](const auto& info) { return std::string(info.param.Id); });

// Starts in a subfolder and with client details set by the host. Both must be in place before
// Connect.
TEST(FernviewConnect, OpensTheRemoteDirAndKeepsAHostsClientName) {
    TFtpTestServer server;
    QDir(server.Root()).mkpath(QStringLiteral("docs/inner"));
    TFernviewProbe probe;
    probe.Target(server);
    probe.View->SetFtpRemoteDir(QStringLiteral("docs"));
    probe.View->Ftp()->ClientInfo() = {QStringLiteral("HostApp"), QStringLiteral("7"),
                                       QStringLiteral("Linux")};
    probe.Connect();
    EXPECT_EQ(probe.View->Ftp()->ClientInfo().ClientName, "HostApp");
    EXPECT_EQ(probe.View->Ftp()->ClientInfo().PlatformDescription, "Linux");
    // Below the root the listing begins with the parent entry, which the root listing in
    // ConnectLog does not have.
    EXPECT_EQ(probe.Captions(), QStringList({"..", "inner"}));
    EXPECT_FALSE(probe.Lines().join(u'\n').contains("integrity")); // AutoVerifyFile is off
}

// A second connect on an open connection must first run the whole disconnect, with its log lines
// and its event, before the new login begins.
TEST(FernviewConnect, WhileConnectedDisconnectsFullyFirst) {
    TFtpTestServer server;
    TFernviewProbe probe;
    probe.Target(server);
    probe.Connect();
    probe.ClearLog();
    probe.Events.clear();

    probe.Connect();

    const QStringList lines = probe.Lines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.mid(0, 3),
              QStringList({QStringLiteral("Disconnecting from %1").arg(server.Host()),
                           QStringLiteral("User user disconnected from %1").arg(server.Host()),
                           QStringLiteral("Connecting to %1 as user").arg(server.Host())}));
    EXPECT_EQ(probe.Events, QStringList({"disconnect", "change", "connect"}));
    // Two logins but a single QUIT: the first session was closed properly, and the second is still
    // open at this point.
    EXPECT_EQ(server.Commands().count("QUIT"), 1);
    EXPECT_TRUE(probe.View->FtpConnected());
}

// Disconnecting must empty the listing and the history, not only close the connection. A second
// call without a connection is allowed and raises the event again.
TEST(FernviewConnect, DisconnectResetsTheViewAndRaisesOnDisconnect) {
    TFtpTestServer server;
    FillRoot(server);
    TFernviewProbe probe;
    probe.Target(server);
    probe.Connect();
    probe.Events.clear();

    probe.View->FtpDisconnect();

    EXPECT_FALSE(probe.View->FtpConnected());
    EXPECT_TRUE(probe.Captions().isEmpty());
    EXPECT_TRUE(probe.View->FtpHistory().isEmpty());
    EXPECT_EQ(probe.Events, QStringList({"disconnect"}));
    // Not connected: both lines and the event all the same.
    probe.View->FtpDisconnect();
    EXPECT_EQ(probe.Events, QStringList({"disconnect", "disconnect"}));
    // Takes the last two lines, those of the second call, since the log still holds everything
    // from the connect and the first disconnect.
    EXPECT_EQ(probe.Lines().mid(probe.Lines().size() - 2),
              QStringList({QStringLiteral("Disconnecting from %1").arg(server.Host()),
                           QStringLiteral("User user disconnected from %1").arg(server.Host())}));
}

namespace {

// One required setting left empty and the message that must name it; the other two settings are
// filled in so that only one check can fail.
struct TMissingCase {
    const char* Id;
    QString Host;
    QString User;
    QString Password;
    QString Error;
};

class MissingSetting : public ::testing::TestWithParam<TMissingCase> {};

} // namespace

// A missing setting throws to the caller instead of returning false, and nothing else may happen:
// no log line, event, prompt or command. The server is there only to prove that it received
// nothing.
TEST_P(MissingSetting, RaisesToTheCallerWithoutLoggingOrConnecting) {
    const TMissingCase& c = GetParam();
    TScriptedFtpServer server;
    TFernviewProbe probe;
    probe.Target(c.Host, server.Port(), c.User, c.Password);
    probe.ClearLog();
    try {
        probe.View->FtpConnect();
        FAIL() << "no error";
    } catch (const EFernviewError& error) {
        EXPECT_EQ(error.Message(), c.Error);
    }
    EXPECT_TRUE(probe.Lines().isEmpty());
    EXPECT_TRUE(probe.Events.isEmpty());
    EXPECT_TRUE(server.Commands().isEmpty());
    // The password dialog was not switched on, so an empty password is an error here and not a
    // reason to ask.
    EXPECT_TRUE(probe.Prompts->Calls.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MissingSetting,
    ::testing::Values(TMissingCase{"Host", "", "user", "secret", "IdFTP.Host must be specified"},
                      TMissingCase{"Username", "127.0.0.1", "", "secret", "IdFTP.Username must be specified"},
                      TMissingCase{"Password", "127.0.0.1", "user", "", "IdFTP.Password must be specified"}),
    [](const auto& info) { return std::string(info.param.Id); });

// Deletes the client from under the view. The view must notice this and return null rather than a
// dangling pointer, and FtpConnected must still be callable.
TEST(FernviewConnect, WithoutAClientIsAnError) {
    TFernviewProbe probe;
    delete probe.View->Ftp();
    EXPECT_EQ(probe.View->Ftp(), nullptr);
    EXPECT_FALSE(probe.View->FtpConnected());
    EXPECT_THROW(probe.View->FtpConnect(), EFernviewError);
}

namespace {

// An answer without a value means that the dialog was cancelled; an empty string means that it was
// confirmed with nothing typed. Neither connects, but the two are told apart by what happens
// afterwards.
struct TPromptCase {
    const char* Id;
    std::optional<QString> Answer;
    bool Connects;
};

class PasswordPrompt : public ::testing::TestWithParam<TPromptCase> {};

} // namespace

// Connects with an empty password and the dialog allowed, then connects a second time to see
// whether the first answer was kept.
TEST_P(PasswordPrompt, AsksWhenEmptyAndAllowed) {
    const TPromptCase& c = GetParam();
    TFtpTestServer server;
    TFernviewProbe probe;
    probe.View->FtpOptionsBehaviour()->ShowPasswordDialog = true;
    probe.Target(server.Host(), server.Port(), server.Username(), QString());
    probe.Prompts->PasswordAnswer = c.Answer;
    probe.ClearLog();

    EXPECT_EQ(probe.View->FtpConnect(), c.Connects);

    // value(0) gives an empty string when no prompt was shown, so that case fails the comparison
    // instead of reading past the end of the list.
    EXPECT_EQ(probe.Prompts->Calls.value(0),
              QStringLiteral("password Login to %1|Password for user|").arg(server.Host()));
    // Cancelling stops before anything is logged or sent. The second half of the test does not
    // apply to it.
    if (!c.Answer) {
        EXPECT_TRUE(probe.Lines().isEmpty());
        EXPECT_TRUE(server.Commands().isEmpty());
        return;
    }
    EXPECT_EQ(probe.View->Ftp()->Password(), *c.Answer);
    for (const QString& line : probe.Lines()) {
        // Every string contains the empty string, so this check would fail on each line for the
        // empty answer.
        if (!c.Answer->isEmpty()) {
            EXPECT_FALSE(line.contains(*c.Answer)) << line.toStdString();
        }
    }
    // A password kept from the prompt is not asked for again; an empty one is.
    probe.Prompts->Calls.clear();
    probe.View->FtpConnect();
    // For "secret" no further prompt is expected; for the empty entry exactly one.
    EXPECT_EQ(probe.Prompts->Calls.size(), c.Answer->isEmpty() ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, PasswordPrompt,
                         ::testing::Values(TPromptCase{"Cancelled", std::nullopt, false},
                                           TPromptCase{"EmptyEntry", QString(), false},
                                           TPromptCase{"Typed", QStringLiteral("secret"), true}),
                         [](const auto& info) { return std::string(info.param.Id); });

namespace {

class RefusedLogin : public ::testing::TestWithParam<bool> {};

} // namespace

// A refused login returns false rather than throwing, and it is always logged. The parameter
// decides only whether the same text also appears in a dialog.
TEST_P(RefusedLogin, ReportsCouldNotConnectAndShowsABoxOnlyWhenAsked) {
    const bool showErrorDialog = GetParam();
    TFtpTestServer server;
    TFernviewProbe probe;
    probe.View->FtpOptionsBehaviour()->ShowErrorDialog = showErrorDialog;
    probe.Target(server.Host(), server.Port(), server.Username(), QStringLiteral("wrong-password"));

    EXPECT_FALSE(probe.View->FtpConnect());

    const QString error = QStringLiteral("Could not connect to %1").arg(server.Host());
    const QStringList errors = probe.LinesAt(logError);
    ASSERT_FALSE(errors.isEmpty());
    // Only the last error is compared, because other error lines may come before the summary.
    EXPECT_EQ(errors.last(), error);
    EXPECT_EQ(probe.Prompts->Errors, showErrorDialog ? QStringList{error} : QStringList{});
    EXPECT_TRUE(probe.Events.isEmpty());
    // The password that was tried must not show up anywhere in the log, even after a failure.
    EXPECT_FALSE(probe.Lines().join(u'\n').contains("wrong-password"));
}

INSTANTIATE_TEST_SUITE_P(ErrorDialog, RefusedLogin, ::testing::Bool());

namespace {

// Which of the OPTS commands are refused and the exact commands that must then have been sent.
struct TUtf8Case {
    const char* Id;
    QList<int> RefusedOccurrences; // which OPTS commands the server refuses (1-based)
    QStringList Opts;
};

class Utf8Mend : public ::testing::TestWithParam<TUtf8Case> {};

} // namespace

// The dashed form first; when refused, the usual form once; a refusal of that is ignored.
TEST_P(Utf8Mend, SendsTheUsualFormOnceAfterARefusal) {
    const TUtf8Case& c = GetParam();
    TScriptedFtpServer server;
    // Refusals are set by occurrence. With {1} the first OPTS gets the 501 and the second does
    // not; with {1, 2} both get it, and an empty list leaves the server's normal reply.
    for (int occurrence : c.RefusedOccurrences)
        server.On(QStringLiteral("OPTS"), TScriptedAction::Answer("501 Option not understood.\r\n"),
                  occurrence);
    TFernviewProbe probe;
    probe.Target(server);
    probe.Connect();
    probe.Events.clear();

    EXPECT_EQ(CommandsStartingWith(server.Commands(), "OPTS"), c.Opts);
    // UTF-8 stays on in all three cases, even when both forms were refused.
    EXPECT_TRUE(probe.View->Connection()->GetUseUTF8());
    // Exactly one log line may mention UTF-8, so neither a refusal nor the second attempt is
    // reported as a separate line with that name.
    EXPECT_EQ(probe.Lines().filter("UTF-8"), QStringList({"UTF-8 is supported by server and client"}));
    EXPECT_TRUE(probe.View->FtpConnected());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Utf8Mend,
    ::testing::Values(TUtf8Case{"DashedFormAccepted", {}, {"OPTS UTF-8 ON"}},
                      TUtf8Case{"UsualFormAfterRefusal", {1}, {"OPTS UTF-8 ON", "OPTS UTF8 ON"}},
                      TUtf8Case{"BothRefused", {1, 2}, {"OPTS UTF-8 ON", "OPTS UTF8 ON"}}),
    [](const auto& info) { return std::string(info.param.Id); });

// The server drops the connection at the first OPTS, which comes after the login. Unlike a refused
// login this reaches the caller as an exception, and neither the change nor the connect event may
// have been raised.
TEST(FernviewConnect, ALostConnectionDuringNegotiationRaisesToTheCaller) {
    TScriptedFtpServer server;
    server.On(QStringLiteral("OPTS"), TScriptedAction::Drop());
    TFernviewProbe probe;
    probe.Target(server);
    EXPECT_THROW(probe.View->FtpConnect(), EFtpError);
    EXPECT_TRUE(probe.Events.isEmpty());
}
