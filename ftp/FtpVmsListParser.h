#pragma once

#include "ftp/FtpListItem.h"
#include "ftp/FtpListText.h"

// OpenVMS LIST lines: "NAME.EXT;VERSION size date time [owner] (protection)", where size is
// the used blocks, optionally "used/allocated" (512 bytes each), the date "9-MAR-2023" and
// the time "14:05", "14:05:33" or "14:05:33.12". The name loses its version; "NAME.DIR" is
// the folder "NAME". A name too long for its column stands alone on its line and the rest
// of the entry follows on the next one: ParseListing joins the two (IsLoneName).
// "Directory ..." and "Total of ..." lines are no entries.
class TFtpVmsListParser {
public:
    static bool Parse(const FtpListText::TLine& line, TFtpListItem& item);
    // A line that holds only a versioned name: the first half of a split entry.
    static bool IsLoneName(const FtpListText::TLine& line);
};
