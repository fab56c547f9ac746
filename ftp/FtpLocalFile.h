#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

// Opens local files that a transfer reads. Only regular files are opened, and the open itself
// never blocks: a FIFO, socket or device given as a file to upload or verify is refused
// instead of waiting for a writer that may never come.
class TFtpLocalFile {
public:
    // The bytes of a local path for the system's calls. Linux names are bytes: a name made
    // from a server's name that is not valid UTF-8 (TFtpNameCodec's escaped bytes) becomes
    // those bytes again, where QFile would turn every such byte into the same U+FFFD.
    static QByteArray NativePath(const QString& path);
    // Opens path for writing into file (which must not be open), created when missing and
    // emptied when present; a symbolic link at path is not followed. Raises
    // EFtpLocalFileError naming purpose and the reason.
    static void OpenForWriting(QFile& file, const QString& path, const QString& purpose);
    // Writes size bytes into file, open for writing at path. Raises EFtpLocalFileError naming
    // the local file, what it was written for (what, as shown) and the system's reason ("No
    // space left on device").
    static void Write(QFile& file, const QString& path, const char* bytes, qint64 size, const QString& what);
    // The size of the file at path in bytes; 0 when it cannot be told.
    static qint64 Size(const QString& path);
    // Opens path read-only into file (which must not be open). Raises EFtpLocalFileError
    // naming purpose ("uploading", "verification") and the reason when the path is not a
    // regular file or cannot be opened.
    static void OpenForReading(QFile& file, const QString& path, const QString& purpose);
};
