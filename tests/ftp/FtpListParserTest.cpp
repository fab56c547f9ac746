// Listing parsers: tables of real listing lines and the entries they must give. A line that
// is not an entry must give nothing rather than a guess.
#include <QDateTime>
#include <QTimeZone>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

#include "ftp/FtpListParser.h"
#include "ftp/FtpNameCodec.h"

namespace {

// What one line must give; Ok false: the line is skipped.
struct TLineCase {
    const char* Id;
    QByteArray Line;
    bool Ok;
    QByteArray Name = {}; // raw bytes of the name
    TFtpListItemType Kind = litFile;
    qint64 Size = -1;           // -1: no size
    const char* Date = nullptr; // ISO form; nullptr: no date (see ExpectedSpec)
    QByteArray Target = {};
};

// "Z" marks UTC, "+01:00" a zone offset; without either the date is the server's local time.
Qt::TimeSpec ExpectedSpec(const char* date) {
    const QByteArray text(date);
    if (text.endsWith('Z'))
        return Qt::UTC;
    const QByteArray time = text.mid(text.indexOf('T'));
    return time.contains('+') || time.contains('-') ? Qt::OffsetFromUTC : Qt::LocalTime;
}

void ExpectItem(const TLineCase& c, bool ok, const TFtpListItem& item) {
    SCOPED_TRACE(c.Id);
    ASSERT_EQ(ok, c.Ok) << c.Line.toStdString();
    if (!ok)
        return;
    EXPECT_EQ(item.FileName, TFtpNameCodec::Decode(c.Name));
    EXPECT_EQ(item.ItemType, c.Kind);
    EXPECT_EQ(item.SizeAvail, c.Size >= 0);
    if (c.Size >= 0) {
        EXPECT_EQ(item.Size, c.Size);
    }
    if (c.Date) {
        EXPECT_EQ(item.ModifiedDate, QDateTime::fromString(QString::fromLatin1(c.Date), Qt::ISODateWithMs));
        EXPECT_EQ(item.ModifiedDate.timeSpec(), ExpectedSpec(c.Date));
    } else {
        EXPECT_FALSE(item.ModifiedDate.isValid());
    }
    EXPECT_EQ(item.LinkTarget, TFtpNameCodec::Decode(c.Target));
}

const QDateTime Now(QDate(2024, 6, 15), QTime(12, 0));

// The row's id stands for the row in test names; the line itself shows when a row fails.
void PrintTo(const TLineCase& c, std::ostream* out) {
    *out << c.Id;
}

// The ctest name of a row: its id with every other character than letters and digits as "_".
std::string CaseName(const ::testing::TestParamInfo<TLineCase>& info) {
    std::string name;
    for (const char c : std::string(info.param.Id))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

} // namespace

// One LIST line, read as the client reads it without knowing the server's system.
class FtpListLine : public ::testing::TestWithParam<TLineCase> {};

TEST_P(FtpListLine, GivesTheEntryOrNothing) {
    const TLineCase& c = GetParam();
    TFtpListItem item;
    const bool ok = TFtpListParser::ParseListLine(c.Line, item, Now);
    ExpectItem(c, ok, item);
}

INSTANTIATE_TEST_SUITE_P(
    Unix, FtpListLine,
    ::testing::ValuesIn(std::vector<TLineCase>{
        {"year", "-rw-r--r--   1 owner    group        1234 Jan  5  2020 report.pdf", true, "report.pdf",
         litFile, 1234, "2020-01-05T00:00:00"},
        {"time this year", "-rw-r--r-- 1 owner group 10 Jun 14 09:30 notes.txt", true, "notes.txt", litFile,
         10, "2024-06-14T09:30:00"},
        {"time last year", "-rw-r--r-- 1 owner group 10 Dec 24 18:00 xmas.txt", true, "xmas.txt", litFile, 10,
         "2023-12-24T18:00:00"},
        {"time tomorrow (server ahead)", "-rw-r--r-- 1 owner group 10 Jun 16 08:00 tz.txt", true, "tz.txt",
         litFile, 10, "2024-06-16T08:00:00"},
        {"directory", "drwxr-xr-x   2 owner group 4096 Mar  3  2021 docs", true, "docs", litDirectory, 4096,
         "2021-03-03T00:00:00"},
        {"name with spaces", "-rw-r--r-- 1 owner group 5 Mar 3 2021 my  file name.txt ", true,
         "my  file name.txt ", litFile, 5, "2021-03-03T00:00:00"},
        {"name with leading space", "-rw-r--r-- 1 owner group 5 Mar 3 12:00  leading", true, " leading",
         litFile, 5, "2024-03-03T12:00:00"},
        {"symbolic link", "lrwxrwxrwx 1 owner group 11 Mar 3 2021 current -> releases/v2", true, "current",
         litSymbolicLink, 11, "2021-03-03T00:00:00", "releases/v2"},
        {"symbolic link to a directory", "lrwxrwxrwx 1 owner group 9 Mar 3 2021 www -> /var/www/", true,
         "www", litSymbolicLinkDir, 9, "2021-03-03T00:00:00", "/var/www/"},
        {"link without target", "lrwxrwxrwx 1 owner group 11 Mar 3 2021 dangling", true, "dangling",
         litSymbolicLink, 11, "2021-03-03T00:00:00"},
        {"arrow in a file name", "-rw-r--r-- 1 o g 3 Mar 3 2021 a -> b", true, "a -> b", litFile, 3,
         "2021-03-03T00:00:00"},
        {"character device", "crw-rw-rw- 1 root root 1,   3 Jan 1 2020 null", true, "null", litOther, -1,
         "2020-01-01T00:00:00"},
        {"block device, compact", "brw-rw---- 1 root disk 8,0 Jan 1 2020 sda", true, "sda", litOther, -1,
         "2020-01-01T00:00:00"},
        {"pipe", "prw-r--r-- 1 o g 0 Jan 1 2020 fifo", true, "fifo", litOther, 0, "2020-01-01T00:00:00"},
        {"socket", "srwxrwxrwx 1 o g 0 Jan 1 2020 sock", true, "sock", litOther, 0, "2020-01-01T00:00:00"},
        {"no group", "-rw-r--r-- 1 owner 42 Jan 1 2020 solo.txt", true, "solo.txt", litFile, 42,
         "2020-01-01T00:00:00"},
        {"numeric owner and group", "-rw-r--r-- 1 1000 1000 42 Jan 1 2020 n.txt", true, "n.txt", litFile, 42,
         "2020-01-01T00:00:00"},
        {"numeric owner, no group", "-rw-r--r-- 1 1000 42 Jan 1 2020 n.txt", true, "n.txt", litFile, 42,
         "2020-01-01T00:00:00"},
        {"no link count", "-rw-r--r-- owner group 42 Jan 1 2020 x", true, "x", litFile, 42,
         "2020-01-01T00:00:00"},
        {"ACL marker", "-rw-r--r--+ 1 owner group 7 Jan 1 2020 acl.txt", true, "acl.txt", litFile, 7,
         "2020-01-01T00:00:00"},
        {"owner named like a month", "-rw-r--r-- 1 may staff 7 Jan 1 2020 m.txt", true, "m.txt", litFile, 7,
         "2020-01-01T00:00:00"},
        {"lower-case month", "-rw-r--r-- 1 o g 7 jan 1 2020 m.txt", true, "m.txt", litFile, 7,
         "2020-01-01T00:00:00"},
        {"UTF-8 name",
         "-rw-r--r-- 1 o g 7 Jan 1 2020 Gr\xc3\xbc\xc3\x9f"
         "e.txt",
         true,
         "Gr\xc3\xbc\xc3\x9f"
         "e.txt",
         litFile, 7, "2020-01-01T00:00:00"},
        {"name not UTF-8", "-rw-r--r-- 1 o g 7 Jan 1 2020 caf\xe9.txt", true, "caf\xe9.txt", litFile, 7,
         "2020-01-01T00:00:00"},
        {"size above 4 GiB", "-rw-r--r-- 1 o g 5000000000 Jan 1 2020 big.iso", true, "big.iso", litFile,
         5000000000LL, "2020-01-01T00:00:00"},
        {"tab separated", "-rw-r--r--\t1\to\tg\t7\tJan\t1\t2020\ttab.txt", true, "tab.txt", litFile, 7,
         "2020-01-01T00:00:00"},
        {"CR LF ending", "-rw-r--r-- 1 o g 7 Jan 1 2020 crlf.txt\r\n", true, "crlf.txt", litFile, 7,
         "2020-01-01T00:00:00"},
        {"dot entry", "drwxr-xr-x 2 o g 4096 Jan 1 2020 .", true, ".", litDirectory, 4096,
         "2020-01-01T00:00:00"},
        // Not entries.
        {"total", "total 12", false},
        {"empty", "", false},
        {"blanks", "   \r\n", false},
        {"prose", "this is not a listing line", false},
        {"cut after the day", "-rw-r--r-- 1 owner group 42 Jan 1", false},
        {"no name", "-rw-r--r-- 1 owner group 42 Jan 1 2020", false},
        {"no name, one blank", "-rw-r--r-- 1 owner group 42 Jan 1 2020 ", false},
        {"unknown month", "-rw-r--r-- 1 o g 42 Foo 1 2020 x", false},
        {"day 32", "-rw-r--r-- 1 o g 42 Jan 32 2020 x", false},
        {"30 February", "-rw-r--r-- 1 o g 42 Feb 30 2020 x", false},
        {"hour 25", "-rw-r--r-- 1 o g 42 Jan 1 25:00 x", false},
        {"size not a number", "-rw-r--r-- 1 o g big Jan 1 2020 x", false},
        {"size overflows", "-rw-r--r-- 1 o g 99999999999999999999 Jan 1 2020 x", false},
        {"permissions too long", "-rw-r--r-x-- 1 o g 1 Jan 1 2020 x", false},
        {"unknown type letter", "?rw-r--r-- 1 o g 1 Jan 1 2020 x", false},
        {"no size before the date", "-rw-r--r-- Jan 1 2020 x", false},
        {"device without minor", "crw-rw-rw- 1 root root 1, Jan 1 2020 null", false},
        // ISO dates (GNU ls --time-style long-iso, full-iso, iso).
        {"iso date and time", "-rw-r--r--  1 anna staff  8192 2024-03-09 14:05 notes.txt", true, "notes.txt",
         litFile, 8192, "2024-03-09T14:05:00"},
        {"iso with seconds", "-rw-r--r-- 1 anna staff 8192 2024-03-09 14:05:33 notes.txt", true, "notes.txt",
         litFile, 8192, "2024-03-09T14:05:33"},
        {"iso full time with zone",
         "-rw-r--r-- 1 anna staff 8192 2024-03-09 14:05:33.123456789 +0100 notes.txt", true, "notes.txt",
         litFile, 8192, "2024-03-09T14:05:33.123+01:00"},
        {"iso negative zone", "-rw-r--r-- 1 anna staff 1 2024-03-09 23:30:00.5 -0530 w.txt", true, "w.txt",
         litFile, 1, "2024-03-09T23:30:00.500-05:30"},
        {"iso date only", "-rw-r--r-- 1 anna staff 8192 2023-03-09 notes.txt", true, "notes.txt", litFile,
         8192, "2023-03-09T00:00:00"},
        {"iso recent without year", "-rw-r--r-- 1 anna staff 8192 03-09 14:05 notes.txt", true, "notes.txt",
         litFile, 8192, "2024-03-09T14:05:00"},
        {"iso impossible date", "-rw-r--r-- 1 anna staff 8192 2024-02-30 14:05 x", false},
        // Month names of other languages, day first with or without a dot.
        {"German day dot", "-rw-r--r-- 1 anna staff 8192  9. M\xc3\xa4r 14:05 notes.txt", true, "notes.txt",
         litFile, 8192, "2024-03-09T14:05:00"},
        {"German full month and year", "-rw-r--r-- 1 anna staff 8192  9. M\xc3\xa4rz 2023 notes.txt", true,
         "notes.txt", litFile, 8192, "2023-03-09T00:00:00"},
        {"German month first", "-rw-r--r-- 1 anna staff 8192 Okt 12  2023 notes.txt", true, "notes.txt",
         litFile, 8192, "2023-10-12T00:00:00"},
        {"German in Latin-1", "-rw-r--r-- 1 anna staff 8192  9. M\xe4r 14:05 notes.txt", true, "notes.txt",
         litFile, 8192, "2024-03-09T14:05:00"},
        {"French", "-rw-r--r-- 1 anna staff 8192  9 mars 14:05 notes.txt", true, "notes.txt", litFile, 8192,
         "2024-03-09T14:05:00"},
        {"French abbreviation with dot", "-rw-r--r-- 1 anna staff 8192 28 f\xc3\xa9vr. 2023 notes.txt", true,
         "notes.txt", litFile, 8192, "2023-02-28T00:00:00"},
        {"French August", "-rw-r--r-- 1 anna staff 8192  1 ao\xc3\xbbt 2023 notes.txt", true, "notes.txt",
         litFile, 8192, "2023-08-01T00:00:00"},
        {"Spanish", "-rw-r--r-- 1 anna staff 8192  9 abr 2023 notes.txt", true, "notes.txt", litFile, 8192,
         "2023-04-09T00:00:00"},
        {"Spanish December", "-rw-r--r-- 1 anna staff 8192 24 dic 18:00 notes.txt", true, "notes.txt",
         litFile, 8192, "2023-12-24T18:00:00"},
        {"Italian", "-rw-r--r-- 1 anna staff 8192  9 mag 2023 notes.txt", true, "notes.txt", litFile, 8192,
         "2023-05-09T00:00:00"},
        {"Portuguese", "-rw-r--r-- 1 anna staff 8192  9 out 2023 notes.txt", true, "notes.txt", litFile, 8192,
         "2023-10-09T00:00:00"},
        {"Dutch", "-rw-r--r-- 1 anna staff 8192  9 mrt 2023 notes.txt", true, "notes.txt", litFile, 8192,
         "2023-03-09T00:00:00"},
        {"Swedish", "-rw-r--r-- 1 anna staff 8192  9 maj 14:05 notes.txt", true, "notes.txt", litFile, 8192,
         "2024-05-09T14:05:00"},
        {"Danish full month", "-rw-r--r-- 1 anna staff 8192  9 januar 2023 notes.txt", true, "notes.txt",
         litFile, 8192, "2023-01-09T00:00:00"},
        {"Norwegian", "-rw-r--r-- 1 anna staff 8192  9. des. 2022 notes.txt", true, "notes.txt", litFile,
         8192, "2022-12-09T00:00:00"},
        {"Finnish", "-rw-r--r-- 1 anna staff 8192  9 kes\xc3\xa4 14:05 notes.txt", true, "notes.txt", litFile,
         8192, "2024-06-09T14:05:00"},
        {"Polish", "-rw-r--r-- 1 anna staff 8192  9 pa\xc5\xba 2023 notes.txt", true, "notes.txt", litFile,
         8192, "2023-10-09T00:00:00"},
        {"Czech", "-rw-r--r-- 1 anna staff 8192  9 b\xc5\x99\x65 2023 notes.txt", true, "notes.txt", litFile,
         8192, "2023-03-09T00:00:00"},
        {"Czech June as the C library writes it",
         "-rw-r--r-- 1 anna staff 8192 \xc4\x8d\x65n  9 14:05 notes.txt", true, "notes.txt", litFile, 8192,
         "2024-06-09T14:05:00"},
        {"Czech July as Qt writes it", "-rw-r--r-- 1 anna staff 8192 \xc4\x8dvc  9  2023 notes.txt", true,
         "notes.txt", litFile, 8192, "2023-07-09T00:00:00"},
        {"Hungarian", "-rw-r--r-- 1 anna staff 8192 szept  9 14:05 notes.txt", true, "notes.txt", litFile,
         8192, "2023-09-09T14:05:00"},
        {"Russian abbreviation", "-rw-r--r-- 1 anna staff 8192  9 \xd1\x84\xd0\xb5\xd0\xb2 2023 notes.txt",
         true, "notes.txt", litFile, 8192, "2023-02-09T00:00:00"},
        {"Russian genitive", "-rw-r--r-- 1 anna staff 8192  9 \xd0\xbc\xd0\xb0\xd1\x8f 2023 notes.txt", true,
         "notes.txt", litFile, 8192, "2023-05-09T00:00:00"},
        {"ambiguous abbreviation", "-rw-r--r-- 1 anna staff 8192  9 ma 2023 notes.txt", false},
        // Chinese, Japanese and Korean dates.
        {"CJK month day time", "-rw-r--r-- 1 anna staff 8192 3\xe6\x9c\x88  9\xe6\x97\xa5 14:05 notes.txt",
         true, "notes.txt", litFile, 8192, "2024-03-09T14:05:00"},
        {"CJK month day year", "-rw-r--r-- 1 anna staff 8192 3\xe6\x9c\x88 9 2023 notes.txt", true,
         "notes.txt", litFile, 8192, "2023-03-09T00:00:00"},
        {"CJK full date",
         "-rw-r--r-- 1 anna staff 8192 2023\xe5\xb9\xb4\x33\xe6\x9c\x88\x39\xe6\x97\xa5 notes.txt", true,
         "notes.txt", litFile, 8192, "2023-03-09T00:00:00"},
        {"Korean month day time", "-rw-r--r-- 1 anna staff 8192 3\xec\x9b\x94  9\xec\x9d\xbc 14:05 notes.txt",
         true, "notes.txt", litFile, 8192, "2024-03-09T14:05:00"},
        {"Korean split full date and time",
         "-rw-r--r-- 1 anna staff 8192 2023\xeb\x85\x84 3\xec\x9b\x94 9\xec\x9d\xbc 14:05 notes.txt", true,
         "notes.txt", litFile, 8192, "2023-03-09T14:05:00"},
        {"CJK month 13", "-rw-r--r-- 1 anna staff 8192 13\xe6\x9c\x88  9\xe6\x97\xa5 14:05 x", false},
        // English day before month, time and year together.
        {"day before month", "-rw-r--r-- 1 anna staff 8192 09 Mar 2023 notes.txt", true, "notes.txt", litFile,
         8192, "2023-03-09T00:00:00"},
        {"day month seconds year", "-rw-r--r-- 1 anna staff 8192 9 Mar 14:05:33 2023 notes.txt", true,
         "notes.txt", litFile, 8192, "2023-03-09T14:05:33"},
        // After a clock without seconds, a year starts the name.
        {"name starting with a year", "drwxr-xr-x 4 anna staff 4096 29 Jul 02:27 2014 Invoices", true,
         "2014 Invoices", litDirectory, 4096, "2023-07-29T02:27:00"},
        {"month first, name starting with a year", "-rw-r--r-- 1 anna staff 8192 Mar  9 14:05 2023 notes.txt",
         true, "2023 notes.txt", litFile, 8192, "2024-03-09T14:05:00"},
        {"month day comma year time", "-rw-r--r-- 1 anna staff 8192 Mar 09, 2023 14:05 notes.txt", true,
         "notes.txt", litFile, 8192, "2023-03-09T14:05:00"},
        {"month day year time", "-rw-r--r-- 1 anna staff 8192 Mar  9  2023 14:05 notes.txt", true,
         "notes.txt", litFile, 8192, "2023-03-09T14:05:00"},
        {"month day comma year", "-rw-r--r-- 1 anna staff 8192 Mar 09, 2023 notes.txt", true, "notes.txt",
         litFile, 8192, "2023-03-09T00:00:00"},
        {"month day seconds year", "-rw-r--r-- 1 anna staff 8192 Mar  9 14:05:33 2023 notes.txt", true,
         "notes.txt", litFile, 8192, "2023-03-09T14:05:33"},
        {"year-like name after a time", "-rw-r--r-- 1 anna staff 8192 Mar  9 14:05 2023", true, "2023",
         litFile, 8192, "2024-03-09T14:05:00"},
        // 24:00 is the next day at 00:00.
        {"24:00", "-rw-r--r-- 1 anna staff 8192 2024-03-09 24:00 notes.txt", true, "notes.txt", litFile, 8192,
         "2024-03-10T00:00:00"},
        {"24:00 on New Year's Eve", "-rw-r--r-- 1 anna staff 8192 Dec 31 24:00:00 2022 notes.txt", true,
         "notes.txt", litFile, 8192, "2023-01-01T00:00:00"},
        {"24:01", "-rw-r--r-- 1 anna staff 8192 Mar  9 24:01 x", false},
        // Link count glued to the mode.
        {"link count glued", "-rw-r--r--1 anna staff 8192 Mar  9 14:05 notes.txt", true, "notes.txt", litFile,
         8192, "2024-03-09T14:05:00"},
        {"large link count glued", "drwxr-xr-x123 anna staff 4096 Mar  9 2023 Reports", true, "Reports",
         litDirectory, 4096, "2023-03-09T00:00:00"},
        {"glued count with ACL marker", "-rw-r--r--+2 anna staff 5 Mar  9 2023 acl.txt", true, "acl.txt",
         litFile, 5, "2023-03-09T00:00:00"},
        // Sizes with units are rounded, and a group glued to the size hides where the size
        // begins: the entry, without a size.
        {"size with a unit", "-rw-r--r-- 1 anna staff 12.5k Mar  9 14:05 notes.txt", true, "notes.txt",
         litFile, -1, "2024-03-09T14:05:00"},
        {"size in megabytes", "drwxr-xr-x 2 anna staff 3M Mar  9  2023 Reports", true, "Reports",
         litDirectory, -1, "2023-03-09T00:00:00"},
        {"size in bytes with a unit", "-rw-r--r-- 1 anna staff 102B Mar  9  2023 notes.txt", true,
         "notes.txt", litFile, 102, "2023-03-09T00:00:00"},
        {"group glued to the size", "-rw-r--r-- 1 anna longgroup123456 Mar  9  2023 notes.txt", true,
         "notes.txt", litFile, -1, "2023-03-09T00:00:00"},
        {"unknown unit", "-rw-r--r-- 1 anna staff 12.5q Mar  9 14:05 notes.txt", false},
        // Inode number and block count before the mode (ls -i, ls -s).
        {"inode and blocks before the mode",
         "  1234567    16 -rw-r--r-- 1 anna staff 8192 Mar  9  2023 notes.txt", true, "notes.txt", litFile,
         8192, "2023-03-09T00:00:00"},
        // The month as a number.
        {"month number, time", "-rw-r--r-- 1 anna staff 8192 4 12 07:45 notes.txt", true, "notes.txt",
         litFile, 8192, "2024-04-12T07:45:00"},
        {"month number, year", "-rw-r--r-- 1 anna staff 8192 11  3  1999 notes.txt", true, "notes.txt",
         litFile, 8192, "1999-11-03T00:00:00"},
        {"month-day field, year", "-rw-r--r-- 1 anna staff 8192 11-03  1999 notes.txt", true, "notes.txt",
         litFile, 8192, "1999-11-03T00:00:00"},
        {"month number 13", "-rw-r--r-- 1 anna staff 8192 13 12 07:45 notes.txt", false},
        // Whole dates in one field.
        {"year/month/day, time", "-rw-r--r-- 1 anna staff 8192 2001/05/17 09:30 notes.txt", true, "notes.txt",
         litFile, 8192, "2001-05-17T09:30:00"},
        {"day-month-year, time", "-rw-r--r-- 1 anna staff 8192 17-05-2001 09:30 notes.txt", true, "notes.txt",
         litFile, 8192, "2001-05-17T09:30:00"},
        {"year.month.day", "-rw-r--r-- 1 anna staff 8192 2001.05.17 notes.txt", true, "notes.txt", litFile,
         8192, "2001-05-17T00:00:00"},
        {"day.month.year", "-rw-r--r-- 1 anna staff 8192 05.06.2001 notes.txt", true, "notes.txt", litFile,
         8192, "2001-06-05T00:00:00"},
        {"month/day/year", "-rw-r--r-- 1 anna staff 8192 05/17/2001 notes.txt", true, "notes.txt", litFile,
         8192, "2001-05-17T00:00:00"},
        {"day and month either way round", "-rw-r--r-- 1 anna staff 8192 05-06-2001 09:30 notes.txt", true,
         "notes.txt", litFile, 8192},
        {"day, month name, two-digit year", "-rw-r--r-- 1 anna staff 8192 17-may-01 notes.txt", true,
         "notes.txt", litFile, 8192, "2001-05-17T00:00:00"},
        {"day, month name, year, time", "-rw-r--r-- 1 anna staff 8192 17-May-2001 09:30 notes.txt", true,
         "notes.txt", litFile, 8192, "2001-05-17T09:30:00"},
        {"impossible numeric date", "-rw-r--r-- 1 anna staff 8192 2001/02/30 notes.txt", false},
        {"both numbers above 12", "-rw-r--r-- 1 anna staff 8192 17-25-2001 notes.txt", false},
        // German with a comma after the month.
        {"German month and comma", "-rw-r--r-- 1 anna staff 8192 17. Mai, 09:30 notes.txt", true, "notes.txt",
         litFile, 8192, "2024-05-17T09:30:00"},
        {"German abbreviation, dot and comma", "-rw-r--r-- 1 anna staff 8192  3. Feb., 09:30 notes.txt", true,
         "notes.txt", litFile, 8192, "2024-02-03T09:30:00"},
        // CJK dates in legacy encodings; the name keeps its bytes.
        {"Shift-JIS month day time",
         "-rw-r--r-- 1 anna staff 8192 3\x8c\x8e  9\x93\xfa 14:05 \x83\x81\x83\x82.txt", true,
         "\x83\x81\x83\x82.txt", litFile, 8192, "2024-03-09T14:05:00"},
        {"EUC-JP full date", "-rw-r--r-- 1 anna staff 8192 2023\xc7\xaf\x33\xb7\xee\x39\xc6\xfc notes.txt",
         true, "notes.txt", litFile, 8192, "2023-03-09T00:00:00"},
        {"GBK month day year", "-rw-r--r-- 1 anna staff 8192 3\xd4\xc2 9 2023 notes.txt", true, "notes.txt",
         litFile, 8192, "2023-03-09T00:00:00"},
        {"EUC-KR month day time", "-rw-r--r-- 1 anna staff 8192 3\xbf\xf9  9\xc0\xcf 14:05 notes.txt", true,
         "notes.txt", litFile, 8192, "2024-03-09T14:05:00"},
        {"Big5 split full date and time",
         "-rw-r--r-- 1 anna staff 8192 2023\xa6~ 3\xa4\xeb 9\xa4\xe9 14:05 notes.txt", true, "notes.txt",
         litFile, 8192, "2023-03-09T14:05:00"},
        {"year mark where the month belongs", "-rw-r--r-- 1 anna staff 8192 3\xc4\xea  9\xc8\xd5 14:05 x",
         false},
        // No date at all.
        {"no date", "drwxr-xr-x 2 anna staff 4096 Reports", true, "Reports", litDirectory, 4096},
        {"no date, name with spaces", "-rw-r--r-- 1 anna staff 8192 my notes.txt", true, "my notes.txt",
         litFile, 8192},
        {"no date, no group", "-rw-r--r-- 1 anna 8192 notes.txt", true, "notes.txt", litFile, 8192},
        {"no date, link", "lrwxrwxrwx 1 anna staff 11 current -> releases/v2", true, "current",
         litSymbolicLink, 11, nullptr, "releases/v2"},
        {"no date, name like a date", "-rw-r--r-- 1 anna staff 8192 2023 notes.txt", false},
        {"unknown date form", "-rw-r--r-- 1 anna staff 8192 Mayis 17 09:30 notes.txt", false},
        {"unknown date form, no group", "-rw-r--r-- 1 anna 8192 Mayis 17 09:30 notes.txt", false},
        // Numeric mode: octal mode with the file type, owner, group, size, seconds since 1970.
        {"numeric mode, file", "100644 500 101 2345 1021234567 notes.txt", true, "notes.txt", litFile, 2345,
         "2002-05-12T20:16:07Z"},
        {"numeric mode, folder", "0040755 500 101 4096 1021234567 Reports", true, "Reports", litDirectory,
         4096, "2002-05-12T20:16:07Z"},
        {"numeric mode, link", "0120777 500 101 11 1021234567 current -> releases/v2", true, "current",
         litSymbolicLink, 11, "2002-05-12T20:16:07Z", "releases/v2"},
        {"numeric mode without file type", "000644 500 101 2345 1021234567 notes.txt", false},
        {"numeric mode, time not a number", "100644 500 101 2345 10212x4567 notes.txt", false},
        {"numeric mode, not octal", "100684 500 101 2345 1021234567 notes.txt", false},
        {"mode glued to a word", "-rw-r--r--x 1 anna staff 5 Mar 9 2023 x", false},
    }),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    NetWare, FtpListLine,
    ::testing::ValuesIn(std::vector<TLineCase>{
        {"NetWare folder", "d [RWCEAFMS] anna                      512 Mar 09 14:05 Reports", true, "Reports",
         litDirectory, 512, "2024-03-09T14:05:00"},
        {"NetWare file", "- [RWCEAFMS] anna                     8192 Mar 09  2023 notes.txt", true,
         "notes.txt", litFile, 8192, "2023-03-09T00:00:00"},
        {"NetWare partial rights", "- [R----F--] supervisor 1024 Jan 16 18:53 login file", true, "login file",
         litFile, 1024, "2024-01-16T18:53:00"},
        {"NetWare padded name", "d [R----F--] supervisor            512       Jan 16 18:53    login", true,
         "login", litDirectory, 512, "2024-01-16T18:53:00"},
        {"NetWare padded name with spaces",
         "- [RWCEAFMS] anna        214059       Oct 20 15:27    read me.exe", true, "read me.exe", litFile,
         214059, "2023-10-20T15:27:00"},
        {"NetWare unknown kind", "x [RWCEAFMS] anna 512 Mar 09 14:05 Reports", false},
        {"NetWare rights not in brackets", "d RWCEAFMS anna 512 Mar 09 14:05 Reports", false},
    }),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Dos, FtpListLine,
    ::testing::ValuesIn(std::vector<TLineCase>{
        {"directory, 2-digit year", "01-02-24  03:04PM       <DIR>          Program Files", true,
         "Program Files", litDirectory, -1, "2024-01-02T15:04:00"},
        {"file, 4-digit year", "12-31-1999  11:59PM            123456 old.zip", true, "old.zip", litFile,
         123456, "1999-12-31T23:59:00"},
        {"just after midnight", "06-15-24  12:05AM                 5 midnight.txt", true, "midnight.txt",
         litFile, 5, "2024-06-15T00:05:00"},
        {"noon", "06-15-24  12:05PM                 5 noon.txt", true, "noon.txt", litFile, 5,
         "2024-06-15T12:05:00"},
        {"24-hour clock", "06-15-24  15:04       <DIR>          logs", true, "logs", litDirectory, -1,
         "2024-06-15T15:04:00"},
        {"year 99", "01-01-99  01:00AM                 1 y2k.txt", true, "y2k.txt", litFile, 1,
         "1999-01-01T01:00:00"},
        {"grouped size", "01-01-24  01:00AM             1,234 grouped.txt", true, "grouped.txt", litFile,
         1234, "2024-01-01T01:00:00"},
        {"name with spaces", "01-01-24  01:00AM                 1 a  b c.txt", true, "a  b c.txt", litFile, 1,
         "2024-01-01T01:00:00"},
        {"lower-case dir", "01-01-24  01:00AM       <dir>          low", true, "low", litDirectory, -1,
         "2024-01-01T01:00:00"},
        // The half of the day in its own field, or as one letter.
        {"AM/PM in its own field", "04/14/2000  03:47 PM    <DIR>          Program Files", true,
         "Program Files", litDirectory, -1, "2000-04-14T15:47:00"},
        {"AM in its own field, file", "04/14/2000  12:05 AM        1,234 notes.txt", true, "notes.txt",
         litFile, 1234, "2000-04-14T00:05:00"},
        {"one-letter half of the day", "04-14-00  03:47p                589 notes.txt", true, "notes.txt",
         litFile, 589, "2000-04-14T15:47:00"},
        {"13 PM in its own field", "04/14/2000  13:47 PM    <DIR>          x", false},
        {"AM/PM twice", "04/14/2000  03:47PM PM    <DIR>          x", false},
        {"AM/PM, no name", "04/14/2000  03:47 PM    <DIR>", false},
        // Not entries.
        {"month 13", "13-45-24  03:04PM       <DIR>          x", false},
        {"13 PM", "01-02-24  13:04PM       <DIR>          x", false},
        {"no name", "01-02-24  03:04PM       <DIR>", false},
        {"3-digit year", "01-02-024  03:04PM       <DIR>          x", false},
        {"size not a number", "01-02-24  03:04PM       lots          x", false},
        {"ISO date, folder", "2024-03-09  14:05       <DIR>          Reports", true, "Reports", litDirectory,
         -1, "2024-03-09T14:05:00"},
        {"ISO date, file", "2024-03-09  14:05              8192 notes.txt", true, "notes.txt", litFile, 8192,
         "2024-03-09T14:05:00"},
        {"year/month/day", "2024/03/09  14:05              8192 notes.txt", true, "notes.txt", litFile, 8192,
         "2024-03-09T14:05:00"},
        {"mixed separators", "2024/03-09  14:05              8192 notes.txt", false},
        {"dotted date, folder", "09.03.2024  14:05    <DIR>          Reports", true, "Reports", litDirectory,
         -1, "2024-03-09T14:05:00"},
        {"dotted date, dotted grouping", "09.03.2024  14:05         1.048.576 big.bin", true, "big.bin",
         litFile, 1048576, "2024-03-09T14:05:00"},
        {"dotted two-digit year", "09.03.24  14:05  8192 notes.txt", true, "notes.txt", litFile, 8192,
         "2024-03-09T14:05:00"},
        {"dotted impossible date", "31.02.2024  14:05    <DIR>          x", false},
        {"broken grouping", "01-01-24  01:00AM             1,2,3 x", false},
        {"one-digit group", "01-01-24  01:00AM             12,3 x", false},
        // Windows SSH/FTP servers: size, English date with a comma, name.
        {"size and month name date", "206876  Apr 04, 2000 21:06 notes.txt", true, "notes.txt", litFile,
         206876, "2000-04-04T21:06:00"},
        {"folder with a slash", "     0  Apr 04, 2000 21:06 Reports/", true, "Reports", litDirectory, -1,
         "2000-04-04T21:06:00"},
        {"folder without a size", "Apr 04, 2000 21:06 my reports/", true, "my reports", litDirectory, -1,
         "2000-04-04T21:06:00"},
        {"file without a size", "Apr 04, 2000 21:06 notes.txt", false},
        {"slash alone", "0  Apr 04, 2000 21:06 /", false},
        {"month name date, no comma", "206876  Apr 04 2000 21:06 notes.txt", false},
    }),
    CaseName);

INSTANTIATE_TEST_SUITE_P(Os2, FtpListLine,
                         ::testing::ValuesIn(std::vector<TLineCase>{
                             {"OS/2 file", "        8192    A          03-09-23   14:05  notes.txt", true,
                              "notes.txt", litFile, 8192, "2023-03-09T14:05:00"},
                             {"OS/2 folder", "           0           DIR   03-09-23   14:05  REPORTS", true,
                              "REPORTS", litDirectory, -1, "2023-03-09T14:05:00"},
                             {"OS/2 no attributes, spaces in name", "  345  03-09-23  09:00  read me.txt",
                              true, "read me.txt", litFile, 345, "2023-03-09T09:00:00"},
                             {"OS/2 several attributes", "  345  AHRS  03-09-23  09:00  sys.ini", true,
                              "sys.ini", litFile, 345, "2023-03-09T09:00:00"},
                             {"OS/2 unknown attribute", "  345  X  03-09-23  09:00  x", false},
                             {"OS/2 ISO date", "  345  A  2023-03-09  09:00  x", false},
                             {"OS/2 year after 1999", "     36611      A    05-17-101   10:57  notes.txt",
                              true, "notes.txt", litFile, 36611, "2001-05-17T10:57:00"},
                             {"OS/2 folder in 2024", "         0           DIR   01-02-124   09:00  REPORTS",
                              true, "REPORTS", litDirectory, -1, "2024-01-02T09:00:00"},
                             {"OS/2 four-digit year", "  345  A  05-17-2001  09:00  x", false},
                         }),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(NameFirst, FtpListLine,
                         ::testing::ValuesIn(std::vector<TLineCase>{
                             // The weekday tells which order the date's numbers are in.
                             {"router, month first", "config.cfg  1014196  06/03/04  Thur.   10:20:03", true,
                              "config.cfg", litFile, 1014196, "2004-06-03T10:20:03"},
                             {"router, day first", "boot log.txt      512  25/12/23  Mon     08:00:00", true,
                              "boot log.txt", litFile, 512, "2023-12-25T08:00:00"},
                             {"router folder", "logs  <DIR>  06/03/04  Thu  10:20:03", true, "logs",
                              litDirectory, -1, "2004-06-03T10:20:03"},
                             {"router weekday fits no reading",
                              "config.cfg  1014196  06/03/04  Sun  10:20:03", true, "config.cfg", litFile,
                              1014196},
                             {"router no weekday", "config.cfg  1014196  06/03/04  Foo  10:20:03", false},
                             {"router size not a number", "config.cfg  big  06/03/04  Thu  10:20:03", false},
                             {"router no name", "1014196  06/03/04  Thu  10:20:03", false},
                         }),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(Eplf, FtpListLine,
                         ::testing::ValuesIn(std::vector<TLineCase>{
                             {"EPLF file", "+m1678370733,r,s8192,\tnotes.txt", true, "notes.txt", litFile,
                              8192, "2023-03-09T14:05:33Z"},
                             {"EPLF folder", "+i8675.309,m1678370733,/,\tReports", true, "Reports",
                              litDirectory, -1, "2023-03-09T14:05:33Z"},
                             {"EPLF name with spaces, unused facts", "+up644,r,s0,i1.2,\tmy notes.txt", true,
                              "my notes.txt", litFile, 0},
                             {"EPLF without a trailing comma", "+r,s12\tshort", true, "short", litFile, 12},
                             {"EPLF neither file nor folder", "+m1678370733,\tsocket", true, "socket",
                              litOther, -1, "2023-03-09T14:05:33Z"},
                             {"EPLF bad size", "+r,s1x,\tbad", false},
                             {"EPLF no tab", "+r,s5, name", false},
                             {"EPLF no name", "+r,s5,\t", false},
                             {"EPLF time too large", "+r,m99999999999999,\tfar", false},
                             {"EPLF no facts", "+,,\tbare", false},
                         }),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(
    Vms, FtpListLine,
    ::testing::ValuesIn(std::vector<TLineCase>{
        {"VMS file", "NOTES.TXT;3            12/16       9-MAR-2023 14:05:33  [STAFF,ANNA]   (RWED,RWED,RE,)",
         true, "NOTES.TXT;3", litFile, 12 * 512, "2023-03-09T14:05:33"},
        {"VMS folder",
         "REPORTS.DIR;1           1/3        9-MAR-2023 14:05:33  [STAFF,ANNA]   (RWED,RWED,RE,E)", true,
         "REPORTS", litDirectory, -1, "2023-03-09T14:05:33"},
        {"VMS minutes, one-part owner", "LOGIN.COM;12  2  1-JAN-2024 08:00  [ANNA]  (RWED,RWED,,)", true,
         "LOGIN.COM;12", litFile, 2 * 512, "2024-01-01T08:00:00"},
        {"VMS hundredths, no owner or protection", "DATA.BIN;1  40  15-FEB-2024 23:59:59.99", true,
         "DATA.BIN;1", litFile, 40 * 512, "2024-02-15T23:59:59.990"},
        {"VMS one block", "README.TXT;1  1  9-MAR-2023 14:05", true, "README.TXT;1", litFile, 512,
         "2023-03-09T14:05:00"},
        {"VMS size with a unit", "NOTES.TXT;3  2KB  9-MAR-2023 14:05:33  [ANNA]  (RWED,RWED,RE,)", true,
         "NOTES.TXT;3", litFile, -1, "2023-03-09T14:05:33"},
        {"VMS used and allocated with units", "NOTES.TXT;3  1.50KB/2KB  9-MAR-2023 14:05:33", true,
         "NOTES.TXT;3", litFile, -1, "2023-03-09T14:05:33"},
        {"VMS without a time", "NOTES.TXT;3  12  9-MAR-2023  [STAFF,ANNA]  (RWED,RWED,RE,)", true,
         "NOTES.TXT;3", litFile, 12 * 512, "2023-03-09T00:00:00"},
        {"VMS directory prefix", "[ANNA.SUB]NOTES.TXT;3  12  9-MAR-2023 14:05", true, "NOTES.TXT;3", litFile,
         12 * 512, "2023-03-09T14:05:00"},
        {"VMS device and directory prefix", "DISK$USER:[ANNA]REPORTS.DIR;1  1/3  9-MAR-2023 14:05", true,
         "REPORTS", litDirectory, -1, "2023-03-09T14:05:00"},
        {"VMS entry it may not show",
         "SECRET.TXT;2  %RMS-E-PRV, insufficient privilege or file protection violation", true,
         "SECRET.TXT;2", litFile},
        {"VMS version 0", "NOTES.TXT;0  12  9-MAR-2023 14:05", false},
        {"VMS unbalanced prefix", "ANNA]NOTES.TXT;3  12  9-MAR-2023 14:05", false},
        {"VMS unknown unit", "NOTES.TXT;3  2QB  9-MAR-2023 14:05", false},
        {"VMS directory title", "Directory DISK$USER:[ANNA]", false},
        {"VMS total", "Total of 3 files, 18/25 blocks.", false},
        {"VMS grand total", "Grand total of 2 directories, 7 files, 90/120 blocks.", false},
        {"VMS name without version", "NOTES.TXT  12  9-MAR-2023 14:05", false},
        {"VMS impossible date", "NOTES.TXT;3  12  31-FEB-2023 14:05", false},
        {"VMS lone name", "A_VERY_LONG_NAME_OF_A_FILE.TXT;1", false},
        {"VMS unknown trailing field", "NOTES.TXT;3  12  9-MAR-2023 14:05  [ANNA]  (RWED,RWED,RE,)  extra",
         false},
    }),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Mainframe, FtpListLine,
    ::testing::ValuesIn(std::vector<TLineCase>{
        {"z/OS partitioned", "WYNK01 3390   2023/03/09  1   15  FB      80  3120  PO  ANNA.SOURCE", true,
         "ANNA.SOURCE", litDirectory, -1, "2023-03-09T00:00:00"},
        {"z/OS sequential", "WYNK02 3390   2023/03/09  2  120  VB     255 27998  PS  ANNA.DATA.LOG", true,
         "ANNA.DATA.LOG", litFile, -1, "2023-03-09T00:00:00"},
        {"z/OS PDSE", "WYNK03 3390   2024/01/31  1    5  U        0  6144  PO-E  ANNA.LOADLIB", true,
         "ANNA.LOADLIB", litDirectory, -1, "2024-01-31T00:00:00"},
        {"z/OS old date form", "SYS001 3380D  03/09/97  1    1  FB      80  8800  PS  ANNA.OLD.TEXT", true,
         "ANNA.OLD.TEXT", litFile, -1, "1997-03-09T00:00:00"},
        {"z/OS without unit", "WYNK01 2023/03/09  1  1  VB  256  6233  PS  ANNA.NOTES", true, "ANNA.NOTES",
         litFile, -1, "2023-03-09T00:00:00"},
        {"z/OS never referenced", "WYNK01 3390  **NONE**  1  1  FB  80  3120  PS  ANNA.NEW", true, "ANNA.NEW",
         litFile, -1},
        {"z/OS direct access", "WYNK01 3390  2023/03/09  1  1  F  80  80  DA  ANNA.DIRECT", true,
         "ANNA.DIRECT", litOther, -1, "2023-03-09T00:00:00"},
        {"z/OS member with statistics", "NOTES     01.03 2023/03/01 2023/03/09 14:05    12    10     2 ANNA",
         true, "NOTES", litFile, -1, "2023-03-09T14:05:00"},
        {"z/OS member, seconds", "JCL@01    01.00 2024/01/02 2024/02/03 09:10:11    5     5     0 ANNA", true,
         "JCL@01", litFile, -1, "2024-02-03T09:10:11"},
        {"z/OS data set column titles", "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname",
         false},
        {"z/OS member column titles", " Name     VV.MM   Created       Changed      Size  Init   Mod   Id",
         false},
        {"z/OS migrated", "Migrated                                                ANNA.OLD.DATA", true,
         "ANNA.OLD.DATA", litOther},
        {"z/OS pseudo directory", "Pseudo Directory ANNA.PROJECTS", true, "ANNA.PROJECTS", litDirectory},
        {"z/OS placeholders", "WYNK01 ????   2023/03/09  1   15  ?       ?     ?  PS  ANNA.ODD.DATA", true,
         "ANNA.ODD.DATA", litFile, -1, "2023-03-09T00:00:00"},
        {"z/OS VSAM with placeholders", "WYNK01 3390   **NONE**    ?    ?  ?       ?     ?  VSAM ANNA.KSDS",
         true, "ANNA.KSDS", litOther},
        {"z/OS VSAM without columns",
         "                                                  VSAM  ANNA.VSAM.KSDS", true, "ANNA.VSAM.KSDS",
         litOther},
        {"z/OS extents and tracks run together",
         "WYNK01 3390   2023/03/09  313875  FB    1024 27648  PS  ANNA.BIG", true, "ANNA.BIG", litFile, -1,
         "2023-03-09T00:00:00"},
        {"z/OS run together, no unit", "WYNK01 2023/03/09 213000  U     0 27998  PO  ANNA.LOADLIB", true,
         "ANNA.LOADLIB", litDirectory, -1, "2023-03-09T00:00:00"},
        {"z/OS quoted name", "WYNK01 3390 2023/03/09 1 15 FB 80 3120 PO 'TEAM.SHARED.SOURCE'", true,
         "'TEAM.SHARED.SOURCE'", litDirectory, -1, "2023-03-09T00:00:00"},
        {"z/OS on tape", "T04711 Tape                                             ANNA.ARCHIVE.G0001V00",
         true, "ANNA.ARCHIVE.G0001V00", litFile},
        {"z/OS not on disk", "ARCIVE Not Direct Access Device                         ANNA.ERRORS.LIST", true,
         "ANNA.ERRORS.LIST", litOther},
        {"z/OS member without user id", "NOTES     01.03 2023/03/01 2023/03/09 14:05    12    10     2", true,
         "NOTES", litFile, -1, "2023-03-09T14:05:00"},
        {"z/OS load module", "IEFBR14   000010 00000C     00 FO             RN RU            31    ANY", true,
         "IEFBR14", litFile},
        {"z/OS placeholder for a name", "WYNK01 3390 2023/03/09 1 15 FB 80 3120 PO ????", false},
        {"z/OS too many columns", "WYNK01 X Y 2023/03/09 1 15 FB 80 3120 PO ANNA.SOURCE", false},
        {"z/OS migrated, two names", "Migrated ANNA.ONE ANNA.TWO", false},
        {"z/OS bad record format", "WYNK01 3390 2023/03/09 1 15 XY 80 3120 PO ANNA.SOURCE", false},
        {"z/OS lower-case data set name", "WYNK01 3390 2023/03/09 1 15 FB 80 3120 PO anna.source", false},
        {"IBM i stream file", "ANNA           8192 03/09/23 14:05:33 *STMF      notes.txt", true, "notes.txt",
         litFile, 8192, "2023-03-09T14:05:33"},
        {"IBM i directory", "ANNA           4096 03/09/23 14:05:33 *DIR       reports/", true, "reports",
         litDirectory, -1, "2023-03-09T14:05:33"},
        {"IBM i database file", "ANNA         102400 03/09/23 14:05:33 *FILE      SALES.FILE", true,
         "SALES.FILE", litFile, 102400, "2023-03-09T14:05:33"},
        {"IBM i day first", "ANNA           8192 23/02/01 10:52:19 *STMF      notes.txt", true, "notes.txt",
         litFile, 8192, "2001-02-23T10:52:19"},
        {"IBM i month first, day above 12", "ANNA           8192 02/23/01 10:52:19 *STMF      notes.txt",
         true, "notes.txt", litFile, 8192, "2001-02-23T10:52:19"},
        {"IBM i dotted, day first", "ANNA           8192 23.02.01 10:52:19 *STMF      notes.txt", true,
         "notes.txt", litFile, 8192, "2001-02-23T10:52:19"},
        {"IBM i save file", "ANNA        5263360 03/09/23 14:05:33 *FILE      BACKUP", true, "BACKUP",
         litFile, 5263360, "2023-03-09T14:05:33"},
        {"IBM i member", "ANNA                                  *MEM       SALES.FILE/JAN.MBR", true,
         "JAN.MBR", litFile},
        {"IBM i anonymous", "               8192 03/09/23 14:05:33 *STMF      anon file.txt", true,
         "anon file.txt", litFile, 8192, "2023-03-09T14:05:33"},
        {"IBM i other date format", "ANNA           8192 09.03.23 14:05:33 *STMF      notes.txt", true,
         "notes.txt", litFile, 8192},
        {"IBM i program", "ANNA              0 03/09/23 14:05:33 *PGM       TOOLS", true, "TOOLS", litOther,
         0, "2023-03-09T14:05:33"},
        {"IBM i impossible date", "ANNA 8192 13/45/23 14:05:33 *STMF x", false},
        {"IBM i no name", "ANNA 8192 03/09/23 14:05:33 *STMF", false},
        {"IBM i numeric owner", "1234 8192 03/09/23 14:05:33 *STMF x", false},
        {"IBM i unknown type without a date", "NOTE *IMPORTANT read this", false},
        {"IBM i unknown type with a date", "ANNA 512 03/09/23 14:05:33 *QRYDFN REPORT", true, "REPORT",
         litOther, 512, "2023-03-09T14:05:33"},
        {"z/VM file", "PROFILE  EXEC     V         72         27          1 2023-03-09 14:05:33 ANNA01", true,
         "PROFILE.EXEC", litFile, -1, "2023-03-09T14:05:33"},
        {"z/VM fixed records, old date",
         "NOTES    TEXT     F         80        120          3 03/09/23 14:05:33 ANNA01", true, "NOTES.TEXT",
         litFile, -1, "2023-03-09T14:05:33"},
        {"z/VM without label", "NOTES    TEXT     F         80        120          3 2023-03-09 14:05:33",
         true, "NOTES.TEXT", litFile, -1, "2023-03-09T14:05:33"},
        {"z/VM unknown record format", "PROFILE EXEC X 72 27 1 2023-03-09 14:05:33 ANNA01", false},
    }),
    CaseName);

TEST(FtpListParser, UnixDateWithoutYearIsNeverInTheFuture) {
    struct TCase {
        const char* Id;
        QDateTime Now;
        QByteArray Date;
        QDate Expected;
    };
    const TCase cases[] = {
        {"29 February seen in a common year", QDateTime(QDate(2025, 3, 1), QTime(10, 0)), "Feb 29 10:00",
         QDate(2024, 2, 29)},
        {"New Year's Eve seen on New Year's Day", QDateTime(QDate(2024, 1, 1), QTime(0, 30)), "Dec 31 23:59",
         QDate(2023, 12, 31)},
        {"a day ahead stays this year", QDateTime(QDate(2024, 1, 1), QTime(0, 30)), "Jan  2 00:00",
         QDate(2024, 1, 2)},
        {"two days ahead is last year", QDateTime(QDate(2024, 1, 1), QTime(0, 30)), "Jan  3 00:00",
         QDate(2023, 1, 3)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Id);
        TFtpListItem item;
        ASSERT_TRUE(TFtpListParser::ParseListLine("-rw-r--r-- 1 o g 1 " + c.Date + " f", item, c.Now));
        EXPECT_EQ(item.ModifiedDate.date(), c.Expected);
    }
}

TEST(FtpListParser, MlsdLines) {
    const TLineCase cases[] = {
        {"file", "type=file;size=1024;modify=20240102030405;perm=r; report.pdf", true, "report.pdf", litFile,
         1024, "2024-01-02T03:04:05Z"},
        {"directory", "type=dir;modify=20240102030405;perm=el; docs", true, "docs", litDirectory, -1,
         "2024-01-02T03:04:05Z"},
        {"current directory", "type=cdir;modify=20240102030405; .", true, ".", litDirectory, -1,
         "2024-01-02T03:04:05Z"},
        {"parent directory", "type=pdir; ..", true, "..", litDirectory},
        {"fact names in any case", "Type=File;Size=7;Modify=20240102030405.123; up.txt", true, "up.txt",
         litFile, 7, "2024-01-02T03:04:05.123Z"},
        {"link to a directory", "type=OS.unix=slink:/var/www/;size=9; www", true, "www", litSymbolicLinkDir,
         9, nullptr, "/var/www/"},
        {"link", "type=OS.unix=symlink;size=4; link", true, "link", litSymbolicLink, 4},
        {"device", "type=OS.unix=chr-13/29; tty", true, "tty", litOther},
        {"name with spaces and semicolons", "type=file;size=1; my file; v2.txt", true, "my file; v2.txt",
         litFile, 1},
        {"name with leading space", "type=file;size=1;  spaced", true, " spaced", litFile, 1},
        {"no semicolon before the name", "type=file;size=3 plain", true, "plain", litFile, 3},
        {"unix facts", "type=file;unix.mode=0644;unix.owner=root;size=5; m.txt", true, "m.txt", litFile, 5},
        {"size not a number", "type=file;size=abc; x", true, "x", litFile, -1},
        {"size overflows", "type=file;size=99999999999999999999; x", true, "x", litFile, -1},
        {"short date", "type=file;modify=2024; x", true, "x", litFile},
        {"impossible date", "type=file;modify=20241341250000; x", true, "x", litFile},
        {"leap second", "type=file;modify=20161231235960; x", true, "x", litFile, -1, "2016-12-31T23:59:59Z"},
        {"name not UTF-8", "type=file;size=2; caf\xe9", true, "caf\xe9", litFile, 2},
        {"fact without value", "type=file;size;perm=; x", true, "x", litFile},
        // Not entries.
        {"no type", "size=1;modify=20240102030405; x", false},
        {"empty type", "type=;size=1; x", false},
        {"no space", "type=file;size=1;x", false},
        {"no name", "type=file;size=1; ", false},
        {"empty", "", false},
    };
    for (const TLineCase& c : cases) {
        TFtpListItem item;
        const bool ok = TFtpListParser::ParseMlsdLine(c.Line, item);
        ExpectItem(c, ok, item);
    }
}

TEST(FtpListParser, ListingsLeaveOutSelfParentAndNonEntries) {
    const QByteArray list = "total 12\r\n"
                            "drwxr-xr-x 3 o g 4096 Jan 1 2020 .\r\n"
                            "drwxr-xr-x 9 o g 4096 Jan 1 2020 ..\n"
                            "-rw-r--r-- 1 o g 3 Jan 1 2020 a.txt\r\n"
                            "garbage\r\n"
                            "\r\n"
                            "drwxr-xr-x 2 o g 4096 Jan 1 2020 sub"; // no line end at the end
    const TFtpListItems items = TFtpListParser::ParseListing(list, false);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].FileName, QStringLiteral("a.txt"));
    EXPECT_EQ(items[1].FileName, QStringLiteral("sub"));
    EXPECT_EQ(items[1].ItemType, litDirectory);

    const QByteArray mlsd = "type=cdir;modify=20240102030405; /home/user\r\n"
                            "type=pdir;modify=20240102030405; /home\r\n"
                            "type=file;size=3; a.txt\r\n"
                            "not an mlsd line\r\n"
                            "type=dir; sub\r\n";
    const TFtpListItems facts = TFtpListParser::ParseListing(mlsd, true);
    ASSERT_EQ(facts.size(), 2);
    EXPECT_EQ(facts[0].FileName, QStringLiteral("a.txt"));
    EXPECT_EQ(facts[1].FileName, QStringLiteral("sub"));

    EXPECT_TRUE(TFtpListParser::ParseListing(QByteArray(), true).isEmpty());
    EXPECT_TRUE(TFtpListParser::ParseListing("\n\n\r\n", false).isEmpty());
}

// Only the line end (CR LF or a lone LF) comes off a listing line: a name that ends in CR
// keeps it, so "x" and "x\r" stay two entries, and the second one is never taken for the first.
TEST(FtpListParser, NamesKeepEveryByteButTheLineEnd) {
    struct TEndCase {
        const char* Id;
        QByteArray Ending; // what follows "x" in the listing
        QByteArray Name;   // the name it must give
    };
    const TEndCase endings[] = {
        {"CR LF", "\r\n", "x"},
        {"lone LF", "\n", "x"},
        {"last line without line end", "", "x"},
        {"CR before CR LF", "\r\r\n", "x\r"},
        {"CR CR before CR LF", "\r\r\r\n", "x\r\r"},
        {"blank CR before CR LF", " \r\r\n", "x \r"},
        {"CR at the very end", "\r", "x\r"},
        {"blank before CR LF", " \r\n", "x "},
        {"CR in the middle", "\ry\r\n", "x\ry"},
    };
    struct TForm {
        const char* Id;
        QByteArray Prefix; // the line up to the name
        bool Mlsd;
    };
    const TForm forms[] = {
        {"Unix", "-rw-r--r-- 1 anna staff 5 Mar  9  2023 ", false},
        {"DOS", "03-09-23  02:05PM                 5 ", false},
        {"EPLF", "+r,s5,\t", false},
        {"MLSD", "type=file;size=5; ", true},
    };
    for (const TForm& form : forms) {
        for (const TEndCase& ending : endings) {
            SCOPED_TRACE(std::string(form.Id) + ", " + ending.Id);
            // The twin "x" first, so that a lost CR would show as the same name twice.
            const QByteArray listing = form.Prefix + "x\r\n" + form.Prefix + "x" + ending.Ending;
            const TFtpListItems items = TFtpListParser::ParseListing(listing, form.Mlsd);
            ASSERT_EQ(items.size(), 2);
            EXPECT_EQ(items[0].FileName, QStringLiteral("x"));
            EXPECT_EQ(TFtpNameCodec::Encode(items[1].FileName), ending.Name);
            // A single line reads the same.
            TFtpListItem item;
            const QByteArray line = form.Prefix + "x" + ending.Ending;
            ASSERT_TRUE(form.Mlsd ? TFtpListParser::ParseMlsdLine(line, item)
                                  : TFtpListParser::ParseListLine(line, item, Now));
            EXPECT_EQ(TFtpNameCodec::Encode(item.FileName), ending.Name);
        }
    }
}

namespace {

struct TListingEntry {
    const char* Name;
    TFtpListItemType Kind;
};

void ExpectEntries(const TFtpListItems& items, const std::vector<TListingEntry>& expected) {
    ASSERT_EQ(items.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(items[qsizetype(i)].FileName, QString::fromUtf8(expected[i].Name)) << i;
        EXPECT_EQ(items[qsizetype(i)].ItemType, expected[i].Kind) << i;
    }
}

} // namespace

TEST(FtpListParser, VmsListingJoinsALongNameWithItsNextLine) {
    const QByteArray list =
        "\r\n"
        "Directory DISK$USER:[ANNA]\r\n"
        "\r\n"
        "NOTES.TXT;3            12/16       9-MAR-2023 14:05:33  [STAFF,ANNA]   (RWED,RWED,RE,)\r\n"
        "A_NAME_FAR_TOO_LONG_FOR_THE_COLUMN_OF_NAMES.TXT;2\r\n"
        "                        5/6        9-MAR-2023 14:05:33  [STAFF,ANNA]   (RWED,RWED,RE,)\r\n"
        "REPORTS.DIR;1           1/3        9-MAR-2023 14:05:33  [STAFF,ANNA]   (RWED,RWED,RE,E)\r\n"
        "ORPHAN_AT_THE_END.TXT;1\r\n"
        "\r\n"
        "Total of 4 files, 18/25 blocks.\r\n";
    const TFtpListItems items = TFtpListParser::ParseListing(list, false);
    ExpectEntries(items, {{"NOTES.TXT;3", litFile},
                          {"A_NAME_FAR_TOO_LONG_FOR_THE_COLUMN_OF_NAMES.TXT;2", litFile},
                          {"REPORTS", litDirectory}});
    EXPECT_EQ(items[1].Size, 5 * 512);
    EXPECT_EQ(items[1].ModifiedDate, QDateTime(QDate(2023, 3, 9), QTime(14, 5, 33)));

    // A lone name followed by a line that does not complete it stays skipped, and the
    // following line is still read on its own.
    const TFtpListItems broken = TFtpListParser::ParseListing("LONE.TXT;1\r\n"
                                                              "OTHER.TXT;1  2  9-MAR-2023 14:05\r\n",
                                                              false);
    ExpectEntries(broken, {{"OTHER.TXT;1", litFile}});

    // Two versions of one file are two entries.
    ExpectEntries(TFtpListParser::ParseListing("NOTES.TXT;3  12  9-MAR-2023 14:05\r\n"
                                               "NOTES.TXT;2  11  8-MAR-2023 10:00\r\n",
                                               false),
                  {{"NOTES.TXT;3", litFile}, {"NOTES.TXT;2", litFile}});
}

TEST(FtpListParser, MvsColumnTitlesSayWhatTheShortLinesAre) {
    const QByteArray dataSets = "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname\r\n"
                                "WYNK01 3390   2023/03/09  1   15  FB      80  3120  PO  ANNA.SOURCE\r\n"
                                "Migrated                                                ANNA.OLD.DATA\r\n"
                                "Pseudo Directory ANNA.PROJECTS\r\n"
                                "WYNK02 3390   2023/03/09  2  120  VB     255 27998  PS  ANNA.DATA.LOG\r\n";
    ExpectEntries(TFtpListParser::ParseListing(dataSets, false), {{"ANNA.SOURCE", litDirectory},
                                                                  {"ANNA.OLD.DATA", litOther},
                                                                  {"ANNA.PROJECTS", litDirectory},
                                                                  {"ANNA.DATA.LOG", litFile}});

    const QByteArray members = " Name     VV.MM   Created       Changed      Size  Init   Mod   Id\r\n"
                               "NOTES     01.03 2023/03/01 2023/03/09 14:05    12    10     2 ANNA\r\n"
                               "NOSTATS\r\n"
                               "$TEMP#1\r\n"
                               "not a member\r\n";
    ExpectEntries(TFtpListParser::ParseListing(members, false),
                  {{"NOTES", litFile}, {"NOSTATS", litFile}, {"$TEMP#1", litFile}});

    const QByteArray loadModules =
        " Name      Size   TTR   Alias-of AC --------- Attributes --------- Amode Rmode\r\n"
        "IEFBR14   000010 00000C     00 FO             RN RU            31    ANY\r\n"
        "NOSTATS\r\n";
    ExpectEntries(TFtpListParser::ParseListing(loadModules, false),
                  {{"IEFBR14", litFile}, {"NOSTATS", litFile}});

    // Without the titles, a member name alone is no entry, whatever the server's system.
    for (const TFtpListSystem system : {lsUnknown, lsMvs})
        EXPECT_TRUE(TFtpListParser::ParseListing("NOSTATS\r\n$TEMP#1\r\n", false, system).isEmpty());
}

namespace {

void ExpectSameItems(const TFtpListItems& got, const TFtpListItems& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].FileName, expected[i].FileName);
        EXPECT_EQ(got[i].ItemType, expected[i].ItemType);
        EXPECT_EQ(got[i].Size, expected[i].Size);
        EXPECT_EQ(got[i].SizeAvail, expected[i].SizeAvail);
        EXPECT_EQ(got[i].ModifiedDate, expected[i].ModifiedDate);
        EXPECT_EQ(got[i].LinkTarget.Text(), expected[i].LinkTarget.Text());
        EXPECT_EQ(got[i].Unique.Text(), expected[i].Unique.Text());
    }
}

