#pragma once
#include <QByteArray>
#include <QDateTime>

#include "ftp/FtpListItem.h"

// Parses the lines of directory listings into entries. A line that cannot be parsed is
// skipped (false), never guessed. Names are decoded with TFtpNameCodec so that they go back
// to the server byte for byte.
class TFtpListParser {
public:
    // One MLSD line (RFC 3659 7.2): "fact=value;fact=value; name". Entries of type cdir and
    // pdir ("." and "..") are returned with their names so callers can skip them. A line
    // without a type fact is skipped. Dates (modify) are UTC.
    [[nodiscard]] static bool ParseMlsdLine(const QByteArray& line, TFtpListItem& item);
    // The unique fact of the listed directory itself (its cdir entry) in an MLSD listing;
    // empty when the listing has no such entry or fact.
    static QString MlsdDirectoryIdentity(const QByteArray& data);
    // One LIST line in the Unix "ls -l" forms or the MS-DOS/IIS form. "total N" lines and
    // other non-entry lines give false. Dates are the server's local time, taken as given.
    // A Unix date without a year gets the year that puts it at most one day after now.
    static bool ParseListLine(const QByteArray& line, TFtpListItem& item);
    static bool ParseListLine(const QByteArray& line, TFtpListItem& item, const QDateTime& now);
    // A whole listing (lines ended by CR LF or LF); mlsd selects the line parser. Leaves out
    // the entries for the directory itself and its parent (".", "..", cdir, pdir).
    static TFtpListItems ParseListing(const QByteArray& data, bool mlsd);
};
