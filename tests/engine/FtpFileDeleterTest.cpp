#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "engine/FtpBatchProcessing.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"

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

// One selected entry whose name holds a lone CR is one name: the delete refuses to send it
// and never touches "a" and "b".
TEST_F(FtpFileDeleterTest, ANameWithALoneCrDeletesNothingElse) {
    WriteFile(Remote(QStringLiteral("a")), "a");
    WriteFile(Remote(QStringLiteral("b")), "b");
    auto collector = Collect(QString(), QStringLiteral("a\rb\r\n"));
    EXPECT_EQ(collector->GetFiles(), QStringList{"/a\rb"});
    EXPECT_FALSE(Deleter->Delete(collector));
    EXPECT_TRUE(QFileInfo::exists(Remote(QStringLiteral("a"))));
    EXPECT_TRUE(QFileInfo::exists(Remote(QStringLiteral("b"))));
    EXPECT_TRUE(
        Session.Log.Contains(QStringLiteral("Not sent: \"/a\\rb\" contains a line break or NUL character")));
    EXPECT_FALSE(Server.Commands().join(u'|').contains(QStringLiteral("DELE")));
}

// A delete removes links themselves and never what they point at: selected ones and those
// inside the tree, also on a server whose MLSD lists a link as the folder it points at.
TEST(FtpFileDeleterLinks, LinksAreDeletedThemselvesNeverTheirTargets) {
    TFtpTestServer server;
    const QString root = server.Root();
    WriteFile(root + QStringLiteral("/keep/precious.txt"), "precious");
    WriteFile(root + QStringLiteral("/del/own.txt"), "own");
    ASSERT_TRUE(QFile::link(QStringLiteral("../keep"), root + QStringLiteral("/del/relative")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/keep"), root + QStringLiteral("/del/absolute")));
    ASSERT_TRUE(QFile::link(QStringLiteral("keep"), root + QStringLiteral("/selected")));
    TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
    session.Connect();
    auto collector = std::make_shared<TFtpFileCollector>();
    collector->SetFtp(&session.Ftp);
    collector->SetFollowLinks(false);
    collector->Collect(QStringLiteral("del\r\nselected\r\n"), QString());
    QStringList files = collector->GetFiles();
    files.sort();
    EXPECT_EQ(files, (QStringList{"/del/absolute", "/del/own.txt", "/del/relative", "/selected"}));
    EXPECT_EQ(collector->GetDirectories(), QStringList{"/del"});
    TFtpFileDeleter deleter;
    deleter.SetConnection(session.Connection);
    deleter.SetSleep([](std::uint32_t) {});
    EXPECT_TRUE(deleter.Delete(collector));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/del")));
    EXPECT_FALSE(QFileInfo(root + QStringLiteral("/selected")).isSymLink());
    EXPECT_EQ(ReadFile(root + QStringLiteral("/keep/precious.txt")), QByteArray("precious"));
}

// LIST forms of links, with a folder target, a file target or a target of unknown kind, are
// all collected as files when deleting, even where the server offers MLSD.
TEST(FtpFileDeleterLinks, ListedLinkFormsAreFilesWhenDeleting) {
    TScriptedFtpServer server;
    server.SetFeatures({QStringLiteral("EPSV"), QStringLiteral("MLST type*;size*;")});
    server.On(QStringLiteral("LIST"), TScriptedAction::Transfer("-rw-r--r-- 1 u g 1 Jan 01 2020 x\r\n"), 3);
    server.On(QStringLiteral("LIST"),
              TScriptedAction::Transfer("lrwxrwxrwx 1 u g 9 Jan 01 2020 s1 -> /elsewhere\r\n"
                                        "lrwxrwxrwx 1 u g 4 Jan 01 2020 s2 -> dir/\r\n"
                                        "lrwxrwxrwx 1 u g 4 Jan 01 2020 d -> dir/\r\n"
                                        "drwxr-xr-x 2 u g 0 Jan 01 2020 real\r\n"));
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/\" is current.\r\n"), 1);
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/real\" is current.\r\n"), 2);
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/real/real\" is current.\r\n"), 3);
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
    session.Connect();
    TFtpFileCollector collector;
    collector.SetFtp(&session.Ftp);
    collector.SetFollowLinks(false);
    collector.Collect(QStringLiteral("d\r\nreal\r\n"), QString());
    EXPECT_EQ(collector.GetFiles(), (QStringList{"/d", "/real/s1", "/real/s2", "/real/d", "/real/real/x"}));
    EXPECT_EQ(collector.GetDirectories(), (QStringList{"/real", "/real/real"}));
    EXPECT_FALSE(server.Commands().contains(QStringLiteral("MLSD")));
}