struct TListingCase {
    const char* Id;
    QByteArray Listing;
    bool Mlsd;
};

// Listings whose reading spans lines: an OpenVMS name continued on the next line, z/OS
// column titles, MLSD with the listed folder's identity; and lines ended either way, the
// last one without a line end.
const TListingCase SpanningListings[] = {
    {"Unix",
     "total 3\r\n"
     "-rw-r--r-- 1 anna staff 12 Mar  9 14:05 recent.txt\r\n"
     "lrwxrwxrwx 1 anna staff 4 Mar  9  2023 link -> dir/\n"
     "drwxr-xr-x 2 anna staff 4096 Jan  1  2020 dir\r\n"
     "-rw-r--r-- 1 anna staff 7 Feb 29 23:59 leap\r\n"
     "-rw-r--r-- 1 anna staff 1 Mar  9 14:05 last",
     false},
    {"OpenVMS",
     "Directory DISK$USER:[ANNA]\r\n\r\n"
     "NOTES.TXT;3            12/16       9-MAR-2023 14:05:33  [STAFF,ANNA]   (RWED,RWED,RE,)\r\n"
     "A_NAME_FAR_TOO_LONG_FOR_THE_COLUMN_OF_NAMES.TXT;2\r\n"
     "                        5/6        9-MAR-2023 14:05:33  [STAFF,ANNA]   (RWED,RWED,RE,)\r\n"
     "LONE.TXT;1\r\n"
     "OTHER.TXT;1  2  9-MAR-2023 14:05\r\n"
     "ORPHAN_AT_THE_END.TXT;1",
     false},
    {"z/OS members",
     " Name     VV.MM   Created       Changed      Size  Init   Mod   Id\r\n"
     "NOTES     01.03 2023/03/01 2023/03/09 14:05    12    10     2 ANNA\r\n"
     "NOSTATS\r\n"
     "$TEMP#1\r\n",
     false},
    {"DOS", "03-09-23  02:05PM       <DIR>          sub\r\n03-09-23  02:05PM                 5 a b.txt\r\n", false},
    {"MLSD",
     "type=cdir;unique=C7;modify=20240102030405; /home/anna\r\n"
     "type=pdir;modify=20240102030405; /home\r\n"
     "type=file;size=3;unique=F1;modify=20240102030405.5; a.txt\r\n"
     "type=OS.unix=slink:/target;unique=L1; link\n"
     "type=dir;unique=D3; sub",
     true},
};

} // namespace

