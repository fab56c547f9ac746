#pragma once

#include "ftp/FtpListItem.h"
#include "ftp/FtpListText.h"

// EPLF, the "easily parsed list format": "+" and comma-separated facts, a tab, the name.
// Facts read here: "/" (a folder: CWD may work), "r" (a file: RETR may work), "s<size>"
// and "m<seconds since 1970, UTC>"; other facts ("i<id>", "up<mode>") are passed over.
// An entry with neither "/" nor "r" is of another kind.
class TFtpEplfListParser {
public:
    static bool Parse(const FtpListText::TLine& line, TFtpListItem& item);
};
