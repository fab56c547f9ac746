#pragma once

#include "ftp/FtpListItem.h"
#include "ftp/FtpListText.h"

// LIST lines of MS-DOS, Windows (IIS) and OS/2 servers.
//   MS-DOS/IIS: "date time <DIR>|size name" with dates MM-DD-YY, MM-DD-YYYY (also "/"),
//               YYYY-MM-DD (also "/") or DD.MM.YYYY / DD.MM.YY, and times "03:04PM", "03:04p",
//               "03:04 PM" (newer Windows versions) or "15:04"; sizes
//               may be grouped by thousands ("1,234" or, beside dotted dates, "1.234").
//   OS/2:       "size [attributes] [DIR] MM-DD-YY HH:MM name", attributes from A, H, R, S;
//               the year counts from 1900, so 2001 is "101".
//   Windows SSH/FTP servers: "[size] Mon DD, YYYY HH:MM name", a folder's name ending in
//               "/" (which is not part of the name).
class TFtpDosListParser {
public:
    static bool Parse(const FtpListText::TLine& line, TFtpListItem& item);
};
