#pragma once
#include <QFile>
#include <QString>

// Opens local files that a transfer reads. Only regular files are opened, and the open itself
// never blocks: a FIFO, socket or device given as a file to upload or verify is refused
// instead of waiting for a writer that may never come.
class TFtpLocalFile {
public:
    // Opens path read-only into file (which must not be open). Raises EFtpLocalFileError
    // naming purpose ("uploading", "verification") and the reason when the path is not a
    // regular file or cannot be opened.
    static void OpenForReading(QFile& file, const QString& path, const QString& purpose);
};
