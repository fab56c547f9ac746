#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/FtpBatchProcessing.h"
#include "engine/FtpNames.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"

namespace {
class FtpFileUploaderTest : public ::testing::Test {
protected:
    FtpFileUploaderTest() : Session(Server.Host(), Server.Port(), Server.Username(), Server.Password()) {}
    void SetUp() override {
        ASSERT_TRUE(Local.isValid());
        Session.Connect();
        QDir(Server.Root()).mkdir(QStringLiteral("in"));
        Session.Ftp.ChangeDir(QStringLiteral("/in"));
        Session.Log.Clear();
        Server.ClearCommands();
        Uploader->SetConnection(Session.Connection);
        Uploader->SetFilesProgress(Progress);
    }
    QString Remote(const QString& relative) const {
        return Server.Root() + QStringLiteral("/in/") + relative;
    }
    QString LocalPath(const QString& relative) const { return Local.path() + QStringLiteral("/") + relative; }
    // The lines of "Put" for each remote name, with the verification that follows.
    static QStringList PutLines(const QStringList& remoteNames) {
        QStringList lines;
        for (const QString& name : remoteNames)
            lines << "Put " + name << "Verifying transfer integrity ..."
                  << "Transfer integrity verification successful!";
        return lines;
    }

    TFtpTestServer Server;
    TEngineSession Session;
    QTemporaryDir Local;
    std::shared_ptr<TRecordingProgress> Progress = std::make_shared<TRecordingProgress>();
    std::shared_ptr<TFtpFileUploader> Uploader = std::make_shared<TFtpFileUploader>();
};
} // namespace

TEST_F(FtpFileUploaderTest, UploadsATreeWithHiddenFilesButNotHiddenFolders) {
    WriteFile(LocalPath("proj/a.txt"), "alpha");
    WriteFile(LocalPath("proj/.hidden-file"), "h");
    WriteFile(LocalPath("proj/Grüße/日本.txt"), QByteArray(70000, 'j'));
    WriteFile(LocalPath("proj/Grüße/deep/er/z.bin"), QByteArray("\0\r\n", 3));
    QDir().mkpath(LocalPath("proj/empty/also-empty"));
    WriteFile(LocalPath("proj/.git/config"), "not uploaded");
    WriteFile(LocalPath("single.txt"), "one");
    ASSERT_TRUE(QFile::link(LocalPath("proj"), LocalPath("proj/Grüße/back-to-proj")));

    EXPECT_TRUE(Uploader->Upload(TFtpNames::JoinLines({LocalPath("proj"), LocalPath("single.txt")})));

    auto expected = Snapshot(Local.path());
    for (const QString& key : expected.keys())
        if (key.contains(QStringLiteral(".git")) || key.contains(QStringLiteral("back-to-proj")))
            expected.remove(key);
    EXPECT_EQ(Snapshot(Server.Root() + QStringLiteral("/in")), expected);

    const QStringList& dirs = Uploader->RemoteDirs();
    EXPECT_EQ(dirs.first(), QStringLiteral("proj/"));
    EXPECT_LT(dirs.indexOf("proj/Grüße/"), dirs.indexOf("proj/Grüße/deep/"));
    EXPECT_LT(dirs.indexOf("proj/Grüße/deep/"), dirs.indexOf("proj/Grüße/deep/er/"));
    EXPECT_EQ(Uploader->RemoteFiles().last(), QStringLiteral("single.txt"));
    EXPECT_EQ(Uploader->LocalFiles().size(), Uploader->RemoteFiles().size());
    const qsizetype files = Uploader->LocalFiles().size();
    EXPECT_EQ(files, 5);
    EXPECT_EQ(Session.Log.Messages().first(), "Skipping \"" + LocalPath("proj/Grüße/back-to-proj") +
                                                  "\": it leads back to a folder being uploaded");
    EXPECT_EQ(Session.Log.Messages().at(1), QStringLiteral("Create 6 directories"));
    EXPECT_TRUE(Session.Log.Contains(QStringLiteral("Start upload of 5 files")));
    EXPECT_EQ(Session.Log.Messages().last(), QStringLiteral("Ready"));
    EXPECT_EQ(Progress->Calls, (QStringList{"max 5", "start"}));
    EXPECT_EQ(Progress->Positions, (QList<qint64>{1, 2, 3, 4, 5}));
}

