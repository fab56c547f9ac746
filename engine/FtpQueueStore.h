#pragma once
#include <QList>
#include <QString>

#include "engine/FtpTransferRow.h"

// The unfinished rows of one server and login, as read back at start.
struct TFtpQueueGroup {
    TFtpServerIdentity Server;
    QList<TFtpTransferRow> Rows;
};

// What reading the file gave: the rows by server and login (in the order of their first row),
// and a message when the file was damaged and set aside.
struct TFtpQueueLoad {
    QList<TFtpQueueGroup> Groups;
    QString Message;      // empty when the file was sound or absent
    QString SetAsidePath; // where the damaged file went; empty if it stayed (or was sound)
};

// Keeps the unfinished rows of the transfer queue (queued, running, failed, stopped) in a small
// JSON file, so that a crash or a restart loses no work. The file is written whole and
// atomically (QSaveFile) and holds no password: a row names its server by host, port, login
// and protocol only. It is bounded: at most MaxRows rows and MaxFileBytes bytes, each text at
// most MaxTextLength characters; rows beyond are left out when writing. A file that cannot be
// read as such (broken, truncated, of other types, too large) is renamed with a ".damaged"
// suffix and reported, never trusted in part.
class TFtpQueueStore {
public:
    static constexpr int MaxRows = 10000;
    static constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;
    static constexpr int MaxTextLength = 4096;
    static constexpr int FormatVersion = 1;

    // The store at path; DefaultPath() for the program's own.
    explicit TFtpQueueStore(QString path) : FPath(std::move(path)) {}

    // AppDataLocation/transfer-queue.json.
    static QString DefaultPath();
    const QString& Path() const { return FPath; }

    // Writes the unfinished rows (a running row as queued); removes the file when there are
    // none. False, with error set, when the file could not be written; the old one then stays.
    // leftOut, if given, receives how many unfinished rows did not fit.
    bool Save(const QList<TFtpTransferRow>& rows, QString* error = nullptr, int* leftOut = nullptr) const;
    // Reads the file; an absent file gives no rows and no message.
    TFtpQueueLoad Load() const;

private:
    QString SetAside(QString* error) const;

    QString FPath;
};
