// ProbeDir sends CWD to the probed folder and CWD to the folder to end in together, and reads
// both answers in order: whether the probe could be entered, and a refused second folder as
// an error with the server's words; the session stays in step either way.
#include <gtest/gtest.h>

#include "ftp/FtpClient.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedFtpServer.h"

namespace {

using TAction = TScriptedAction;

struct TProbeCase {
    const char* Id;
    QByteArray ProbeReply; // empty: the default answer (250)
    QByteArray ThenReply;
    bool Entered;
    const char* Error; // part of the error's text; "" when none is raised
};

class FtpClientProbeDir : public testing::TestWithParam<TProbeCase> {};

TEST_P(FtpClientProbeDir, TellsAFolderFromAFileAndEndsAbove) {
    const TProbeCase& c = GetParam();
    TScriptedFtpServer server;
    // The server counts arrivals by verb: the first CWD is the probe, the second the way back.
    if (!c.ProbeReply.isEmpty())
        server.On(QStringLiteral("CWD"), TAction::Answer(c.ProbeReply), 1);
    if (!c.ThenReply.isEmpty())
        server.On(QStringLiteral("CWD"), TAction::Answer(c.ThenReply), 2);
    TFtpClient client;
    client.SetHost(server.Host());
    client.SetPort(server.Port());
    client.SetUsername(QStringLiteral("tester"));
    client.SetPassword(QStringLiteral("pw"));
    client.SetReadTimeout(5);
    ASSERT_NO_THROW(client.Connect());
    server.ClearCommands();

    QString error;
    bool entered = false;
    try {
        entered = client.ProbeDir(QStringLiteral("/pub/tree"), QStringLiteral("/pub"));
    } catch (const EFtpReplyError& refused) {
        error = refused.Message();
    }
    EXPECT_EQ(entered, c.Entered) << c.Id;
    EXPECT_EQ(error.isEmpty(), std::string(c.Error).empty()) << c.Id << ": " << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.Error))) << c.Id << ": " << error.toStdString();
    QString known;
    EXPECT_EQ(client.CurrentDirKnown(known) && known == QStringLiteral("/pub"), error.isEmpty()) << c.Id;
    EXPECT_EQ(client.SendCmd(QStringLiteral("NOOP"), {200}), 200) << c.Id << ": the session is out of step";
    EXPECT_EQ(server.Commands(), (QStringList{"CWD /pub/tree", "CWD /pub", "NOOP"})) << c.Id;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpClientProbeDir,
    testing::Values(TProbeCase{"folder", "", "", true, ""},
                    TProbeCase{"file", "550 Not a directory.\r\n", "", false, ""},
                    TProbeCase{"nothing_above", "550 No such directory.\r\n", "550 No such directory.\r\n", false,
                               "CWD /pub failed: 550 No such directory."}),
    [](const testing::TestParamInfo<TProbeCase>& info) { return std::string(info.param.Id); });

// ChangeDirForListing sends CWD, PWD and (for a batch) EPSV together: the PWD answer names
// the folder, the listing that follows takes the port named ahead, and a refused CWD is an
// error with the session still in step.
struct TListingCdCase {
    const char* Id;
    QByteArray CwdReply; // empty: the default answer (250)
    bool AskDir;
    bool Ahead; // PassiveAhead on
    const char* Error;
    QStringList Wire; // from the CWD on, NOOP last
};

class FtpClientChangeDirForListing : public testing::TestWithParam<TListingCdCase> {};

TEST_P(FtpClientChangeDirForListing, SendsWhatTheListingNeedsWithTheCwd) {
    const TListingCdCase& c = GetParam();
    TScriptedFtpServer server;
    if (!c.CwdReply.isEmpty())
        server.On(QStringLiteral("CWD"), TAction::Answer(c.CwdReply));
    server.On(QStringLiteral("PWD"), TAction::Answer("257 \"/srv/pub\" is the current directory.\r\n"));
    TFtpClient client;
    client.SetHost(server.Host());
    client.SetPort(server.Port());
    client.SetUsername(QStringLiteral("tester"));
    client.SetPassword(QStringLiteral("pw"));
    client.SetReadTimeout(5);
    ASSERT_NO_THROW(client.Connect());
    client.SetPassiveAhead(c.Ahead);
    server.ClearCommands();

    QString error;
    QString answer;
    try {
        answer = client.ChangeDirForListing(QStringLiteral("/pub"), c.AskDir);
        (void)client.List(false);
    } catch (const EFtpReplyError& refused) {
        error = refused.Message();
    }
    EXPECT_EQ(error.isEmpty(), std::string(c.Error).empty()) << c.Id << ": " << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromLatin1(c.Error))) << c.Id << ": " << error.toStdString();
    EXPECT_EQ(answer, c.AskDir && error.isEmpty() ? QStringLiteral("/srv/pub") : QString()) << c.Id;
    QString known;
    EXPECT_EQ(client.CurrentDirKnown(known) && known == QStringLiteral("/pub"), error.isEmpty()) << c.Id;
    EXPECT_EQ(client.SendCmd(QStringLiteral("NOOP"), {200}), 200) << c.Id << ": the session is out of step";
    EXPECT_EQ(server.Commands(), c.Wire) << c.Id;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpClientChangeDirForListing,
    testing::Values(
        TListingCdCase{"plain", "", false, false, "", {"CWD /pub", "EPSV", "LIST", "NOOP"}},
        TListingCdCase{"with_pwd", "", true, false, "", {"CWD /pub", "PWD", "EPSV", "LIST", "NOOP"}},
        // Ahead, the listing's port comes with the CWD, and the next transfer's with its end.
        TListingCdCase{"with_pwd_and_epsv_ahead", "", true, true, "",
                       {"CWD /pub", "PWD", "EPSV", "LIST", "EPSV", "NOOP"}},
        TListingCdCase{"refused", "550 No such directory.\r\n", true, true, "CWD /pub failed: 550 No such directory.",
                       {"CWD /pub", "PWD", "EPSV", "NOOP"}},
        TListingCdCase{"refused_plain", "550 No such directory.\r\n", false, false,
                       "CWD /pub failed: 550 No such directory.", {"CWD /pub", "NOOP"}}),
    [](const testing::TestParamInfo<TListingCdCase>& info) { return std::string(info.param.Id); });

} // namespace