// A folder that holds an unfinished download: its partial copy and record stay at home.
TEST_F(FtpFileUploaderTest, PartialCopiesOfDownloadsInAFolderAreNotSent) {
    WriteFile(LocalPath("media/done.txt"), "complete");
    WriteFile(LocalPath("media/big.iso.skerry-part"), "half");
    WriteFile(LocalPath("media/big.iso.skerry-part.info"), "skerry partial download 1\nsize=10\n");
    // Without a record of ours beside it, the name alone makes no partial copy: it is sent.
    WriteFile(LocalPath("media/own.skerry-part"), "mine");

    EXPECT_TRUE(Uploader->Upload(QStringList{LocalPath("media")}));

    QStringList sent = Uploader->RemoteFiles();
    sent.sort();
    EXPECT_EQ(sent, (QStringList{QStringLiteral("media/done.txt"), QStringLiteral("media/own.skerry-part")}));
    EXPECT_EQ(ReadFile(Server.Root() + QStringLiteral("/in/media/own.skerry-part")), QByteArray("mine"));
    EXPECT_TRUE(QFile::exists(Server.Root() + QStringLiteral("/in/media/done.txt")));
    EXPECT_TRUE(Session.Log.Contains("Skipping \"" + LocalPath("media/big.iso.skerry-part") +
                                     "\": the partial copy of an unfinished download"));
}

TEST_F(FtpFileUploaderTest, ASingleFileLogsNoFolderLine) {
    WriteFile(LocalPath("one.txt"), "1");
    EXPECT_TRUE(Uploader->Upload(LocalPath("one.txt") + "\r\n"));
    EXPECT_EQ(Session.Log.Messages(),
              QStringList{"Start upload of 1 files"} + PutLines({"one.txt"}) + QStringList{"Ready"});
    EXPECT_EQ(ReadFile(Remote("one.txt")), QByteArray("1"));
}

TEST_F(FtpFileUploaderTest, AnEmptyFolderIsCreatedWithNoFiles) {
    QDir().mkpath(LocalPath("void"));
    EXPECT_TRUE(Uploader->Upload(LocalPath("void")));
    EXPECT_EQ(Session.Log.Messages(),
              (QStringList{"Create 1 directories", "Start upload of 0 files", "Ready"}));
    EXPECT_TRUE(QFileInfo(Remote("void")).isDir());
    EXPECT_EQ(WireCommands(Server.Commands()), QStringList{"MKD void/"});
}

// A folder that exists remotely is entered and filled: its refused MKD is logged and the
// folders after it are still created, so every file arrives.
TEST_F(FtpFileUploaderTest, AnExistingRemoteFolderIsFilled) {
    WriteFile(LocalPath("proj/a.txt"), "a");
    WriteFile(LocalPath("proj/sub/b.txt"), "b");
    WriteFile(LocalPath("proj/sub/c.txt"), "c");
    WriteFile(Remote("proj/kept.txt"), "kept");
    EXPECT_TRUE(Uploader->Upload(LocalPath("proj")));
    const QStringList lines = Session.Log.Messages();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("Directory \"proj/\" was not created; its files go into it if it exists")))
        << lines.join(u'|').toStdString();
    EXPECT_EQ(
        Snapshot(Remote("proj")),
        (QMap<QString, QByteArray>{
            {"a.txt", "a"}, {"kept.txt", "kept"}, {"sub", "<dir>"}, {"sub/b.txt", "b"}, {"sub/c.txt", "c"}}));
    EXPECT_EQ(lines.last(), QStringLiteral("Ready"));
    EXPECT_EQ(WireCommands(Server.Commands()).filter(QStringLiteral("MKD")),
              (QStringList{"MKD proj/", "MKD proj/sub/"}));
}