// A listing read as it arrives, in pieces cut anywhere (inside a line, between CR and LF,
// byte by byte), gives the entries of the listing read whole.
TEST(FtpListParser, AListingReadPieceByPieceGivesTheEntriesOfTheWholeOne) {
    for (const TListingCase& c : SpanningListings) {
        SCOPED_TRACE(c.Id);
        TFtpListParser wholeParser(c.Mlsd, lsUnknown, Now);
        wholeParser.Feed(c.Listing);
        const TFtpListItems whole = wholeParser.Finish();
        ASSERT_FALSE(whole.isEmpty());
        for (qsizetype cut = 0; cut <= c.Listing.size(); ++cut) {
            SCOPED_TRACE(cut);
            TFtpListParser parser(c.Mlsd, lsUnknown, Now);
            parser.Feed(QByteArrayView(c.Listing).first(cut));
            parser.Feed(QByteArrayView(c.Listing).sliced(cut));
            ExpectSameItems(parser.Finish(), whole);
            EXPECT_EQ(parser.DirectoryIdentity(), wholeParser.DirectoryIdentity());
        }
        TFtpListParser byteByByte(c.Mlsd, lsUnknown, Now);
        for (const char byte : c.Listing)
            byteByByte.Feed(QByteArrayView(&byte, 1));
        ExpectSameItems(byteByByte.Finish(), whole);
    }
    TFtpListParser mlsd(true);
    mlsd.Feed(SpanningListings[4].Listing);
    mlsd.Finish();
    EXPECT_EQ(mlsd.DirectoryIdentity(), QStringLiteral("C7"));
}

