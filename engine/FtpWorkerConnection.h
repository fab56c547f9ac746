#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

#include "engine/FtpReconnect.h"
#include "engine/FtpSessionSettings.h"
#include "engine/FtpSimpleLogger.h"

class TFtpClient;
class TFtpConnection;
class IFtpConnection;

// One line of a worker's log, handed to the session's logger on its own thread.
struct TFtpLogLine {
    TLogLevel Level = logInfo;
    QString Message;
};

// An extra connection of a parallel batch: its own FTP client and session facade, made, used
// and destroyed on one worker thread. Lines that the facade logs are kept here, whole and in
// order, until the worker hands them over (TakeLines). A stop asked for through the shared
// flag reaches the client at its next wait: a transfer or check is aborted (ABOR), a connect
// in progress is closed.
//
// Open is the one call that makes the connection from the settings, logs in, changes to the
// folder the session works in, and agrees on UTF-8 as the session did; it closes whatever was
// left first, so a worker whose connection dropped calls it again to go on where it was.
class TFtpWorkerConnection {
public:
    enum TOpenResult {
        orOpen,
        orRefused,      // the server refused another connection (421, or 530 "too many")
        orLoginRefused, // the server refused the login itself (530 and other 5yz answers)
        orFailed        // any other reason; the reason says which
    };

    TFtpWorkerConnection(const TFtpSessionSettings& settings, const QString& initialDir,
                         const std::atomic<bool>& stop);
    ~TFtpWorkerConnection(); // QUIT and close
    TFtpWorkerConnection(const TFtpWorkerConnection&) = delete;
    TFtpWorkerConnection& operator=(const TFtpWorkerConnection&) = delete;

    TOpenResult Open(QString& reason);
    // What Open does, for any client that already has the settings (the session's own one
    // reconnecting too): the session opener's steps (TFtpSessionOpener) with the settings'
    // UTF-8 answer and MLSD facts, into initialDir, then the first data connection's set-up.
    // opening is true while the login runs (a stop then closes the connection).
    static TOpenResult OpenClient(TFtpClient& ftp, IFtpConnection& facade,
                                  const TFtpSessionSettings& settings, const QString& initialDir,
                                  QString& reason, bool* opening = nullptr);
    // What an opening means to a batch that reconnects: a refused login ends it, anything else
    // short of a connection is one failed try.
    static TFtpReconnect::TOpenResult AsReconnectResult(TOpenResult result);
    // Opens the session's own connection again as OpenClient does, in dir. Its client holds
    // its settings already; only the certificate the session accepted is trusted (by its
    // fingerprint) for the new login, and nobody is asked about another one.
    static TFtpReconnect::TOpenResult ReopenSession(IFtpConnection& session,
                                                    const TFtpSessionSettings& settings, const QString& dir,
                                                    QString& reason);
    bool IsOpen() const;
    // QUIT and close; once the drop flag is set, closed at once without QUIT.
    void Close();
    // A flag that, set before the stop flag, makes a stop cut the session instead of winding
    // it down: the connections are closed at once, with no ABOR or QUIT and no wait for the
    // server (the program is closing). Unset: a stop aborts the transfer as usual.
    void SetDropFlag(const std::atomic<bool>* drop) { FDrop = drop; }
    IFtpConnection& Connection();
    // The same facade, for work that keeps it while it runs (a download in ranges).
    std::shared_ptr<IFtpConnection> SharedConnection() const;
    TFtpClient& Ftp() { return *FFtp; }

    // Lines logged since the last call.
    QList<TFtpLogLine> TakeLines();
    // Adds the bytes of every transfer (as they flow) to the given total while counting is on.
    void CountBytesInto(std::atomic<qint64>* total, const std::atomic<bool>* counting) {
        FByteTotal = total;
        FCounting = counting;
    }

    // Whether a failed login means that the server takes no further connection now.
    static bool IsConnectionLimit(int replyCode, const QString& replyText);

private:
    void Log(TLogLevel level, const QString& message) { FLines.append({level, message}); }
    void WaitHook();
    bool Dropping() const { return FDrop && FDrop->load(); }

    TFtpSessionSettings FSettings;
    QString FInitialDir;
    const std::atomic<bool>& FStop;
    const std::atomic<bool>* FDrop = nullptr;
    std::unique_ptr<QObject> FLogOwner; // a logger delivers only while it has an owner
    TLogger* FLogger;                   // owned by FLogOwner
    std::unique_ptr<TFtpClient> FFtp;
    std::shared_ptr<TFtpConnection> FConnection;
    QList<TFtpLogLine> FLines;
    std::atomic<qint64>* FByteTotal = nullptr;
    const std::atomic<bool>* FCounting = nullptr;
    qint64 FTransferBytes = 0; // of the transfer running now
    bool FOpening = false;
};