// A folder that cannot be created and does not exist: each of its files fails, and the line
// at the end names them.
TEST_F(FtpFileUploaderTest, AFolderThatCannotBeCreatedFailsEachOfItsFiles) {
    WriteFile(LocalPath("proj/a.txt"), "a");
    WriteFile(Remote("proj"), "a file in the way");
    EXPECT_FALSE(Uploader->Upload(LocalPath("proj")));
    const QStringList lines = Session.Log.Messages();
    EXPECT_EQ(lines.at(lines.size() - 3), QStringLiteral("Failed to put proj/a.txt"));
    EXPECT_TRUE(lines.at(lines.size() - 2)
                    .startsWith(QStringLiteral("1 of 1 files could not be put: proj/a.txt (550 ")))
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("Ready"));
    EXPECT_EQ(ReadFile(Remote("proj")), QByteArray("a file in the way"));
}

// A path that does not exist is a file whose put fails; the files after it still go.
TEST_F(FtpFileUploaderTest, AMissingLocalPathIsAFileWhosePutFails) {
    WriteFile(LocalPath("later.txt"), "sent all the same");
    EXPECT_FALSE(Uploader->Upload(TFtpNames::JoinLines({LocalPath("absent.txt"), LocalPath("later.txt")})));
    const QStringList lines = Session.Log.Messages();
    EXPECT_EQ(lines.first(), QStringLiteral("Start upload of 2 files"));
    EXPECT_EQ(lines.at(1), QStringLiteral("Put absent.txt"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Failed to put absent.txt")));
    EXPECT_TRUE(
        lines.at(lines.size() - 2).startsWith(QStringLiteral("1 of 2 files could not be put: absent.txt (")))
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("Ready"));
    EXPECT_EQ(ReadFile(Remote("later.txt")), QByteArray("sent all the same"));
    ASSERT_EQ(Uploader->Failures().size(), 1);
    EXPECT_EQ(Uploader->Failures().first().Failure.Kind, fkLocal);
}

// A file-system root has no name: uploading it would write into the server's root.
TEST_F(FtpFileUploaderTest, AFileSystemRootIsRefused) {
    EXPECT_FALSE(Uploader->Upload(QStringLiteral("/\r\n")));
    EXPECT_EQ(Session.Log.Messages(),
              (QStringList{"Refusing to upload \"/\": a file-system root has no folder name",
                           "Start upload of 0 files", "Ready"}));
    EXPECT_TRUE(WireCommands(Server.Commands()).isEmpty());
}

TEST_F(FtpFileUploaderTest, ALocalNameWithALineBreakIsNotSent) {
    WriteFile(LocalPath("dir/bad\nDELE x.txt"), "b");
    EXPECT_FALSE(Uploader->Upload(LocalPath("dir")));
    EXPECT_TRUE(Session.Log.Contains(
        QStringLiteral("Not sent: \"dir/bad\\nDELE x.txt\" contains a line break or NUL character")));
    EXPECT_EQ(WireCommands(Server.Commands()), QStringList{"MKD dir/"});
}

// A FIFO given at the top of an upload is refused with a line; nothing waits for a writer.
TEST_F(FtpFileUploaderTest, AFifoAtTheTopIsRefusedWithoutBlocking) {
    const QString fifo = LocalPath("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    WriteFile(LocalPath("plain.txt"), "plain");
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(Uploader->Upload(TFtpNames::JoinLines({fifo, LocalPath("plain.txt")})));
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_TRUE(Session.Log.Contains("Skipping \"" + fifo + "\": not a regular file or folder"));
    EXPECT_EQ(Uploader->RemoteFiles(), QStringList{"plain.txt"});
    EXPECT_EQ(ReadFile(Remote(QStringLiteral("plain.txt"))), QByteArray("plain"));
}

// A dropped path holding a lone LF is one path: "a" and "b" beside it are not uploaded.
TEST_F(FtpFileUploaderTest, ADroppedPathWithALoneLineFeedStaysWhole) {
    WriteFile(LocalPath("a"), "a");
    WriteFile(LocalPath("b"), "b");
    WriteFile(LocalPath("a\nb"), "odd");
    EXPECT_FALSE(Uploader->Upload(LocalPath("a\nb") + QStringLiteral("\r\n")));
    EXPECT_EQ(Uploader->LocalFiles(), QStringList{LocalPath("a\nb")});
    EXPECT_TRUE(
        Session.Log.Contains(QStringLiteral("Not sent: \"a\\nb\" contains a line break or NUL character")));
    EXPECT_TRUE(WireCommands(Server.Commands()).isEmpty());
}
