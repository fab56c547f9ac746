// TFtpDownloadCopy: the local copy of one download from its open to its final rename. The
// local file is replaced only by a finished copy the caller allowed to replace it, a copy
// kept for the next try stays with its record under the one name a later try looks at, and
// a copy that was discarded or got no name leaves nothing behind.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>

#include "engine/FtpDownloadCopy.h"
#include "engine/FtpFileDownloader.h"
#include "engine/FtpSegmentedDownload.h"
#include "ftp/FtpText.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"

namespace {

class FtpDownloadCopyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Local.isValid()); }
    QString Path(const QString& name) const { return Local.filePath(name); }
    QString Target() const { return Path(QStringLiteral("a.bin")); }

    QTemporaryDir Local;
};

TFtpRemoteIdentity Remote() {
    TFtpRemoteIdentity identity;
    identity.Source = QStringLiteral("ftp://u@127.0.0.1:2121/pub/a.bin");
    identity.Size = 10;
    identity.Modified = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    return identity;
}

} // namespace

// What becomes of the copy and of the file at the local name, by how the download ends.
TEST_F(FtpDownloadCopyTest, TheLocalFileChangesOnlyForAFinishedCopyAllowedToReplaceIt) {
    enum TEnd { enNamed, enNamedReplacing, enKept, enDiscarded, enDropped };
    const struct TCase {
        const char* Id;
        QByteArray Before; // at the local name ("" for nothing)
        TEnd End;
        QMap<QString, QByteArray> After;
    } cases[] = {
        {"named-new", "", enNamed, {{"a.bin", "new"}}},
        {"named-beside", "old", enNamed, {{"a.bin", "old"}, {"a (1).bin", "new"}}},
        {"named-replacing", "old", enNamedReplacing, {{"a.bin", "new"}}},
        {"kept-for-next-try",
         "old",
         enKept,
         {{"a.bin", "old"}, {"a.bin.skerry-part", "new"}, {"a.bin.skerry-part.info", "<record>"}}},
        {"discarded", "old", enDiscarded, {{"a.bin", "old"}}},
        // Ended without a word (an error that unwound the download): the partial copy stays.
        {"dropped",
         "old",
         enDropped,
         {{"a.bin", "old"}, {"a.bin.skerry-part", "new"}, {"a.bin.skerry-part.info", "<record>"}}},
    };
    for (const TCase& c : cases) {
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("a.bin"));
        if (!c.Before.isEmpty())
            WriteFile(target, c.Before);
        {
            TFtpDownloadCopy copy(target);
            QString error;
            ASSERT_EQ(copy.LockPartial(error), TFtpPartialDownload::lrLocked) << c.Id;
            ASSERT_EQ(copy.File(), target + QStringLiteral(".skerry-part")) << c.Id;
            ASSERT_TRUE(copy.Partial().WriteIdentity(Remote(), error)) << c.Id;
            WriteFile(copy.File(), "new");
            QString failure;
            switch (c.End) {
            case enNamed:
            case enNamedReplacing:
                EXPECT_TRUE(
                    copy.GiveName(c.End == enNamedReplacing, nullptr, QStringLiteral("a.bin"), failure))
                    << c.Id << ": " << failure.toStdString();
                break;
            case enKept:
                copy.KeepForNextTry();
                break;
            case enDiscarded:
                copy.Discard();
                break;
            case enDropped:
                break;
            }
        }
        QMap<QString, QByteArray> after = Snapshot(folder.path());
        if (after.contains(QStringLiteral("a.bin.skerry-part.info")))
            after[QStringLiteral("a.bin.skerry-part.info")] = "<record>";
        EXPECT_EQ(after, c.After) << c.Id;
    }
}

// The files the current version leaves on disk are read as they are: the partial copy beside
// its target, its record of a single stream (header 1) or of ranges (header 2).
TEST_F(FtpDownloadCopyTest, APartialCopyLeftOnDiskIsTakenUpUnderItsName) {
    const QByteArray identity =
        "\nsource=ftp://u@127.0.0.1:2121/pub/a.bin\nsize=10\nmodified=2026-01-02T03:04:05.000Z\n";
    WriteFile(Target() + QStringLiteral(".skerry-part"), "01234");
    {
        WriteFile(Target() + QStringLiteral(".skerry-part.info"), "skerry partial download 1" + identity);
        TFtpDownloadCopy copy(Target());
        QString error;
        ASSERT_EQ(copy.LockPartial(error), TFtpPartialDownload::lrLocked) << error.toStdString();
        EXPECT_EQ(copy.File(), Target() + QStringLiteral(".skerry-part"));
        EXPECT_EQ(copy.Partial().Size(), 5);
        TFtpRemoteIdentity read;
        ASSERT_TRUE(copy.Partial().ReadIdentity(read));
        EXPECT_EQ(read, Remote());
        copy.KeepForNextTry();
    }
    {
        WriteFile(Target() + QStringLiteral(".skerry-part.info"),
                  "skerry partial download 2" + identity + "range=0-5-5\nrange=5-10-0\n");
        TFtpDownloadCopy copy(Target());
        QString error;
        ASSERT_EQ(copy.LockPartial(error), TFtpPartialDownload::lrLocked) << error.toStdString();
        TFtpRemoteIdentity read;
        QList<TFtpRangeState> ranges;
        ASSERT_TRUE(copy.Partial().ReadRanges(read, ranges));
        EXPECT_EQ(read, Remote());
        EXPECT_EQ(ranges, (QList<TFtpRangeState>{{0, 5, 5}, {5, 10, 0}}));
        copy.KeepForNextTry();
    }
    EXPECT_EQ(FolderEntries(Local.path()), (QStringList{"a.bin.skerry-part", "a.bin.skerry-part.info"}));
}

