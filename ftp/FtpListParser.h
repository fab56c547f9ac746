#pragma once
#include <QByteArray>

#include "ftp/FtpListItem.h"

// Parses the lines of directory listings into entries. A line that cannot be parsed is
// skipped (false), never guessed. Names are decoded with TFtpNameCodec so that they go back
// to the server byte for byte.
class TFtpListParser {
public:
    // One MLSD line (RFC 3659 7.2): "fact=value;fact=value; name". Entries of type cdir and
    // pdir ("." and "..") are returned with their names so callers can skip them.
    static bool ParseMlsdLine(const QByteArray& line, TFtpListItem& item);
    // One LIST line in the Unix "ls -l" forms or the MS-DOS/IIS form. "total N" lines and
    // other non-entry lines give false.
    static bool ParseListLine(const QByteArray& line, TFtpListItem& item);
    // A whole listing (lines ended by CR LF or LF); mlsd selects the line parser.
    static TFtpListItems ParseListing(const QByteArray& data, bool mlsd);
};