// A listing remembers the dates it has made; what it gives must still be what each line
// gives on its own: the same day at other times, the same time on other days, the day
// after a "24:00", dates without a year near the turn of the year.
TEST(FtpListParser, DatesOfAListingAreThoseOfItsLinesReadAlone) {
    const QByteArray lines[] = {
        "-rw-r--r-- 1 anna staff 1 Mar  9 14:05 a",
        "-rw-r--r-- 1 anna staff 1 Mar  9 14:05 b",
        "-rw-r--r-- 1 anna staff 1 Mar  9 14:06 c",
        "-rw-r--r-- 1 anna staff 1 Mar 10 14:05 d",
        "-rw-r--r-- 1 anna staff 1 Mar  9  2023 e",
        "-rw-r--r-- 1 anna staff 1 Mar  9  2022 f",
        "-rw-r--r-- 1 anna staff 1 Jun 16 11:00 g",
        "-rw-r--r-- 1 anna staff 1 Jun 17 11:00 h",
        "-rw-r--r-- 1 anna staff 1 Dec 31 23:59 i",
        "-rw-r--r-- 1 anna staff 1 Mar  9 14:05 j",
        "03-09-23  02:05PM                 5 k",
        "03-09-23  02:05AM                 5 l",
        "03-10-23  02:05PM                 5 m",
        "NOTES.TXT;3  1  9-MAR-2023 24:00:00",
        "NOTES.TXT;2  1  10-MAR-2023 00:00:00",
        "-rw-r--r-- 1 anna staff 1 Mar  9 14:05 n",
    };
    QByteArray listing;
    TFtpListItems alone;
    for (const QByteArray& line : lines) {
        listing += line + "\r\n";
        TFtpListItem item;
        ASSERT_TRUE(TFtpListParser::ParseListLine(line, item, Now)) << line.toStdString();
        alone.append(item);
    }
    TFtpListParser parser(false, lsUnknown, Now);
    parser.Feed(listing);
    ExpectSameItems(parser.Finish(), alone);
}

