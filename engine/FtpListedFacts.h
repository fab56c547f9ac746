#pragma once
#include <QDateTime>
#include <QtGlobal>

// What a folder's listing said about a file it holds: its size and modification time. MLSD
// gives the time to the second in UTC, as MLST does; a LIST line gives it to the minute or the
// day, in the server's own zone, so such a time can only be compared with another LIST's.
struct TFtpListedFacts {
    qint64 Size = -1;
    QDateTime Modified;    // UTC
    bool FromList = false; // the time is a LIST line's

    bool IsKnown() const { return Size >= 0 && Modified.isValid(); }
};
