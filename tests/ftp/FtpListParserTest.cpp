// Listing parsers: tables of real listing lines and the entries they must give. A line that
// is not an entry must give nothing rather than a guess.
#include <QDateTime>
#include <QTimeZone>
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
    const char* Date = nullptr; // ISO form; nullptr: no date. "Z" marks UTC.
    QByteArray Target = {};
};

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
        EXPECT_EQ(item.ModifiedDate.timeSpec(), QByteArray(c.Date).endsWith('Z') ? Qt::UTC : Qt::LocalTime);
    } else {
        EXPECT_FALSE(item.ModifiedDate.isValid());
    }
    EXPECT_EQ(item.LinkTarget, TFtpNameCodec::Decode(c.Target));
}

const QDateTime Now(QDate(2024, 6, 15), QTime(12, 0));

} // namespace

TEST(FtpListParser, UnixLines) {
    const TLineCase cases[] = {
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
    };
    for (const TLineCase& c : cases) {
        TFtpListItem item;
        const bool ok = TFtpListParser::ParseListLine(c.Line, item, Now);
        ExpectItem(c, ok, item);
    }
}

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

TEST(FtpListParser, DosLines) {
    const TLineCase cases[] = {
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
        // Not entries.
        {"month 13", "13-45-24  03:04PM       <DIR>          x", false},
        {"13 PM", "01-02-24  13:04PM       <DIR>          x", false},
        {"no name", "01-02-24  03:04PM       <DIR>", false},
        {"3-digit year", "01-02-024  03:04PM       <DIR>          x", false},
        {"size not a number", "01-02-24  03:04PM       lots          x", false},
    };
    for (const TLineCase& c : cases) {
        TFtpListItem item;
        const bool ok = TFtpListParser::ParseListLine(c.Line, item, Now);
        ExpectItem(c, ok, item);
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
