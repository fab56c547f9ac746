/*
 * Checks how a listed FTP entry becomes a TExtraFileData record. Most checks fill a TFtpListItem
 * by hand, pass it to NewExtraFileData and read back flags, icon index and size; the rounding to
 * KB is tried on a record whose Size is set directly.
 */
#include "engine/FtpExtraFileData.h"

#include <gtest/gtest.h>
#include <limits>

#include "platform/FileTypes.h"

TEST(FtpExtraFileData, SizeInKBRoundsUpWithoutWrapping) {
    // The last case needs division before rounding: 2^63 - 1 leaves a remainder of 1023, so the
    // result is 2^53. Adding 1023 first would overflow.
    const struct {
        qint64 size;
        qint64 kb;
    } cases[] = {
        {0, 0},
        {1, 1},
        {1024, 1},
        {1025, 2},
        {qint64(5) << 40, qint64(5) << 30}, // 5 TiB stays positive
        {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max() / 1024 + 1},
    };
    for (const auto& c : cases) {
        TExtraFileData data;
        data.Size = c.size;
        EXPECT_EQ(data.SizeInKB(), c.kb) << c.size;
    }
}

// The name ".." makes a parent entry when typed as a directory; typed as a file it sets no flag.
// "..." is an ordinary folder name.
TEST(FtpExtraFileData, KindsFromListingEntries) {
    const struct {
        const char* name;
        TFtpListItemType type;
        bool directory;
        bool realDir;
        bool parentDir;
    } cases[] = {
        {"docs", litDirectory, true, true, false},
        {"linked", litSymbolicLinkDir, true, true, false},
        {"file.lnk", litSymbolicLink, false, false, false},
        {"..", litDirectory, true, false, true},
        {".", litDirectory, true, false, false},
        {"...", litDirectory, true, true, false},
        {"..", litFile, false, false, false},
        {"tty0", litOther, false, false, false},
    };
    for (const auto& c : cases) {
        TFtpListItem item;
        item.FileName = QString::fromUtf8(c.name);
        item.ItemType = c.type;
        // NewExtraFileData hands over a raw pointer, which unique_ptr frees.
        std::unique_ptr<TExtraFileData> data(NewExtraFileData(item));
        EXPECT_EQ(data->IsDirectory, c.directory) << c.name;
        EXPECT_EQ(data->IsRealDir(), c.realDir) << c.name;
        EXPECT_EQ(data->IsParentDir(), c.parentDir) << c.name;
        EXPECT_EQ(data->ImageIndex == TFileTypes::FolderIconIndex, c.directory) << c.name;
    }
}

TEST(FtpExtraFileData, SizeOnlyWhenListed) {
    TFtpListItem item;
    item.FileName = QStringLiteral("a.txt");
    item.Size = 4096;
    // Size is filled in but marked absent, so 4096 must not reach the record.
    item.SizeAvail = false;
    std::unique_ptr<TExtraFileData> unsized(NewExtraFileData(item));
    EXPECT_EQ(unsized->Size, 0);
    item.SizeAvail = true;
    std::unique_ptr<TExtraFileData> sized(NewExtraFileData(item));
    EXPECT_EQ(sized->Size, 4096);
    EXPECT_EQ(sized->SizeInKB(), 4);
}
