#pragma once
#include <QDateTime>

#include "ftp/FtpListItem.h"
#include "ftp/FtpListText.h"

// LIST lines in the "ls -l" family: "mode links owner group size date name" with every
// variant servers print (numeric or missing group, no link count or one glued to the mode,
// devices with "major, minor", links as "name -> target"), and NetWare's
// "d [RWCEAFMS] owner size date name". The date may take any of these forms:
//   Mar  9 14:05 | Mar  9  2023 | Mar  9 14:05:33 2023 | Mar 09, 2023 14:05   (month first)
//   9 Mar 14:05 | 9. Mär 2023 | 9 mars 14:05 2023                         (day first)
//   2024-03-09 14:05 | 2024-03-09 14:05:33.123456789 +0100 | 2024-03-09 | 03-09 14:05
//   3月  9日 14:05 | 3月 9 2023 | 2023年3月9日 | 3월  9일 14:05                  (CJK)
// with month names of many languages (see FtpListText::MonthFromName) and "24:00" as the
// end of the day. A date without a year takes the year that keeps it at most a day ahead of
// now. Where a line fits a longer date and a shorter one ("14:05 2023 name" or a name
// "2023 name"), the longer one is taken when a name is left after it.
class TFtpUnixListParser {
public:
    static bool Parse(const FtpListText::TLine& line, TFtpListItem& item, const QDateTime& now);
};
