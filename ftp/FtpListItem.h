#pragma once
#include <QDateTime>
#include <QList>
#include <QString>

// Kind of a directory listing entry.
enum TFtpListItemType {
    litFile,
    litDirectory,
    litSymbolicLink,    // a link to a file, or a link whose target kind is unknown
    litSymbolicLinkDir, // a link known to point at a directory
    litOther            // devices, pipes, sockets and other special entries
};

// One entry of a detailed directory listing (MLSD or LIST).
struct TFtpListItem {
    QString FileName; // the entry's name, decoded losslessly (see TFtpNameCodec)
    TFtpListItemType ItemType = litFile;
    qint64 Size = 0;
    bool SizeAvail = false;
    QDateTime ModifiedDate; // invalid when the listing gave no date
    QString LinkTarget;     // "name -> target" forms of LIST; empty otherwise
    // The server's identity of what the entry names (the MLSD "unique" fact, RFC 3659
    // 7.5.2): equal values name the same file or folder. Empty when not given.
    QString Unique;
};

using TFtpListItems = QList<TFtpListItem>;
