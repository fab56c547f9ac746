#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "engine/FtpBatchProcessing.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"

namespace {
class FtpFileDeleterTest : public ::testing::Test {
protected:
    FtpFileDeleterTest() : Session(Server.Host(), Server.Port(), Server.Username(), Server.Password()) {}
    void SetUp() override {
        Session.Connect();
        Deleter->SetConnection(Session.Connection);
        Deleter->SetSleep([this](std::uint32_t ms) { Pauses << QStringLiteral("pause %1").arg(ms); });
    }
    QString Remote(const QString& relative) const { return Server.Root() + QStringLiteral("/") + relative; }
    std::shared_ptr<TFtpFileCollector> Collect(const QString& dirs, const QString& files) {
        Session.Ftp.ChangeDir(QStringLiteral("/"));
        auto collector = std::make_shared<TFtpFileCollector>();
        collector->SetFtp(&Session.Ftp);
        collector->Collect(dirs, files);
        Session.Log.Clear();
        Server.ClearCommands();
        return collector;
    }

    TFtpTestServer Server;
    TEngineSession Session;
    QStringList Pauses;
    std::shared_ptr<TFtpFileDeleter> Deleter = std::make_shared<TFtpFileDeleter>();
};
} // namespace

TEST_F(FtpFileDeleterTest, DeletesATreeFilesFirstThenDeepestDirectoriesUpWithPauses) {
    WriteFile(Remote("p/a/b/deep.txt"), "d");
    WriteFile(Remote("p/Grüße.txt"), "g");
    QDir().mkpath(Remote("p/a/empty"));
    WriteFile(Remote("keep.txt"), "k");
    Session.Log.Logger->SetLogLevel(logDebug);
    auto collector = Collect(QStringLiteral("p\r\n"), QString());
    EXPECT_TRUE(Deleter->Delete(collector));
    EXPECT_EQ(FolderEntries(Server.Root()), QStringList{"keep.txt"});
    EXPECT_EQ(WireCommands(Server.Commands()).filter(QStringLiteral("RMD")),
              (QStringList{"RMD /p/a/empty", "RMD /p/a/b", "RMD /p/a", "RMD /p"}));
    EXPECT_EQ(Session.Log.MessagesAt(logDebug),
              (QStringList{"Delete /p/Grüße.txt", "Delete /p/a/b/deep.txt", "Delete /p/a/empty",
                           "Delete /p/a/b", "Delete /p/a", "Delete /p"}));
    EXPECT_EQ(Pauses.size(), 5);
    EXPECT_EQ(Pauses.first(), QStringLiteral("pause 200"));
}

TEST_F(FtpFileDeleterTest, OnlyFilesGetOnePauseAndNoDirectoryCommand) {
    WriteFile(Remote("x.txt"), "x");
    WriteFile(Remote("y.txt"), "y");
    auto collector = Collect(QString(), QStringLiteral("x.txt\r\ny.txt\r\n"));
    EXPECT_TRUE(Deleter->Delete(collector));
    EXPECT_EQ(WireCommands(Server.Commands()), (QStringList{"DELE /x.txt", "DELE /y.txt"}));
    EXPECT_EQ(Pauses, QStringList{"pause 200"});
    EXPECT_TRUE(Session.Log.Messages().isEmpty()); // "Delete " lines are debug lines
}

// A file that cannot go is reported and skipped; the removal of its folder then fails and
// stops everything above it.
TEST_F(FtpFileDeleterTest, AFailedDirectoryAbortsTheRest) {
    QDir().mkpath(Remote("p/a/b"));
    auto collector = std::make_shared<TFixedCollector>(QStringList{"/p", "/p/a", "/p/a/b", "/p/a/b/gone"},
                                                       QStringList{"/p/missing.txt"});
    Server.ClearCommands();
    Session.Log.Clear();
    EXPECT_FALSE(Deleter->Delete(collector));
    const QStringList lines = Session.Log.Messages();
    ASSERT_EQ(lines.size(), 4) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("\"/p/missing.txt\" not deleted"));
    EXPECT_EQ(lines[3], QStringLiteral("\"/p/a/b/gone\" not deleted, aborted"));
    EXPECT_EQ(WireCommands(Server.Commands()), (QStringList{"DELE /p/missing.txt", "RMD /p/a/b/gone"}));
    EXPECT_TRUE(QFileInfo(Remote("p/a/b")).isDir());
    EXPECT_EQ(Pauses.size(), 1);
}
