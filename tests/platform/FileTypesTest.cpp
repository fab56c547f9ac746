#include "platform/FileTypes.h"

#include <gtest/gtest.h>

#include <QMimeDatabase>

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

namespace {

QString TypeText(const QString& name, bool isFolder) {
    return TFileTypes::Instance().TypeText(name, isFolder);
}

QString FolderText() {
    return QMimeDatabase().mimeTypeForName("inode/directory").comment();
}

} // namespace

TEST(FileTypeText, FallbackAndExtensionRules) {
    EXPECT_EQ(TypeText("notes.qqzz", false), "QQZZ File");
    EXPECT_EQ(TypeText("Makefile", false), "File");
    EXPECT_EQ(TypeText("trailing.", false), "File");
    EXPECT_EQ(TypeText("a.b.Ünï", false), "ÜNï File"); // ASCII letters only
    EXPECT_EQ(TypeText("x.tar.gz", false), TypeText("y.gz", false));
    EXPECT_FALSE(TypeText("a.txt", false).endsWith(" File")); // registered type
}

TEST(FileTypeText, FoldersAndFilesKeepTheirOwnTexts) {
    ASSERT_FALSE(FolderText().isEmpty());
    // Same extension, folder flag switching: each lookup gives its own kind.
    EXPECT_EQ(TypeText("backup.zzq", false), "ZZQ File");
    EXPECT_EQ(TypeText("backup.zzq", true), FolderText());
    EXPECT_EQ(TypeText("other.zzq", false), "ZZQ File");
    // No extension on both sides.
    EXPECT_EQ(TypeText("README", false), "File");
    EXPECT_EQ(TypeText("src", true), FolderText());
    EXPECT_EQ(TypeText("LICENSE", false), "File");
}

TEST(FileTypeText, AFloodOfNamesKeepsAnswersAndIconIndexesRight) {
    TFileTypes& types = TFileTypes::Instance();
    const int textIcon = types.IconIndex("notes.txt", false);
    const QString textType = TypeText("notes.txt", false);
    // More distinct extensions than the memo keeps: it starts over, answers stay the same.
    for (int i = 0; i < 10000; ++i) {
        const QString name = QStringLiteral("f.q%1").arg(i);
        ASSERT_EQ(TypeText(name, false), QStringLiteral("Q%1 File").arg(i));
        types.IconIndex(name, false);
    }
    EXPECT_EQ(types.IconIndex("again.txt", false), textIcon);
    EXPECT_EQ(TypeText("again.txt", false), textType);
    EXPECT_LT(types.IconCount(), 100); // one icon per kind of type, not per name
}
