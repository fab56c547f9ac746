#include "platform/FileTypes.h"

#include <gtest/gtest.h>

TEST(FileTypes, FolderAndFileIconsComeFromTheNameAlone) {
    TFileTypes& types = TFileTypes::Instance();
    EXPECT_EQ(types.IconIndex(QStringLiteral("anything"), true), TFileTypes::FolderIconIndex);
    EXPECT_EQ(types.IconName(TFileTypes::FolderIconIndex), QStringLiteral("folder"));

    const int text = types.IconIndex(QStringLiteral("notes.txt"), false);
    EXPECT_NE(text, TFileTypes::FolderIconIndex);
    EXPECT_EQ(types.IconIndex(QStringLiteral("other.txt"), false), text);
    EXPECT_NE(types.IconIndex(QStringLiteral("photo.png"), false), text);
    EXPECT_TRUE(types.IconName(text).startsWith(QStringLiteral("text-")));
    EXPECT_TRUE(types.IconName(99999).isEmpty());
}

TEST(FileTypes, DescriptionsAndUnknownTypes) {
    TFileTypes& types = TFileTypes::Instance();
    EXPECT_FALSE(types.Description(QStringLiteral("a.png")).isEmpty());
    EXPECT_TRUE(types.Description(QStringLiteral("a.zzqqxx")).isEmpty());
    EXPECT_TRUE(types.Description(QStringLiteral("noextension-zzqq")).isEmpty());
}
