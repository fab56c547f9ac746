#pragma once
#include <QDateTime>
#include <QList>

#include "ftp/FtpListItem.h"
#include "ftp/FtpListText.h"

// LIST lines in the "ls -l" family: "mode links owner group size date name" with every
// variant servers print (numeric or missing group, no link count or one glued to the mode,
// an inode or block count before the mode, devices with "major, minor", links as
// "name -> target"), NetWare's "d [RWCEAFMS] owner size date name", and the numeric form
// "octal-mode uid gid size unix-time name". The size may come with a unit ("12.5k", "3M"),
// or glued to a long group name ("longgroup123456"): such an entry keeps no size, since the
// exact one is not in the line. The date may take any of these forms:
//   Mar  9 14:05 | Mar  9  2023 | Mar  9  2023 14:05 | Mar  9 14:05:33 2023 |
//   Mar 09, 2023 14:05                                                         (month first)
//   9 Mar 14:05 | 9. Mär 2023 | 9 mars 14:05:33 2023 | 17. Mai, 09:30       (day first)
//   3  9 14:05 | 3  9  2023 | 03-09 14:05 | 03-09  2023                      (month number)
//   2024-03-09 14:05 | 2024-03-09 14:05:33.123456789 +0100 | 2024/03/09 | 2024.03.09
//   09.03.2024 14:05 | 17-05-2001 | 05/17/2001 | 17-may-01 09:30             (one field)
//   3月  9日 14:05 | 3月 9 2023 | 2023年3月9日 | 3월  9일 14:05                  (CJK)
// with month names of many languages (see FtpListText::MonthFromName), the CJK marks in
// UTF-8 and in the legacy encodings (Shift-JIS, EUC-JP, GBK, EUC-KR, Big5), and "24:00" as
// the end of the day. A date without a year takes the year that keeps it at most a day
// ahead of now. A numeric date whose day and month could be either way round ("05-06-2001")
// gives the entry no date. A year after a clock time belongs to the date only when the
// clock has seconds (BSD "ls -lT"); after "HH:MM" it starts the name ("2014 Invoices").
// Where a line fits a longer date and a shorter one, the longer one is taken when a name is
// left after it. A line without any date is read only when its name holds nothing that
// could be a date and the fields before its size are no more than links, owner and group.
class TFtpUnixListParser {
public:
    static bool Parse(const FtpListText::TLine& line, TFtpListItem& item, const QDateTime& now);

    // One way to read the fields at some place as a date: how many fields it takes, and the
    // date (invalid when the fields are a date whose day and month order is unknown).
    struct TDateMatch {
        qsizetype Fields = 0;
        QDateTime Date;
    };
    using TDateMatches = QList<TDateMatch>;

private:
    // Every reading of the fields from at on as a date, the preferred (longer) ones first.
    static TDateMatches MatchDates(const FtpListText::TFields& fields, qsizetype at, const QDateTime& now);
    static bool ParseTail(const FtpListText::TLine& line, qsizetype firstSize, char type, bool paddedName,
                          TFtpListItem& item, const QDateTime& now);
    static bool ParseWithoutDate(const FtpListText::TLine& line, qsizetype mode, TFtpListItem& item);
    static bool ParseNumeric(const FtpListText::TLine& line, TFtpListItem& item);
};
