// The name codec turns wire bytes into text and back without losing a byte.
#include <gtest/gtest.h>

#include "tests/support/QtPrinters.h"

#include "ftp/FtpNameCodec.h"

namespace {

struct TCodecCase {
    const char* Id;
    QByteArray Bytes;
};

class FtpNameCodecRoundTrip : public testing::TestWithParam<TCodecCase> {};

TEST_P(FtpNameCodecRoundTrip, GivesBackTheSameBytes) {
    const QByteArray& bytes = GetParam().Bytes;
    EXPECT_EQ(TFtpNameCodec::Encode(TFtpNameCodec::Decode(bytes), feUtf8), bytes) << GetParam().Id;
    EXPECT_EQ(TFtpNameCodec::Encode(TFtpNameCodec::Decode(bytes), feDefault), bytes) << GetParam().Id;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpNameCodecRoundTrip,
    testing::Values(TCodecCase{"ascii", "report.txt"}, TCodecCase{"utf8", "\xC3\xA4pfel \xE2\x82\xAC.txt"},
                    TCodecCase{"four_byte", "\xF0\x9F\x98\x80.png"}, TCodecCase{"latin1", "caf\xE9.txt"},
                    TCodecCase{"lone_continuation", "a\x80z"}, TCodecCase{"truncated_sequence", "a\xE2\x82"},
                    TCodecCase{"overlong_slash", "\xC0\xAF"}, TCodecCase{"encoded_surrogate", "\xED\xB2\x80"},
                    TCodecCase{"beyond_unicode", "\xF4\x90\x80\x80"},
                    TCodecCase{"all_high_bytes",
                               [] {
                                   QByteArray b;
                                   for (int i = 0x80; i <= 0xFF; ++i)
                                       b.append(char(i));
                                   return b;
                               }()},
                    TCodecCase{"empty", ""}),
    [](const testing::TestParamInfo<TCodecCase>& info) { return std::string(info.param.Id); });

TEST(FtpNameCodec, DecodesValidUtf8AsText) {
    EXPECT_EQ(TFtpNameCodec::Decode("\xC3\xA4\xF0\x9F\x98\x80"),
              QString::fromUtf8("\xC3\xA4\xF0\x9F\x98\x80"));
}

TEST(FtpNameCodec, EscapesEachInvalidByteAsALoneSurrogate) {
    const QString text = TFtpNameCodec::Decode("caf\xE9");
    ASSERT_EQ(text.size(), 4);
    EXPECT_EQ(text.at(3).unicode(), 0xDCE9);
}

TEST(FtpNameCodec, EncodesTextAsUtf8) {
    EXPECT_EQ(TFtpNameCodec::Encode(QString::fromUtf8("\xC3\xA4 \xF0\x9F\x98\x80")),
              QByteArray("\xC3\xA4 \xF0\x9F\x98\x80"));
}

TEST(FtpNameCodec, ReplacesALoneSurrogateThatNoDecodeProduced) {
    const QString text = QString(QChar(char16_t(0xD800))) + QLatin1Char('x');
    EXPECT_EQ(TFtpNameCodec::Encode(text), QByteArray("\xEF\xBF\xBDx"));
}

} // namespace
