#include "engine/FtpQueueRunner.h"

#include <QFileInfo>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "engine/FtpInterfaces.h"
#include "engine/FtpReconnect.h"
#include "engine/FtpSegmentedDownload.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpErrors.h"
#include "ftp/FtpText.h"
#include "platform/TextLookup.h"

namespace {
// Idle sessions are looked at this often.
constexpr int IdleCheckMs = 1000;
} // namespace

// One worker: its thread and what the two sides share. The session itself lives on the
// worker's thread only (in Work).
struct TFtpQueueRunner::TWorker {
    std::unique_ptr<QThread> Thread;
    std::atomic<bool> Stop{false};
    std::atomic<bool> Drop{false}; // set before Stop: the stop cuts the session
    std::atomic<qint64> Bytes{0};
    std::atomic<bool> Counting{true};
    std::atomic<qint64> Size{-1}; // the largest size a transfer of the row announced
    std::mutex Mutex;
    std::condition_variable Wake;
    // Guarded by Mutex:
    std::optional<TFtpTransferRow> Job;
    TFtpTransferType JobType = ftBinary;
    int JobParallel = 1; // the queue's parallel count when the row started
    bool Quit = false;
    // The GUI thread only:
    int RowId = 0;   // the row it runs; 0 while idle
    QString FinalFile; // a download's local file, which tells the size once the row is done
    quint64 Run = 0; // which start of a row, so that a late result of an earlier one is known
    QElapsedTimer IdleSince;
    QElapsedTimer SpeedClock;
    qint64 LastBytes = 0;
    qint64 Speed = 0;
};

TFtpQueueRunner::TFtpQueueRunner(TFtpTransferQueue& queue, const TFtpSessionSettings& settings,
                                 const TFtpServerIdentity& server, QObject* parent)
    : QObject(parent), FQueue(queue), FSettings(settings), FServer(server) {
    FProgressTimer.setInterval(ProgressIntervalMs);
    connect(&FProgressTimer, &QTimer::timeout, this, [this] { ReportProgress(); });
    FIdleTimer.setInterval(IdleCheckMs);
    connect(&FIdleTimer, &QTimer::timeout, this, [this] { CloseIdle(); });
}

TFtpQueueRunner::~TFtpQueueRunner() {
    DropAll();
    for (const std::shared_ptr<TWorker>& worker : FEnding)
        worker->Thread->wait();
    FEnding.clear();
}

int TFtpQueueRunner::IdleCount() const {
    return int(std::count_if(FWorkers.cbegin(), FWorkers.cend(),
                             [](const std::shared_ptr<TWorker>& worker) { return worker->RowId == 0; }));
}

void TFtpQueueRunner::Start(const TFtpTransferRow& row) {
    if (!(row.Server == FServer)) {
        FQueue.ReportFailed(row.Id, FernviewText(TFernviewText::Id("it belongs to another server or login")));
        return;
    }
    std::shared_ptr<TWorker> worker = IdleWorker();
    if (!worker)
        worker = NewWorker();
    worker->RowId = row.Id;
    worker->FinalFile = row.Direction == tdDownload ? row.LocalPath : QString();
    worker->Run = FNextRun++;
    worker->Bytes = 0;
    worker->Size = -1;
    worker->LastBytes = 0;
    worker->Speed = 0;
    worker->SpeedClock.start();
    {
        const std::lock_guard lock(worker->Mutex);
        worker->Job = row;
        worker->JobType = FSettings.TransferType;
        worker->JobParallel = FQueue.ParallelCount();
    }
    worker->Wake.notify_one();
    if (!FProgressTimer.isActive())
        FProgressTimer.start();
}

std::shared_ptr<TFtpQueueRunner::TWorker> TFtpQueueRunner::IdleWorker() {
    for (const std::shared_ptr<TWorker>& worker : FWorkers)
        if (worker->RowId == 0)
            return worker;
    return nullptr;
}

std::shared_ptr<TFtpQueueRunner::TWorker> TFtpQueueRunner::NewWorker() {
    auto worker = std::make_shared<TWorker>();
    TWorker* raw = worker.get(); // the runner keeps it alive until its thread has ended
    worker->Thread.reset(QThread::create([raw, settings = FSettings, runner = this] { Work(raw, settings, runner); }));
    worker->Thread->setObjectName(QStringLiteral("FtpQueueWorker"));
    FWorkers.append(worker);
    worker->Thread->start();
    return worker;
}

