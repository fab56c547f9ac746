#include <gtest/gtest.h>

#include <limits>

#include "engine/FtpNames.h"
#include "tests/engine/support/EngineTestKit.h"

namespace {
struct TSplitCase {
    const char* Id;
    QString Text;
    QStringList Names;
};

class FtpNamesSplitLines : public ::testing::TestWithParam<TSplitCase> {};
} // namespace

// Name lists end every line with CR LF; only that pair separates names.
TEST_P(FtpNamesSplitLines, SplitsAtCrLfPairsOnly) {
    EXPECT_EQ(TFtpNames::SplitLines(GetParam().Text), GetParam().Names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpNamesSplitLines,
    ::testing::Values(TSplitCase{"LoneCrStaysInside", QStringLiteral("a\rb\r\n"), {QStringLiteral("a\rb")}},
                      TSplitCase{"LoneLfStaysInside",
                                 QStringLiteral("a\nb\r\nc"),
                                 {QStringLiteral("a\nb"), QStringLiteral("c")}},
                      TSplitCase{"EmptyLinesLeftOut",
                                 QStringLiteral("\r\nx\r\n\r\ny\r\n"),
                                 {QStringLiteral("x"), QStringLiteral("y")}},
                      TSplitCase{"CrAtTheEndOfAName", QStringLiteral("x\r\r\n"), {QStringLiteral("x\r")}}),
    [](const ::testing::TestParamInfo<TSplitCase>& info) { return std::string(info.param.Id); });

TEST(FtpNames, KilobytesRoundUpAndSumsSaturate) {
    EXPECT_EQ(TFtpNames::SizeInKB(0), 0);
    EXPECT_EQ(TFtpNames::SizeInKB(-5), 0);
    EXPECT_EQ(TFtpNames::SizeInKB(1), 1);
    EXPECT_EQ(TFtpNames::SizeInKB(1024), 1);
    EXPECT_EQ(TFtpNames::SizeInKB(1025), 2);
    const qint64 max = std::numeric_limits<qint64>::max();
    EXPECT_EQ(TFtpNames::SizeInKB(max), max / 1024 + 1);
    EXPECT_EQ(TFtpNames::AddSizes(5, 7), 12);
    EXPECT_EQ(TFtpNames::AddSizes(max - 1, 7), max);
    EXPECT_EQ(TFtpNames::AddSizes(max, max), max);
}
