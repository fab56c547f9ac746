#pragma once
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

#include "engine/FtpSessionSettings.h"
#include "engine/FtpSimpleLogger.h"
#include "engine/FtpTransferQueue.h"
#include "engine/FtpWorkerConnection.h"

// Runs the rows of a transfer queue off the GUI thread: each started row goes to a worker, a
// thread of its own with its own FTP session opened like the session's (the same settings,
// TLS and trust decision, UTF-8 choice; TFtpWorkerConnection), which fetches or sends the
// file through that session's facade (temporary name, resume of a partial copy, integrity
// check). A session dropped by the server is opened again as a connection pool's is
// (TFtpReconnect). The worker hands its log lines and result to this object by queued calls;
// the bytes moved are read here every ProgressIntervalMs. Neither side ever waits for the
// other, so the GUI thread stays free while files move.
//
// A download of a file whose listed size is at least TFtpSegmentedDownload::MinSize, with a
// parallel count above 1, comes in ranges: the worker's session learns the file and keeps the
// partial copy, and up to the parallel count of extra sessions (opened for that row, closed
// at its end) fetch the ranges; the row's progress is the sum of its ranges, and a stop of the
// row stops every range. A row whose size is not known goes over the worker's session alone,
// so that small files cost no extra SIZE.
//
// A worker whose row is done waits for the next row with its session open; one idle for
// IdleCloseMs is closed (QUIT), as is every idle one beyond the queue's parallel count. Cancel
// stops that row's worker (its transfer is aborted at the client's next wait) and its thread
// ends; the other rows go on. A row of another server than these settings' fails at once.
//
// Lives on the GUI thread, with the queue; the queue must outlive it. The destructor cuts
// every worker (DropAll) and waits for their threads, which end at once.
class TFtpQueueRunner : public QObject, public IFtpTransferRunner {
    Q_OBJECT
public:
    static constexpr int ProgressIntervalMs = 250;
    static constexpr int DefaultIdleCloseMs = 30 * 1000;

    TFtpQueueRunner(TFtpTransferQueue& queue, const TFtpSessionSettings& settings, const TFtpServerIdentity& server,
                    QObject* parent = nullptr);
    ~TFtpQueueRunner() override;

    // Where the workers' lines go (the session's logger); none: they are dropped.
    void SetLogger(TLogger* logger) { FLogger = logger; }
    void SetIdleCloseMs(int ms) { FIdleCloseMs = ms; }
    const TFtpServerIdentity& Server() const { return FServer; }
    // The type the rows started from now on move in (the session's "Transfer type" menu).
    void SetTransferType(TFtpTransferType type) { FSettings.TransferType = type; }

    void Start(const TFtpTransferRow& row) override;
    void Cancel(int rowId) override;

    // Stops every worker, running or idle (a disconnect); their threads end on their own, and
    // OnAllEnded tells when the last has (the destructor waits for what is left).
    void Shutdown();
    // Shutdown for a program that closes: every worker, also one that is ending already, cuts
    // its session at once (no ABOR, no QUIT, no wait for the server), so that its thread ends
    // within a wait step of the client. The rows keep the states the queue gave them.
    void DropAll();
    std::function<void()> OnAllEnded;
    // Workers alive (running a row, idle, or ending).
    int WorkerCount() const { return int(FWorkers.size() + FEnding.size()); }
    int IdleCount() const;

private:
    struct TWorker;
    struct TResult {
        bool Succeeded = false;
        bool Stopped = false;
        QString Reason;
        QList<TFtpLogLine> Lines;
        QString KeptAs; // a download: the local name its copy got
    };

    std::shared_ptr<TWorker> IdleWorker();
    std::shared_ptr<TWorker> NewWorker();
    static void Work(TWorker* worker, const TFtpSessionSettings& settings, TFtpQueueRunner* runner);
    static TResult RunRow(TFtpWorkerConnection& connection, TFtpReconnect& reconnect, const TFtpTransferRow& row,
                          TWorker& worker, int parallel);
    // A download: a large file in ranges over extra sessions of the worker's own (as the
    // session's Get File does), any other over the worker's session alone.
    // keptAs: the local name the finished copy got (a free name beside the target where that
    // was taken), empty when it got none.
    static bool GetFile(TFtpWorkerConnection& connection, const TFtpTransferRow& row, TWorker& worker,
                        int parallel, QString& keptAs);
    void Finished(TWorker* worker, int rowId, const TResult& result);
    void Ended(TWorker* worker);
    void Retire(std::shared_ptr<TWorker> worker, bool stop); // by value: it may come from FWorkers
    void Log(const QList<TFtpLogLine>& lines);
    void ReportProgress();
    void ReportSizeIfUnknown(const TWorker& worker);
    void CloseIdle();

    TFtpTransferQueue& FQueue;
    TFtpSessionSettings FSettings;
    TFtpServerIdentity FServer;
    QPointer<TLogger> FLogger;
    QList<std::shared_ptr<TWorker>> FWorkers; // serving the queue: running or idle
    QList<std::shared_ptr<TWorker>> FEnding;  // stopped or closed, their threads ending
    QTimer FProgressTimer;
    QTimer FIdleTimer;
    int FIdleCloseMs = DefaultIdleCloseMs;
    quint64 FNextRun = 1;
};