// While one download writes the copy, a second one for the same local name is told so, and
// leaves the copy as it is.
TEST_F(FtpDownloadCopyTest, ASecondDownloadOfTheSameNameFindsTheCopyBusy) {
    TFtpDownloadCopy first(Target());
    QString error;
    ASSERT_EQ(first.LockPartial(error), TFtpPartialDownload::lrLocked);
    ASSERT_TRUE(first.Partial().WriteIdentity(Remote(), error));
    WriteFile(first.File(), "running");
    {
        TFtpDownloadCopy second(Target());
        EXPECT_EQ(second.LockPartial(error), TFtpPartialDownload::lrBusy);
        EXPECT_TRUE(second.File().isEmpty());
        second.Discard();
    }
    EXPECT_EQ(ReadFile(first.File()), QByteArray("running"));
    TFtpRemoteIdentity read;
    EXPECT_TRUE(first.Partial().ReadIdentity(read));
}

// Where both names of a partial copy hold somebody's own files, the data goes into a fresh
// copy named the same way, which replaces nothing and leaves those files alone.
TEST_F(FtpDownloadCopyTest, AFreshCopyIsNamedLikeEveryOtherCopy) {
    WriteFile(Target() + QStringLiteral(".skerry-part"), "mine");
    const QString shortName = TFtpPartialDownload(Target()).DataFile(); // the long name is taken
    ASSERT_FALSE(shortName.isEmpty());
    WriteFile(shortName, "mine too");
    const QMap<QString, QByteArray> before = Snapshot(Local.path());
    TFtpDownloadCopy copy(Target());
    ASSERT_FALSE(copy.Partial().Usable());
    QString error;
    ASSERT_TRUE(copy.OpenFresh(error)) << error.toStdString();
    const QString fresh = QFileInfo(copy.File()).fileName();
    EXPECT_TRUE(fresh.startsWith(QStringLiteral("skerry-")) && fresh.endsWith(QStringLiteral(".skerry-part")))
        << fresh.toStdString();
    WriteFile(copy.File(), "new");
    QString failure;
    ASSERT_TRUE(copy.GiveName(false, nullptr, QStringLiteral("a.bin"), failure)) << failure.toStdString();
    QMap<QString, QByteArray> expected = before;
    expected[QStringLiteral("a.bin")] = "new";
    EXPECT_EQ(Snapshot(Local.path()), expected);
}

namespace {

enum TPath { tpSingleGet, tpFolderFile, tpRanges };

// Fetches /big.bin into local through one of the download paths.
bool FetchThrough(TPath path, TEngineSession& session, const QString& localDir) {
    switch (path) {
    case tpSingleGet:
        return session.Connection->GetFile(QStringLiteral("big.bin"), localDir + QStringLiteral("/big.bin"));
    case tpFolderFile: {
        TFtpFileDownloader downloader;
        downloader.SetConnection(session.Connection);
        downloader.SetLocalDir(localDir);
        return downloader.Download(
            std::make_shared<TFixedCollector>(QStringList{}, QStringList{QStringLiteral("/big.bin")}));
    }
    case tpRanges: {
        TFtpSegmentedDownload segmented(session.Connection, 2);
        segmented.SetMinSize(1024 * 1024);
        return segmented.GetFile(QStringLiteral("big.bin"), localDir + QStringLiteral("/big.bin"),
                                 elKeepBoth);
    }
    }
    return false;
}

} // namespace

// A partial copy and its record as they stand on disk, written byte for byte as the program
// writes them, are continued by every way a file is downloaded, and the copy ends whole under
// the target's name with nothing left beside it.
TEST(FtpDownloadCopyOnDisk, APartialCopyOnDiskIsContinuedByEveryDownloadPath) {
    constexpr qint64 Size = 2 * 1024 * 1024 + 333;
    constexpr qint64 Here = 700000;
    const QDateTime modified(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const struct {
        const char* Id;
        TPath Path;
        const char* LogMentions;
    } cases[] = {
        {"single get", tpSingleGet, "Resuming big.bin at 700000 bytes"},
        {"file of a folder download", tpFolderFile, "Resuming /big.bin at 700000 bytes"},
        {"ranges", tpRanges, "in ranges: 700000 of 2097485 bytes are here already"},
    };
    for (const auto& c : cases) {
        TFtpTestServer server;
        const QByteArray content = RandomBytes(Size);
        const QString remote = server.Root() + QStringLiteral("/big.bin");
        WriteFile(remote, content);
        {
            QFile file(remote);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        QTemporaryDir local;
        const QString target = local.filePath(QStringLiteral("big.bin"));
        WriteFile(target + QStringLiteral(".skerry-part"), content.left(Here));
        WriteFile(target + QStringLiteral(".skerry-part.info"),
                  "skerry partial download 1\nsource=ftp://" + server.Username().toUtf8() + "@" +
                      FtpText::HostPort(server.Host(), server.Port()).toUtf8() +
                      "/big.bin\nsize=" + QByteArray::number(Size) + "\nmodified=2026-01-02T03:04:05.000Z\n");
        TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
        session.Connect();
        session.Log.Clear();

        const bool fetched = FetchThrough(c.Path, session, local.path());
        const std::string at = std::string(c.Id) + "\n" + session.Log.Messages().join(u'\n').toStdString();
        EXPECT_TRUE(fetched) << at;
        EXPECT_TRUE(session.Log.Mentions(QString::fromLatin1(c.LogMentions))) << at;
        EXPECT_EQ(ReadFile(target), content) << c.Id;
        EXPECT_EQ(FolderEntries(local.path()), QStringList{QStringLiteral("big.bin")}) << c.Id;
    }
}
