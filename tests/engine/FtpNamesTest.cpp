/*
 * Checks the helpers that turn raw FTP name lists and sizes into values a client can use.
 * Splitting runs as a parameterized suite, where each case pairs one raw text with the names
 * expected from it, in order. The exact-name rules are walked through a local table that puts each
 * name to three predicates side by side. Size arithmetic is probed at zero, below zero and at the
 * top of the 64-bit range.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/FtpNames.h"
#include "ftp/FtpListText.h"
#include "tests/engine/support/EngineTestKit.h"

namespace {
struct TSplitCase {
    // Becomes the test name's suffix, so it must be unique in the suite and hold only letters and
    // digits.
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

// A last line without CR LF still yields a name, as "c" shows. In "x\r\r\n" the second CR pairs
// with the LF, so the first stays in the name.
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

// Only "." and ".." exactly stand for the folder itself and its parent; names that merely
// begin or end like them are entries, and become local names like any other.
TEST(FtpNames, SelfAndParentAreTheExactNamesOnly) {
    const struct {
        QString name;
        bool selfOrParent;
        // True only where selfOrParent is too.
        bool parent;
        // Not the inverse of selfOrParent: the empty name, "../a" and a name holding a NUL are
        // false in both.
        bool localName;
    } cases[] = {
        {QString(), false, false, false},
        {QStringLiteral("."), true, false, false},
        {QStringLiteral(".."), true, true, false},
        {QStringLiteral("..."), false, false, true},
        {QStringLiteral(". "), false, false, true},
        {QStringLiteral(" .."), false, false, true},
        {QStringLiteral("..\r"), false, false, true},
        {QStringLiteral(".hidden"), false, false, true},
        {QStringLiteral("a"), false, false, true},
        {QStringLiteral("../a"), false, false, false},
        {QStringLiteral("a") + QChar(0), false, false, false},
    };
    for (const auto& c : cases) {
        const QString shown = TFtpNames::Visible(c.name);
        EXPECT_EQ(FtpListText::IsSelfOrParentName(c.name), c.selfOrParent) << shown.toStdString();
        EXPECT_EQ(FtpListText::IsParentName(c.name), c.parent) << shown.toStdString();
        EXPECT_EQ(TFtpNames::IsSafeLocalName(c.name), c.localName) << shown.toStdString();
    }
}

TEST(FtpNames, KilobytesRoundUpAndSumsSaturate) {
    EXPECT_EQ(TFtpNames::SizeInKB(0), 0);
    EXPECT_EQ(TFtpNames::SizeInKB(-5), 0);
    EXPECT_EQ(TFtpNames::SizeInKB(1), 1);
    EXPECT_EQ(TFtpNames::SizeInKB(1024), 1);
    EXPECT_EQ(TFtpNames::SizeInKB(1025), 2);
    const qint64 max = std::numeric_limits<qint64>::max();
    // max is 2^63 - 1, so max / 1024 drops a remainder of 1023 and the extra 1 rounds up to 2^53.
    // Adding 1023 before dividing would overflow.
    EXPECT_EQ(TFtpNames::SizeInKB(max), max / 1024 + 1);
    EXPECT_EQ(TFtpNames::AddSizes(5, 7), 12);
    EXPECT_EQ(TFtpNames::AddSizes(max - 1, 7), max);
    EXPECT_EQ(TFtpNames::AddSizes(max, max), max);
}