TEST(FtpListParser, SystReplyNamesTheSystem) {
    const std::pair<const char*, TFtpListSystem> cases[] = {
        {"UNIX Type: L8", lsUnix},
        {"Windows_NT", lsWindows},
        {"VMS OpenVMS V8.4", lsVms},
        {"MVS is the operating system of this server. FTP Server is running on z/OS.", lsMvs},
        {"OS/400 is the remote operating system. The TCP/IP version is \"V7R4M0\".", lsOs400},
        {"VM is the operating system of this server.", lsVm},
        {"z/VM Version 7", lsVm},
        {"NETWARE Type: L8", lsNetWare},
        {"OS/2", lsOs2},
        {"something else", lsUnknown},
        {"", lsUnknown},
    };
    for (const auto& [reply, system] : cases)
        EXPECT_EQ(TFtpListParser::SystemFromSystReply(QString::fromLatin1(reply)), system) << reply;
}

TEST(FtpListParser, SystemHintOrdersGrammarsButAcceptsNothingNew) {
    const QByteArray lines[] = {
        "-rw-r--r-- 1 anna staff 8192 Mar  9  2023 notes.txt",
        "2024-03-09  14:05              8192 notes.txt",
        "04/14/2000  03:47 PM    <DIR>          Old Reports",
        "+m1678370733,r,s8192,\tnotes.txt",
        "NOTES.TXT;3  16  9-MAR-2023 14:05:33",
        "ANNA 8192 03/09/23 14:05:33 *STMF notes.txt",
        "100644 500 101 2345 1021234567 notes.txt",
        "drwxr-xr-x 2 anna staff 4096 Reports",
        "206876  Apr 04, 2000 21:06 notes.txt",
        "config.cfg  1014196  06/03/04  Thur.   10:20:03",
        "Migrated ANNA.OLD.DATA",
        "garbage",
        "NOSTATS",
        "total 12",
        "Total of 3 files, 18/25 blocks.",
    };
    for (const QByteArray& line : lines) {
        TFtpListItem plain;
        const bool ok = TFtpListParser::ParseListLine(line, plain, Now);
        for (const TFtpListSystem system :
             {lsUnix, lsWindows, lsVms, lsMvs, lsOs400, lsVm, lsNetWare, lsOs2}) {
            TFtpListItem hinted;
            ASSERT_EQ(TFtpListParser::ParseListLine(line, hinted, Now, system), ok) << line.toStdString();
            if (ok) {
                EXPECT_EQ(hinted.FileName, plain.FileName);
                EXPECT_EQ(hinted.ItemType, plain.ItemType);
            }
        }
    }
}

