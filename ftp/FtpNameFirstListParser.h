#pragma once

#include "ftp/FtpListItem.h"
#include "ftp/FtpListText.h"

// LIST lines that begin with the name, as the FTP servers of routers and similar devices
// write them: "name  size  MM/DD/YY  Weekday  HH:MM:SS", e.g.
// "config.cfg  1014196  06/03/04  Thur.   10:20:03". The name may hold blanks; "<DIR>" in
// place of the size marks a folder. The weekday settles the order of the date's numbers
// (month, day and year in any of the orders MM/DD/YY, DD/MM/YY and YY/MM/DD): the entry gets
// the one date that falls on that weekday, or no date when none or several do.
class TFtpNameFirstListParser {
public:
    static bool Parse(const FtpListText::TLine& line, TFtpListItem& item);
};
