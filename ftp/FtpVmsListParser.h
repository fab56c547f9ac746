#pragma once

#include "ftp/FtpListItem.h"
#include "ftp/FtpListText.h"

// OpenVMS LIST lines: "NAME.EXT;VERSION size date [time] [owner] [(protection)]", where size
// is the used blocks (512 bytes each), optionally "used/allocated", or a rounded size with a
// unit ("2KB": no exact size), the date "9-MAR-2023" and the time "14:05", "14:05:33" or
// "14:05:33.12". A file keeps its version: "NOTES.TXT;3" and "NOTES.TXT;2" are two files, and
// the version is part of the name the server takes back. "NAME.DIR;1" is the folder "NAME". A
// directory prefix before the name ("[ANNA.SUB]", "DISK$USER:[ANNA]") is left out. A file the
// server may not show stands with the system's message instead ("%RMS-E-PRV, ..."): a file
// of unknown size and date. A name too long for its column stands alone on its line and the
// rest of the entry follows on the next one: ParseListing joins the two (IsLoneName).
// "Directory ..." and "Total of ..." lines are no entries.
class TFtpVmsListParser {
public:
    static bool Parse(const FtpListText::TLine& line, TFtpListItem& item);
    // A line that holds only a versioned name: the first half of a split entry.
    static bool IsLoneName(const FtpListText::TLine& line);
};
