// TFtpDownloadTarget: the temporary file of a download and the final rename, which replaces
// only the file it was allowed to replace and otherwise keeps the copy under a free name.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <iterator>

#include "engine/FtpDownloadTarget.h"
#include "ftp/FtpLocalFile.h"
#include "ftp/FtpNameCodec.h"
#include "tests/engine/support/EngineTestKit.h"

namespace {

class FtpDownloadTargetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Local.isValid()); }
    QString Path(const QString& name) const { return Local.filePath(name); }
    // Fills the temporary file as a download would.
    static void Arrive(const TFtpDownloadTarget& target, const QByteArray& content) {
        WriteFile(target.TemporaryFile(), content);
    }

    QTemporaryDir Local;
};

} // namespace

TEST(FtpDownloadTargetNames, TheNumberGoesBeforeTheLastExtension) {
    const struct {
        QString Path;
        QString Expected;
    } cases[] = {
        {QStringLiteral("/d/report.pdf"), QStringLiteral("/d/report (1).pdf")},
        {QStringLiteral("/d/archive.tar.gz"), QStringLiteral("/d/archive.tar (1).gz")},
        {QStringLiteral("/d/README"), QStringLiteral("/d/README (1)")},
        {QStringLiteral("/d/.profile"), QStringLiteral("/d/.profile (1)")},
        {QStringLiteral("/d.old/file"), QStringLiteral("/d.old/file (1)")},
        {QStringLiteral("name."), QStringLiteral("name (1).")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFtpDownloadTarget::NumberedName(c.Path, 1), c.Expected) << c.Path.toStdString();
    EXPECT_EQ(TFtpDownloadTarget::NumberedName(QStringLiteral("/d/a.txt"), 12),
              QStringLiteral("/d/a (12).txt"));
}

// What stands at the name when the copy is complete decides where it goes; the agreed
// replacement happens only while the file found at the start is still there.
TEST_F(FtpDownloadTargetTest, CommitReplacesOnlyTheFileFoundAtTheStart) {
    struct TCase {
        const char* Id;
        QByteArray Before;                             // at the name when the download began; empty: nothing
        std::function<void(const QString&)> Meanwhile; // what happens to the name during the download
        bool Replace;
        QMap<QString, QByteArray> After;
    };
    const auto plant = [](const QString& path) { WriteFile(path, "planted"); };
    const auto swap = [](const QString& path) {
        QFile::remove(path);
        WriteFile(path, "swapped");
    };
    const TCase cases[] = {
        {"NewFile", {}, {}, false, {{"a.txt", "new"}}},
        {"AgreedReplacement", "old", {}, true, {{"a.txt", "new"}}},
        {"ReplacementNotAgreed", "old", {}, false, {{"a.txt", "old"}, {"a (1).txt", "new"}}},
        {"AppearedMeanwhile", {}, plant, false, {{"a.txt", "planted"}, {"a (1).txt", "new"}}},
        {"AppearedMeanwhileDespiteReplace", {}, plant, true, {{"a.txt", "planted"}, {"a (1).txt", "new"}}},
        {"SwappedMeanwhile", "old", swap, true, {{"a.txt", "swapped"}, {"a (1).txt", "new"}}},
        {"AgreedFileRemovedMeanwhile",
         "old",
         [](const QString& p) { QFile::remove(p); },
         true,
         {{"a.txt", "new"}}},
        {"FolderAppeared",
         {},
         [](const QString& p) { QDir().mkdir(p); },
         false,
         {{"a.txt", "<dir>"}, {"a (1).txt", "new"}}},
    };
    for (const TCase& c : cases) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("a.txt"));
        if (!c.Before.isEmpty())
            WriteFile(path, c.Before);
        TFtpDownloadTarget target(path);
        QString error;
        ASSERT_TRUE(target.CreateTemporary(error)) << error.toStdString();
        Arrive(target, "new");
        if (c.Meanwhile)
            c.Meanwhile(path);
        const QString kept = target.Commit(c.Replace, error);
        EXPECT_EQ(kept,
                  folder.filePath(c.After.contains(QStringLiteral("a (1).txt")) ? QStringLiteral("a (1).txt")
                                                                                : QStringLiteral("a.txt")))
            << c.Id;
        EXPECT_EQ(Snapshot(folder.path()), c.After) << c.Id; // no temporary file left
    }
}

TEST_F(FtpDownloadTargetTest, TakenNumberedNamesAreSkippedAndADiscardedCopyLeavesNothing) {
    WriteFile(Path(QStringLiteral("a.txt")), "0");
    WriteFile(Path(QStringLiteral("a (1).txt")), "1");
    {
        TFtpDownloadTarget target(Path(QStringLiteral("a.txt")));
        QString error;
        ASSERT_TRUE(target.CreateTemporary(error));
        Arrive(target, "new");
        EXPECT_EQ(target.Commit(false, error), Path(QStringLiteral("a (2).txt")));
    }
    {
        TFtpDownloadTarget target(Path(QStringLiteral("b.txt")));
        QString error;
        ASSERT_TRUE(target.CreateTemporary(error));
        Arrive(target, "partial");
        target.Discard();
    }
    {
        TFtpDownloadTarget target(Path(QStringLiteral("c.txt")));
        QString error;
        ASSERT_TRUE(target.CreateTemporary(error));
        Arrive(target, "never committed");
    } // the destructor removes the temporary file
    EXPECT_EQ(FolderEntries(Local.path()), (QStringList{"a (1).txt", "a (2).txt", "a.txt"}));
}

// Linux names are bytes: two names that differ only in a byte that is not UTF-8 stay two
// files, each under its own bytes.
TEST_F(FtpDownloadTargetTest, NamesThatAreNotUtf8StayDistinctOnDisk) {
    const QByteArray e9 = "caf\xe9.txt";
    const QByteArray e8 = "caf\xe8.txt";
    for (const QByteArray& name : {e9, e8}) {
        TFtpDownloadTarget target(Local.path() + QStringLiteral("/") + TFtpNameCodec::Decode(name));
        EXPECT_EQ(target.State(), TFtpDownloadTarget::tsAbsent);
        QString error;
        ASSERT_TRUE(target.CreateTemporary(error));
        Arrive(target, name);
        EXPECT_EQ(target.Commit(false, error), target.LocalFile()) << error.toStdString();
    }
    const QByteArray folder = QFile::encodeName(Local.path());
    for (const QByteArray& name : {e9, e8}) {
        QFile file;
        TFtpLocalFile::OpenForReading(file, TFtpNameCodec::Decode(folder + '/' + name),
                                      QStringLiteral("test"));
        EXPECT_EQ(file.readAll(), name);
    }
    // Qt lists no name that is not UTF-8: the folder is read and emptied by its bytes.
    const std::filesystem::path native(folder.toStdString());
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(native), std::filesystem::directory_iterator()), 2);
    for (const auto& entry : std::filesystem::directory_iterator(native))
        std::filesystem::remove(entry.path());
}
