// The session's client belongs to the session thread while a job runs: the commands that
// queue rows or ask the queue about paths with no folder listed (a listing whose PWD was
// refused) find the session's folder there, never from the GUI thread.
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "component/Fernview.h"
#include "tests/component/support/FernviewTestKit.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestFiles.h"

namespace {

const TFtpPrivileges AllPrivileges{cpAllowDelete, cpAllowDownload, cpAllowNewFolder,
                                   cpAllowUpload, cpAllowRename,   cpSwitchTransferType};

struct TUnlistedCase {
    const char* Name;
    // Runs the command; the server's commands afterwards tell what reached it.
    std::function<void(TMwFernview& view, TScriptedFtpServer& server, const QString& localDir)> Command;
    const char* SentCommand; // a line the command must have sent
};

class SessionClientUnlisted : public ::testing::TestWithParam<TUnlistedCase> {};

void UploadAFile(TMwFernview& view, TScriptedFtpServer&, const QString& localDir) {
    const QString file = localDir + QStringLiteral("/up.txt");
    WriteFile(file, "up");
    view.UploadFiles(file + QStringLiteral("\r\n"));
    EXPECT_EQ(view.TransferQueue().Count(), 1);
}

// A row that stays running (its data stops), then a rename: the queue is asked about both names.
void RenameWhileARowRuns(TMwFernview& view, TScriptedFtpServer& server, const QString& localDir) {
    TScriptedAction stalled = TScriptedAction::Transfer(QByteArray(100000, 'r'));
    stalled.DataStallAfter = 10;
    server.On(QStringLiteral("RETR"), stalled);
    TFtpTransferRow row;
    row.Name = QStringLiteral("big.bin");
    row.Direction = tdDownload;
    row.RemotePath = QStringLiteral("/big.bin");
    row.LocalPath = localDir + QStringLiteral("/big.bin");
    row.Size = 100000;
    ASSERT_EQ(view.QueueRows({row}), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.TransferQueue().Busy(); }, 5000));
    view.RenameItem(QStringLiteral("a.txt"), QStringLiteral("b.txt"));
    const TFtpTransferRow after = view.TransferQueue().At(0);
    EXPECT_EQ(after.State, tsRunning) << after.FailureReason.toStdString();
    view.StopTransferQueueAtOnce();
}

} // namespace

TEST_P(SessionClientUnlisted, TheSessionsFolderIsAskedOnTheSessionThread) {
    const TUnlistedCase& test = GetParam();
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    TScriptedFtpServer server;
    TFernviewProbe probe([](TMwFernview& view) {
        view.SetFtpClientPrivileges(AllPrivileges);
        view.SetUseTransferQueue(true);
    });
    probe.Target(server);
    probe.Connect();
    // The next listing's PWD is refused: no folder is listed afterwards.
    server.ResetCounts();
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("550 Cannot read the directory.\r\n"), 1);
    EXPECT_THROW(probe.View->RefreshListing(), EFtpError);
    ASSERT_TRUE(probe.View->ListedDir().isEmpty());
    ASSERT_TRUE(probe.View->FtpConnected());
    server.ClearCommands();

    test.Command(*probe.View, server, local.path());

    EXPECT_EQ(probe.View->Ftp()->ForeignThreadUses(), 0);
    EXPECT_TRUE(server.Commands().contains(QString::fromLatin1(test.SentCommand)))
        << server.Commands().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Commands, SessionClientUnlisted,
                         ::testing::Values(TUnlistedCase{"Upload", UploadAFile, "PWD"},
                                           TUnlistedCase{"Rename", RenameWhileARowRuns, "RNFR a.txt"}),
                         [](const ::testing::TestParamInfo<TUnlistedCase>& info) { return info.param.Name; });
