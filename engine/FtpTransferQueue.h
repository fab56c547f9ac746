#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "engine/FtpTargetExists.h"
#include "engine/FtpTransferRow.h"
#include "engine/FtpTransferRunner.h"

// The sums of the queue, for the status bar.
struct TFtpQueueTotals {
    int Files = 0;     // rows in the queue
    int FilesDone = 0; // rows done
    int FilesRunning = 0;
    int FilesQueued = 0;
    int FilesFailed = 0;
    int FilesStopped = 0;
    int FilesSkipped = 0;
    qint64 Bytes = 0;          // known sizes of every row that is not skipped
    qint64 BytesDone = 0;      // bytes moved by those rows
    qint64 BytesPerSecond = 0; // of the running rows together
    int SizesUnknown = 0;      // rows (not skipped) whose size is not known yet
};

// The transfer queue of the window: one row per file to download or upload, run by an
// IFtpTransferRunner on up to ParallelCount() transfer connections at a time, oldest queued
// row first. The queue holds the rows and their states only; it never touches a connection
// or a file. Not thread-safe: it lives on one thread (the GUI thread) and the runner reports
// to it there.
//
// A batch is the work from the moment a row is queued in an idle queue to the moment no row
// is queued or running any more; answers "for all" to the target-exists question hold for
// one batch (TargetExists()).
class TFtpTransferQueue {
public:
    static constexpr int MaxParallelCount = 10;

    TFtpTransferQueue() = default;
    TFtpTransferQueue(const TFtpTransferQueue&) = delete;
    TFtpTransferQueue& operator=(const TFtpTransferQueue&) = delete;

    // The runner the queue hands rows to; without one, rows wait in state tsQueued.
    void SetRunner(std::shared_ptr<IFtpTransferRunner> runner);
    // 1 to MaxParallelCount; a higher count starts waiting rows at once, a lower one lets the
    // running rows finish.
    void SetParallelCount(int count);
    int ParallelCount() const { return FParallelCount; }

    // Queues rows (their Id, State, BytesDone, speed and reason are set anew) and starts what
    // the parallel count allows. Returns the new rows' ids.
    QList<int> Add(const QList<TFtpTransferRow>& rows);
    int Add(const TFtpTransferRow& row) { return Add(QList<TFtpTransferRow>{row}).value(0); }
    // Hands queued rows to the runner while fewer than ParallelCount() are running. The queue
    // does this itself after every change; callable when the runner became ready.
    void StartNext();

    // Stops a queued or running row (state tsStopped); false for a finished or unknown row.
    bool Stop(int rowId);
    // Stops the queued and running rows among these, the queued first, so that no stop of a
    // running one starts another of them; returns how many were stopped.
    int StopRows(const QList<int>& rowIds);
    // Stops every queued and running row.
    void StopAll();
    // Queues a failed or stopped row again; false for any other row.
    bool Retry(int rowId);
    // Removes the done and skipped rows.
    void ClearFinished();
    // Removes a row that is not running; false for a running or unknown row.
    bool Remove(int rowId);

    // Reports of the runner for a running row; ignored for any other row.
    void ReportSize(int rowId, qint64 size);
    // A download's copy was kept under another local name (the target's was taken): the row
    // names that file.
    void ReportLocalName(int rowId, const QString& localPath);
    void ReportProgress(int rowId, qint64 bytesDone, qint64 bytesPerSecond);
    void ReportDone(int rowId);
    void ReportFailed(int rowId, const QString& reason);
    void ReportSkipped(int rowId, const QString& reason);

    const QList<TFtpTransferRow>& Rows() const { return FRows; }
    int Count() const { return int(FRows.size()); }
    const TFtpTransferRow& At(int index) const { return FRows.at(index); }
    // The index of a row, -1 for an unknown id.
    int IndexOf(int rowId) const;
    TFtpQueueTotals Totals() const;
    // True when a queued or running row of that server moves path or a file below it (a
    // folder): a delete or a rename of it asks first.
    bool RemotePathInUse(const TFtpServerIdentity& server, const QString& path) const;
    // True while a row is queued or running.
    bool Busy() const { return FQueued + FRunning > 0; }
    int RunningCount() const { return FRunning; }

    // The target-exists question of this batch; the job core asks it through Decide.
    TFtpTargetExistsDecider& TargetExists() { return FTargetExists; }

    // Row changes, in the order a model of the rows needs them (index ranges inclusive).
    std::function<void(int first, int last)> OnBeforeRowsInserted;
    std::function<void(int first, int last)> OnRowsInserted;
    std::function<void(int first, int last)> OnBeforeRowsRemoved;
    std::function<void(int first, int last)> OnRowsRemoved;
    std::function<void(int index)> OnRowChanged;
    // A row is no longer queued or running: it is done, failed, skipped or stopped, or it was
    // removed while queued (then its state is tsStopped). Raised while the queue changes: a
    // handler takes note and acts later.
    std::function<void(const TFtpTransferRow& row)> OnRowEnded;
    // No row is queued or running any more.
    std::function<void()> OnBatchFinished;

private:
    void SetState(int index, TFtpTransferState state);
    void Changed(int index);
    void RemoveRange(int first, int last);
    void RebuildIndex();
    TFtpTransferRow* RunningRow(int rowId);
    void FinishRun(int rowId, TFtpTransferState state, const QString& reason);
    void CheckBatchEnd();

    QList<TFtpTransferRow> FRows;
    QHash<int, int> FIndexById;
    std::shared_ptr<IFtpTransferRunner> FRunner;
    TFtpTargetExistsDecider FTargetExists;
    int FParallelCount = 1;
    int FNextId = 1;
    int FQueued = 0;
    int FRunning = 0;
    int FFirstQueuedHint = 0; // no queued row stands before this index
    bool FStarting = false;   // inside StartNext (a runner may report from Start)
    bool FBatchOpen = false;
};
