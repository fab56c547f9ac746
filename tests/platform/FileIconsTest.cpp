#include <gtest/gtest.h>

#include "platform/FileTypes.h"
#include "platform/gui/FileIcons.h"

TEST(FileIcons, EveryIndexHasBothSizesAndIsLoadedOnce) {
    const int textIndex = TFileTypes::Instance().IconIndex("notes.txt", false);
    for (int index : {TFileTypes::FolderIconIndex, textIndex}) {
        const QIcon icon = TFileIcons::Instance().Icon(index);
        ASSERT_FALSE(icon.isNull()) << index;
        EXPECT_FALSE(icon.pixmap(TFileIcons::LargeSize).isNull());
        EXPECT_FALSE(icon.pixmap(TFileIcons::SmallSize).isNull());
        EXPECT_EQ(icon.cacheKey(), TFileIcons::Instance().Icon(index).cacheKey());
    }
    EXPECT_EQ(TFileIcons::Instance().Large(0).availableSizes().value(0), QSize(32, 32));
    EXPECT_EQ(TFileIcons::Instance().Small(0).availableSizes().value(0), QSize(16, 16));
}

TEST(FileIcons, UnknownIndexesGetTheFileIcon) {
    const QIcon unknown = TFileIcons::Instance().Icon(1 << 30);
    EXPECT_FALSE(unknown.isNull());
    EXPECT_EQ(unknown.cacheKey(), TFileIcons::Instance().Icon(-7).cacheKey());
}
