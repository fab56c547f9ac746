#pragma once
#include <QString>
#include <QtGlobal>

// Which way a queued file moves.
enum TFtpTransferDirection { tdDownload, tdUpload };

// Where a row of the transfer queue stands. Done and skipped rows are finished; queued,
// running, failed and stopped rows are not (a failed or stopped row can be tried again).
enum TFtpTransferState { tsQueued, tsRunning, tsDone, tsFailed, tsStopped, tsSkipped };

// The server a row belongs to, as far as it can be shown and stored: never a password.
struct TFtpServerIdentity {
    QString Host;
    quint16 Port = 21;
    QString Login;
    QString Protocol = QStringLiteral("ftp"); // "ftp", "ftpes" (explicit TLS), ...

    bool operator==(const TFtpServerIdentity& other) const = default;
};

// One file of the transfer queue. Id is given by the queue and stays the row's name for the
// runner and the view while the row exists; it is never stored.
struct TFtpTransferRow {
    int Id = 0;
    QString Name;
    TFtpTransferDirection Direction = tdDownload;
    QString RemotePath;
    QString LocalPath;
    qint64 Size = -1; // bytes; -1 while unknown
    qint64 BytesDone = 0;
    qint64 BytesPerSecond = 0; // of the running transfer; 0 otherwise
    TFtpTransferState State = tsQueued;
    QString FailureReason; // why it failed (state tsFailed), empty otherwise
    TFtpServerIdentity Server;

    bool Finished() const { return State == tsDone || State == tsSkipped; }
    bool CanRetry() const { return State == tsFailed || State == tsStopped; }
};