// Local dates that a daylight-saving change skips or repeats still parse to valid times.
class FtpListParserDaylightSaving : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        FHadTz = old != nullptr;
        FOldTz = old ? old : "";
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    void TearDown() override {
        if (FHadTz)
            setenv("TZ", FOldTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    bool FHadTz = false;
    std::string FOldTz;
};

// A whole listing, which remembers the dates it made, reads a skipped time as its lines do.
TEST_F(FtpListParserDaylightSaving, AListingReadsTheGapAsItsLines) {
    const QDateTime gapStart(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC); // 03:00 summer time
    const TFtpListItems items = TFtpListParser::ParseListing("-rw-r--r-- 1 anna staff 1 Mar 31 02:30:00 2024 a\r\n"
                                                             "-rw-r--r-- 1 anna staff 1 Mar 31 01:30:00 2024 b\r\n"
                                                             "-rw-r--r-- 1 anna staff 1 Mar 31 02:30:00 2024 c\r\n",
                                                             false);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].ModifiedDate.toUTC(), gapStart.addSecs(30 * 60));
    EXPECT_EQ(items[1].ModifiedDate.toUTC(), gapStart.addSecs(-30 * 60));
    EXPECT_EQ(items[2].ModifiedDate.toUTC(), gapStart.addSecs(30 * 60));
}

