// The MLSD lines of TFtpListParser (RFC 3659 7): where the facts end and the name begins,
// and the unique fact that tells folders apart.
#include <gtest/gtest.h>

#include "ftp/FtpListParser.h"

namespace {
struct TMlsdCase {
    const char* Id;
    QByteArray Line;
    bool Parses;
    QString Name;
    TFtpListItemType Type;
    QString Unique;
};

class FtpMlsdParserLine : public ::testing::TestWithParam<TMlsdCase> {};
} // namespace

TEST_P(FtpMlsdParserLine, NameNeverHoldsAFact) {
    const TMlsdCase& c = GetParam();
    TFtpListItem item;
    ASSERT_EQ(TFtpListParser::ParseMlsdLine(c.Line, item), c.Parses);
    if (!c.Parses)
        return;
    EXPECT_EQ(item.FileName, c.Name);
    EXPECT_EQ(item.ItemType, c.Type);
    EXPECT_EQ(item.Unique, c.Unique);
    EXPECT_FALSE(item.FileName.contains(u'=')) << item.FileName.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FtpMlsdParserLine,
    ::testing::Values(TMlsdCase{"SpaceBeforeName", "type=file;size=5;unique=801g2a; notes.txt\r\n", true,
                                QStringLiteral("notes.txt"), litFile, QStringLiteral("801g2a")},
                      TMlsdCase{"TabBeforeName", "type=file;size=5;modify=20240309140500;\tnotes.txt\r\n",
                                true, QStringLiteral("notes.txt"), litFile, QString()},
                      TMlsdCase{"TabBeforeNameWithBlanks", "type=dir;unique=FD00U1;\tmy old reports", true,
                                QStringLiteral("my old reports"), litDirectory, QStringLiteral("FD00U1")},
                      TMlsdCase{"TabInsideTheName", "type=file;size=1; a\tb", true, QStringLiteral("a\tb"),
                                litFile, QString()},
                      TMlsdCase{"LeadingBlankKeptAfterTab", "type=file;\t name", true,
                                QStringLiteral(" name"), litFile, QString()},
                      TMlsdCase{"UniqueLetterCaseOfTheFactName", "Type=dir;UNIQUE=ab12; d", true,
                                QStringLiteral("d"), litDirectory, QStringLiteral("ab12")},
                      TMlsdCase{"OverlongUniqueIgnored", "type=dir;unique=" + QByteArray(300, 'u') + "; d",
                                true, QStringLiteral("d"), litDirectory, QString()},
                      TMlsdCase{"NoSeparator", "type=file;size=5;name", false, QString(), litFile, QString()},
                      TMlsdCase{"NothingAfterTab", "type=file;size=5;\t", false, QString(), litFile,
                                QString()}),
    [](const ::testing::TestParamInfo<TMlsdCase>& info) { return std::string(info.param.Id); });

TEST(FtpMlsdParserListing, TheListedDirectorysIdentityComesFromItsCdirEntry) {
    const QByteArray listing = "type=pdir;unique=P1; ..\r\n"
                               "type=cdir;unique=C7;\t/pub\r\n"
                               "type=dir;unique=D3; sub\r\n";
    EXPECT_EQ(TFtpListParser::MlsdDirectoryIdentity(listing), QStringLiteral("C7"));
    EXPECT_EQ(TFtpListParser::MlsdDirectoryIdentity("type=dir;unique=D3; sub\r\n"), QString());
    EXPECT_EQ(TFtpListParser::MlsdDirectoryIdentity("type=cdir; .\r\n"), QString());
    const TFtpListItems items = TFtpListParser::ParseListing(listing, true);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].FileName, QStringLiteral("sub"));
    EXPECT_EQ(items[0].Unique, QStringLiteral("D3"));
}