// The worker's thread: one session, serving row after row until it is told to quit or stop.
void TFtpQueueRunner::Work(TWorker* worker, const TFtpSessionSettings& settings, TFtpQueueRunner* runner) {
    {
        TFtpWorkerConnection connection(settings, QString(), worker->Stop);
        connection.SetDropFlag(&worker->Drop);
        connection.CountBytesInto(&worker->Bytes, &worker->Counting);
        // A row queued without a size (a file of a folder download) learns it from its transfer.
        const auto workBegin = connection.Ftp().OnWorkBegin;
        connection.Ftp().OnWorkBegin = [workBegin, worker](TWorkMode mode, qint64 max) {
            if (workBegin)
                workBegin(mode, max);
            if (max > worker->Size.load())
                worker->Size.store(max);
        };
        TFtpReconnect reconnect(connection.Connection().GetLogger(), [worker] { return worker->Stop.load(); }, {});
        for (;;) {
            TFtpTransferRow row;
            int parallel = 1;
            {
                std::unique_lock lock(worker->Mutex);
                worker->Wake.wait(lock, [worker] { return worker->Quit || worker->Job.has_value(); });
                if (!worker->Job)
                    break;
                row = *worker->Job;
                worker->Job.reset();
                connection.Ftp().SetTransferType(worker->JobType);
                parallel = worker->JobParallel;
            }
            TResult result = RunRow(connection, reconnect, row, *worker, parallel);
            result.Lines = connection.TakeLines();
            QMetaObject::invokeMethod(
                runner, [runner, worker, id = row.Id, result] { runner->Finished(worker, id, result); },
                Qt::QueuedConnection);
            if (worker->Stop.load())
                break;
        }
        connection.Close(); // QUIT, still on this thread
        const QList<TFtpLogLine> lines = connection.TakeLines();
        if (!lines.isEmpty())
            QMetaObject::invokeMethod(runner, [runner, lines] { runner->Log(lines); }, Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(runner, [runner, worker] { runner->Ended(worker); }, Qt::QueuedConnection);
}

// Opens the session when it is not open (a refusal fails the row with the reason), then moves
// the file; a session lost on the way is opened again and the file continued.
TFtpQueueRunner::TResult TFtpQueueRunner::RunRow(TFtpWorkerConnection& connection, TFtpReconnect& reconnect,
                                                 const TFtpTransferRow& row, TWorker& worker, int parallel) {
    const std::atomic<bool>& stop = worker.Stop;
    TResult result;
    IFtpConnection& facade = connection.Connection();
    if (!connection.IsOpen()) {
        QString reason;
        if (connection.Open(reason) != TFtpWorkerConnection::orOpen) {
            result.Stopped = stop.load();
            result.Reason = FtpText::Printable(reason);
            return result;
        }
    }
    const TFtpReconnect::TOpen open = [&connection](QString& reason) {
        return TFtpWorkerConnection::AsReconnectResult(connection.Open(reason));
    };
    const auto transfer = [&]() -> bool {
        try {
            if (row.Direction == tdDownload)
                return GetFile(connection, row, worker, parallel, result.KeptAs);
            facade.SetResumeUploads(row.ResumeTarget);
            return facade.PutFile(row.LocalPath, row.RemotePath);
        } catch (const EFtpError& error) {
            facade.GetLogger()->Log(logInfo, FtpText::Printable(error.Message()));
            return false;
        }
    };
    const TFtpReconnect::TStepOutcome outcome =
        reconnect.RunStep(facade, transfer, open, QStringLiteral("\"%1\"").arg(FtpText::Printable(row.Name)));
    result.Succeeded = outcome.Succeeded;
    result.Stopped = !outcome.Succeeded && stop.load();
    return result;
}

bool TFtpQueueRunner::GetFile(TFtpWorkerConnection& connection, const TFtpTransferRow& row, TWorker& worker,
                              int parallel, QString& keptAs) {
    const TFtpExistingLocalFile existing = row.ReplaceTarget ? elReplace : elKeepBoth;
    if (parallel <= 1 || row.Size < TFtpSegmentedDownload::MinSize) {
        const bool fetched = connection.Connection().GetFile(row.RemotePath, row.LocalPath, existing);
        keptAs = connection.Connection().LastDownloadName();
        return fetched;
    }
    // The type, REST STREAM and the size the server gives now are the segmented download's to
    // judge; it falls back on this session's single stream with a line where they say no.
    TFtpSegmentedDownload segmented(connection.SharedConnection(), parallel);
    segmented.SetStopCheck([&worker] { return worker.Stop.load(); });
    segmented.SetDropCheck([&worker] { return worker.Drop.load(); });
    segmented.OnProgress = [&worker](qint64 done, qint64 total) {
        worker.Bytes.store(done);
        if (total > worker.Size.load())
            worker.Size.store(total);
    };
    const bool fetched = segmented.GetFile(row.RemotePath, row.LocalPath, existing, row.Size);
    keptAs = segmented.KeptAs();
    return fetched;
}

// The reason of a failure: the last line the transfer logged as an error, else its last line.
void TFtpQueueRunner::Finished(TWorker* worker, int rowId, const TResult& result) {
    Log(result.Lines);
    const auto serving = std::find_if(FWorkers.cbegin(), FWorkers.cend(),
                                      [worker](const std::shared_ptr<TWorker>& w) { return w.get() == worker; });
    if (serving == FWorkers.cend() || (*serving)->RowId != rowId)
        return; // stopped: the queue has counted the row stopped already
    ReportSizeIfUnknown(*worker);
    worker->RowId = 0;
    worker->IdleSince.start();
    if (!FIdleTimer.isActive())
        FIdleTimer.start();
    if (result.Succeeded) {
        const int index = FQueue.IndexOf(rowId);
        // A copy kept under a free name ("name (1)") is that file: the row shows its name.
        if (!result.KeptAs.isEmpty() && result.KeptAs != worker->FinalFile) {
            worker->FinalFile = result.KeptAs;
            FQueue.ReportLocalName(rowId, result.KeptAs);
        }
        const QFileInfo fetched(worker->FinalFile);
        if (index >= 0 && FQueue.At(index).Size < 0 && !worker->FinalFile.isEmpty() && fetched.isFile())
            FQueue.ReportSize(rowId, fetched.size());
        FQueue.ReportProgress(rowId, worker->Bytes.load(), 0);
        FQueue.ReportDone(rowId);
        return;
    }
    QString reason = result.Reason;
    for (qsizetype i = result.Lines.size() - 1; i >= 0 && reason.isEmpty(); --i)
        if (result.Lines.at(i).Level == logError)
            reason = result.Lines.at(i).Message;
    if (reason.isEmpty() && !result.Lines.isEmpty())
        reason = result.Lines.constLast().Message;
    if (reason.isEmpty())
        reason = FernviewText(TFernviewText::Id("the transfer failed"));
    FQueue.ReportFailed(rowId, reason);
}

void TFtpQueueRunner::Ended(TWorker* worker) {
    for (QList<std::shared_ptr<TWorker>>* list : {&FEnding, &FWorkers}) {
        for (qsizetype i = 0; i < list->size(); ++i) {
            if (list->at(i).get() != worker)
                continue;
            const std::shared_ptr<TWorker> ended = list->takeAt(i);
            ended->Thread->wait(); // its function has returned
            if (FWorkers.isEmpty() && FEnding.isEmpty() && OnAllEnded)
                OnAllEnded();
            return;
        }
    }
}

void TFtpQueueRunner::Cancel(int rowId) {
    for (const std::shared_ptr<TWorker>& worker : FWorkers) {
        if (worker->RowId == rowId) {
            Retire(worker, true);
            return;
        }
    }
}

// The worker serves no more rows: stopped, its transfer aborts at once; else it quits when idle.
void TFtpQueueRunner::Retire(std::shared_ptr<TWorker> worker, bool stop) {
    FWorkers.removeOne(worker);
    FEnding.append(worker);
    worker->RowId = 0;
    if (stop)
        worker->Stop = true;
    {
        const std::lock_guard lock(worker->Mutex);
        worker->Quit = true;
    }
    worker->Wake.notify_one();
}

void TFtpQueueRunner::Shutdown() {
    const QList<std::shared_ptr<TWorker>> workers = FWorkers;
    for (const std::shared_ptr<TWorker>& worker : workers)
        Retire(worker, true);
    FProgressTimer.stop();
    FIdleTimer.stop();
}

void TFtpQueueRunner::DropAll() {
    for (const QList<std::shared_ptr<TWorker>>* list : {&FWorkers, &FEnding})
        for (const std::shared_ptr<TWorker>& worker : *list)
            worker->Drop = true; // before the stop that Shutdown sets
    for (const std::shared_ptr<TWorker>& worker : FEnding)
        worker->Stop = true;
    Shutdown();
}

void TFtpQueueRunner::Log(const QList<TFtpLogLine>& lines) {
    if (!FLogger)
        return;
    for (const TFtpLogLine& line : lines)
        FLogger->Log(line.Level, line.Message);
}

void TFtpQueueRunner::ReportProgress() {
    bool running = false;
    for (const std::shared_ptr<TWorker>& worker : FWorkers) {
        if (worker->RowId == 0)
            continue;
        running = true;
        const qint64 bytes = worker->Bytes.load();
        const qint64 elapsed = worker->SpeedClock.restart();
        if (elapsed > 0) {
            const qint64 now = qMax<qint64>(0, bytes - worker->LastBytes) * 1000 / elapsed;
            worker->Speed = worker->Speed == 0 ? now : (worker->Speed + now) / 2; // a calmer figure
        }
        worker->LastBytes = bytes;
        ReportSizeIfUnknown(*worker);
        FQueue.ReportProgress(worker->RowId, bytes, worker->Speed);
    }
    if (!running)
        FProgressTimer.stop();
}

// Closes sessions idle for IdleCloseMs, and idle ones beyond the parallel count at once.
void TFtpQueueRunner::CloseIdle() {
    int idle = IdleCount();
    const QList<std::shared_ptr<TWorker>> workers = FWorkers;
    for (const std::shared_ptr<TWorker>& worker : workers) {
        if (worker->RowId != 0)
            continue;
        if (worker->IdleSince.elapsed() >= FIdleCloseMs || int(FWorkers.size()) > FQueue.ParallelCount()) {
            Retire(worker, false);
            --idle;
        }
    }
    if (idle == 0)
        FIdleTimer.stop();
}

void TFtpQueueRunner::ReportSizeIfUnknown(const TWorker& worker) {
    const qint64 size = worker.Size.load();
    const int index = FQueue.IndexOf(worker.RowId);
    if (size > 0 && index >= 0 && FQueue.At(index).Size < 0)
        FQueue.ReportSize(worker.RowId, size);
}
