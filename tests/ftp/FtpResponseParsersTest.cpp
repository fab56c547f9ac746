// Parsers of the PASV, EPSV, PWD, SIZE and MDTM reply texts.
#include <gtest/gtest.h>

#include "ftp/FtpResponseParsers.h"
#include "tests/support/QtPrinters.h"

namespace {

struct TPortCase {
    const char* Id;
    const char* Text;
    bool Ok;
    quint16 Port;
};

class FtpPasvReply : public testing::TestWithParam<TPortCase> {};

TEST_P(FtpPasvReply, GivesThePortOnly) {
    quint16 port = 0;
    EXPECT_EQ(ParsePasvReply(QString::fromUtf8(GetParam().Text), port), GetParam().Ok) << GetParam().Id;
    if (GetParam().Ok) {
        EXPECT_EQ(port, GetParam().Port) << GetParam().Id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpPasvReply,
    testing::Values(TPortCase{"parens", "Entering Passive Mode (127,0,0,1,195,80).", true, 50000},
                    TPortCase{"no_parens", "Entering Passive Mode 10,0,0,1,4,1", true, 1025},
                    TPortCase{"spaces", "Entering Passive Mode (10, 0, 0, 1, 0, 21)", true, 21},
                    TPortCase{"foreign_address_ignored", "=203,0,113,9,39,16", true, 10000},
                    TPortCase{"octet_too_big", "(127,0,0,1,256,1)", false, 0},
                    TPortCase{"port_zero", "(127,0,0,1,0,0)", false, 0},
                    TPortCase{"five_numbers", "(127,0,0,1,200)", false, 0}, TPortCase{"empty", "", false, 0}),
    [](const testing::TestParamInfo<TPortCase>& info) { return std::string(info.param.Id); });

class FtpEpsvReply : public testing::TestWithParam<TPortCase> {};

TEST_P(FtpEpsvReply, GivesThePort) {
    quint16 port = 0;
    EXPECT_EQ(ParseEpsvReply(QString::fromUtf8(GetParam().Text), port), GetParam().Ok) << GetParam().Id;
    if (GetParam().Ok) {
        EXPECT_EQ(port, GetParam().Port) << GetParam().Id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpEpsvReply,
    testing::Values(TPortCase{"standard", "Entering Extended Passive Mode (|||6446|)", true, 6446},
                    TPortCase{"other_delimiter", "Entering extended passive mode (!!!65535!)", true, 65535},
                    TPortCase{"too_big", "(|||65536|)", false, 0}, TPortCase{"zero", "(|||0|)", false, 0},
                    TPortCase{"missing_delimiter", "(||6446|)", false, 0},
                    TPortCase{"no_close", "(|||6446|", false, 0},
                    TPortCase{"mixed_delimiters", "(|!|6446|)", false, 0},
                    TPortCase{"address_given", "(|1|10.0.0.1|6446|)", false, 0},
                    TPortCase{"no_parens", "Entering Extended Passive Mode", false, 0},
                    TPortCase{"open_at_end", "(", false, 0}),
    [](const testing::TestParamInfo<TPortCase>& info) { return std::string(info.param.Id); });

struct TPwdCase {
    const char* Id;
    const char* Text;
    bool Ok;
    const char* Directory;
};

class FtpPwdReply : public testing::TestWithParam<TPwdCase> {};

TEST_P(FtpPwdReply, GivesTheQuotedDirectory) {
    QString directory;
    EXPECT_EQ(ParsePwdReply(QString::fromUtf8(GetParam().Text), directory), GetParam().Ok) << GetParam().Id;
    if (GetParam().Ok) {
        EXPECT_EQ(directory, QString::fromUtf8(GetParam().Directory)) << GetParam().Id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpPwdReply,
    testing::Values(TPwdCase{"plain", "\"/home/user\" is the current directory.", true, "/home/user"},
                    TPwdCase{"root", "\"/\"", true, "/"},
                    TPwdCase{"doubled_quote", "\"/a \"\"b\"\" c\" is current", true, "/a \"b\" c"},
                    TPwdCase{"quote_at_end", "\"/x\"\"\" ok", true, "/x\""},
                    TPwdCase{"text_before", "PWD: \"/srv\" here", true, "/srv"},
                    TPwdCase{"blanks_kept", "\" /spaced dir \"", true, " /spaced dir "},
                    TPwdCase{"non_ascii", "\"/\xC3\xA4\xC3\xB6\" is current", true, "/\xC3\xA4\xC3\xB6"},
                    TPwdCase{"empty_name", "\"\" odd", true, ""},
                    TPwdCase{"no_quotes", "/home/user is current", false, ""},
                    TPwdCase{"unclosed", "\"/home/user", false, ""},
                    TPwdCase{"unclosed_after_doubled", "\"/a\"\"", false, ""}),
    [](const testing::TestParamInfo<TPwdCase>& info) { return std::string(info.param.Id); });

// SIZE and MDTM answers identify a remote file for a resumed download: anything but the exact
// forms is no answer, so a garbled reply cannot make a changed file look unchanged.
struct TStampCase {
    const char* Id;
    const char* Text;
    bool Ok;
    qint64 Size;     // for ParseSizeReply
    const char* Utc; // for ParseMdtmReply, ISO form; nullptr when not a time
};

class FtpSizeAndMdtmReply : public testing::TestWithParam<TStampCase> {};

TEST_P(FtpSizeAndMdtmReply, TakeOnlyTheExactForm) {
    const TStampCase& c = GetParam();
    const QString text = QString::fromUtf8(c.Text);
    if (c.Utc == nullptr) {
        qint64 size = -1;
        EXPECT_EQ(ParseSizeReply(text, size), c.Ok) << c.Id;
        if (c.Ok) {
            EXPECT_EQ(size, c.Size) << c.Id;
        }
        return;
    }
    QDateTime time;
    EXPECT_EQ(ParseMdtmReply(text, time), c.Ok) << c.Id;
    if (c.Ok) {
        EXPECT_EQ(time, QDateTime::fromString(QString::fromUtf8(c.Utc), Qt::ISODateWithMs)) << c.Id;
        EXPECT_EQ(time.timeSpec(), Qt::UTC) << c.Id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpSizeAndMdtmReply,
    testing::Values(TStampCase{"size", "536870912", true, 536870912, nullptr},
                    TStampCase{"size_spaces", " 0 ", true, 0, nullptr},
                    TStampCase{"size_negative", "-5", false, 0, nullptr},
                    TStampCase{"size_words", "File size is 12", false, 0, nullptr},
                    TStampCase{"size_too_long", "1234567890123456789", false, 0, nullptr},
                    TStampCase{"mdtm", "20261215234501", true, 0, "2026-12-15T23:45:01.000Z"},
                    TStampCase{"mdtm_fraction", "20261215234501.25", true, 0, "2026-12-15T23:45:01.250Z"},
                    TStampCase{"mdtm_bad_month", "20261315234501", false, 0, ""},
                    TStampCase{"mdtm_short", "202612152345", false, 0, ""},
                    TStampCase{"mdtm_trailing_text", "20261215234501 GMT", false, 0, ""}),
    [](const testing::TestParamInfo<TStampCase>& info) { return std::string(info.param.Id); });

// Random texts made of the characters these replies use never crash the parsers, and a port
// they give is never 0.
TEST(FtpResponseParsers, SurviveRandomTexts) {
    quint32 state = 777;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 16;
    };
    const QString alphabet = QStringLiteral("0123456789,()|!\" \"x9");
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = int(next() % 30);
        for (int i = 0; i < length; ++i)
            text.append(alphabet.at(int(next() % alphabet.size())));
        quint16 port = 0;
        if (ParsePasvReply(text, port)) {
            EXPECT_NE(port, 0) << text.toStdString();
        }
        port = 0;
        if (ParseEpsvReply(text, port)) {
            EXPECT_NE(port, 0) << text.toStdString();
        }
        QString directory;
        (void)ParsePwdReply(text, directory); // only that it returns, whatever the text
    }
}

} // namespace