TEST_F(FtpListParserDaylightSaving, GapAndFoldGiveValidTimes) {
    // 2024-03-31 02:00-03:00 does not exist in Berlin; 2024-10-27 02:00-03:00 happens twice.
    const QDateTime gapStart(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC); // 03:00 summer time
    const QByteArray gapLines[] = {
        "-rw-r--r-- 1 anna staff 1 Mar 31 02:30:00 2024 gap",
        "-rw-r--r-- 1 anna staff 1 Mar 31 02:30 gap",
        "-rw-r--r-- 1 anna staff 1 2024-03-31 02:30 gap",
        "03-31-24  02:30AM                 1 gap",
        "NOTES.TXT;3  1  31-MAR-2024 02:30:00",
    };
    for (const QByteArray& line : gapLines) {
        TFtpListItem item;
        ASSERT_TRUE(TFtpListParser::ParseListLine(line, item, Now)) << line.toStdString();
        ASSERT_TRUE(item.ModifiedDate.isValid()) << line.toStdString();
        // Half an hour into the gap is half an hour after it began.
        EXPECT_EQ(item.ModifiedDate.toUTC(), gapStart.addSecs(30 * 60)) << line.toStdString();
    }
    const QByteArray foldLines[] = {
        "-rw-r--r-- 1 anna staff 1 Oct 27 02:30:00 2024 fold",
        "10-27-24  02:30AM                 1 fold",
    };
    for (const QByteArray& line : foldLines) {
        TFtpListItem item;
        ASSERT_TRUE(TFtpListParser::ParseListLine(line, item, Now)) << line.toStdString();
        ASSERT_TRUE(item.ModifiedDate.isValid()) << line.toStdString();
        const QDateTime utc = item.ModifiedDate.toUTC();
        EXPECT_TRUE(utc == QDateTime(QDate(2024, 10, 27), QTime(0, 30), Qt::UTC) ||
                    utc == QDateTime(QDate(2024, 10, 27), QTime(1, 30), Qt::UTC))
            << utc.toString(Qt::ISODate).toStdString();
    }
}
