/*
 * Keeps the list of transfer rows and moves each through its states, handing queued rows to the
 * runner while slots are free. Adding, retrying, stopping and finishing a row lead back to
 * StartNext, which fills the slots and then checks whether the batch has ended. SetState keeps the
 * queued and running counts in step with the rows, and both slot filling and the end of a batch
 * depend on those counts. Runner reports pass through RunningRow, which drops those for rows that
 * are not running. Callers use ids because indexes shift when rows are removed.
 */
#include "engine/FtpTransferQueue.h"

#include <QFileInfo>
#include <algorithm>

void TFtpTransferQueue::SetRunner(std::shared_ptr<IFtpTransferRunner> runner) {
    FRunner = std::move(runner);
    StartNext();
}

void TFtpTransferQueue::SetParallelCount(int count) {
    // A count of 0 becomes 1 and 50 becomes 10, so at least one slot exists.
    FParallelCount = std::clamp(count, 1, MaxParallelCount);
    StartNext();
}

QList<int> TFtpTransferQueue::Add(const QList<TFtpTransferRow>& rows) {
    QList<int> ids;
    if (rows.isEmpty())
        return ids;
    const int first = Count();
    const int last = first + int(rows.size()) - 1;
    // Raised while the list still has its old length; its counterpart follows once rows, index and
    // counts are all updated.
    if (OnBeforeRowsInserted)
        OnBeforeRowsInserted(first, last);
    for (TFtpTransferRow row : rows) {
        row.Id = FNextId++;
        row.State = tsQueued;
        row.BytesDone = 0;
        row.BytesPerSecond = 0;
        row.FailureReason.clear();
        // The size before the append is the index the row is about to get. FFirstQueuedHint needs
        // no change, as new rows stand behind it.
        FIndexById.insert(row.Id, int(FRows.size()));
        FRows.append(row);
        ids.append(row.Id);
    }
    FQueued += int(rows.size());
    FBatchOpen = true;
    if (OnRowsInserted)
        OnRowsInserted(first, last);
    StartNext();
    return ids;
}

void TFtpTransferQueue::StartNext() {
    // A runner that reports from inside Start comes back here through FinishRun. The nested call
    // returns at once, and the outer loop sees the freed slot on its next pass, so many instantly
    // finished rows do not deepen the stack.
    if (FStarting)
        return;
    if (!FRunner) {
        CheckBatchEnd();
        return;
    }
    FStarting = true;
    while (FRunning < FParallelCount && FQueued > 0) {
        int index = FFirstQueuedHint;
        while (index < Count() && FRows[index].State != tsQueued)
            ++index;
        if (index >= Count())
            break; // the counts say otherwise; never loop on it
        // Moved on before Start is called, so that a Retry made from inside Start can still lower
        // it.
        FFirstQueuedHint = index + 1;
        TFtpTransferRow& row = FRows[index];
        row.BytesDone = 0;
        row.BytesPerSecond = 0;
        SetState(index, tsRunning);
        Changed(index);
        // A copy, because calls made from inside Start may add or remove rows and leave a
        // reference into FRows dangling.
        const TFtpTransferRow started = FRows[index];
        FRunner->Start(started);
    }
    FStarting = false;
    // CheckBatchEnd does nothing while FStarting is set, so a batch whose last row finished inside
    // Start is closed here.
    CheckBatchEnd();
}

bool TFtpTransferQueue::Stop(int rowId) {
    const int index = IndexOf(rowId);
    if (index < 0)
        return false;
    const TFtpTransferState was = FRows[index].State;
    if (was != tsQueued && was != tsRunning)
        return false;
    FRows[index].BytesPerSecond = 0;
    // The row is marked stopped before Cancel, so anything the runner reports from within Cancel
    // no longer finds a running row and is dropped.
    SetState(index, tsStopped);
    Changed(index);
    if (was == tsRunning && FRunner)
        FRunner->Cancel(rowId);
    StartNext();
    return true;
}

int TFtpTransferQueue::StopRows(const QList<int>& rowIds) {
    QList<int> running;
    int stopped = 0;
    for (int rowId : rowIds) {
        const int index = IndexOf(rowId);
        if (index < 0)
            continue;
        // Suppose row 1 runs and rows 2 and 3 wait. Stopping row 1 first would let StartNext start
        // row 2, only for it to be cancelled next; stopping the waiting rows in this pass avoids
        // that.
        if (FRows[index].State == tsQueued) {
            SetState(index, tsStopped);
            Changed(index);
            ++stopped;
        } else if (FRows[index].State == tsRunning) {
            running.append(rowId);
        }
    }
    // Stop looks the row up again, so a row that ended in the meantime, or an id listed twice,
    // adds 0 to the count.
    for (int rowId : running)
        stopped += Stop(rowId);
    // Needed when only queued rows were stopped, as this path has not gone through Stop and
    // StartNext.
    CheckBatchEnd();
    return stopped;
}

void TFtpTransferQueue::StopAll() {
    // Ids are collected first because stopping rows raises callbacks and changes states while
    // StopRows works.
    QList<int> ids;
    ids.reserve(FRows.size());
    for (const TFtpTransferRow& row : FRows)
        ids.append(row.Id);
    StopRows(ids);
}

bool TFtpTransferQueue::Retry(int rowId) {
    const int index = IndexOf(rowId);
    if (index < 0 || !FRows[index].CanRetry())
        return false;
    TFtpTransferRow& row = FRows[index];
    row.BytesDone = 0;
    row.BytesPerSecond = 0;
    row.FailureReason.clear();
    SetState(index, tsQueued);
    // The row keeps its place in the list, possibly before the hint, where the search would miss
    // it. It therefore runs ahead of queued rows further down.
    FFirstQueuedHint = std::min(FFirstQueuedHint, index);
    // Retrying a row in an idle queue opens a new batch, with no remembered "for all" answers.
    FBatchOpen = true;
    Changed(index);
    StartNext();
    return true;
}

void TFtpTransferQueue::ClearFinished() {
    // From the end, one contiguous range at a time, so that a model sees few removals.
    int index = Count() - 1;
    while (index >= 0) {
        if (!FRows[index].Finished()) {
            --index;
            continue;
        }
        const int last = index;
        while (index - 1 >= 0 && FRows[index - 1].Finished())
            --index;
        // For done, failed, done, done this removes 2 to 3 and later 0 to 0. Going downwards keeps
        // the lower indexes valid after each removal. Finished rows are in neither count, so the
        // batch state is unaffected.
        RemoveRange(index, last);
        --index;
    }
}

bool TFtpTransferQueue::Remove(int rowId) {
    const int index = IndexOf(rowId);
    if (index < 0 || FRows[index].State == tsRunning)
        return false;
    RemoveRange(index, index);
    // Removing the last queued row can end the batch.
    CheckBatchEnd();
    return true;
}

void TFtpTransferQueue::ReportSize(int rowId, qint64 size) {
    if (TFtpTransferRow* row = RunningRow(rowId)) {
        row->Size = size;
        Changed(IndexOf(rowId));
    }
}

void TFtpTransferQueue::ReportLocalName(int rowId, const QString& localPath) {
    if (TFtpTransferRow* row = RunningRow(rowId)) {
        row->LocalPath = localPath;
        row->Name = QFileInfo(localPath).fileName();
        Changed(IndexOf(rowId));
    }
}

void TFtpTransferQueue::ReportProgress(int rowId, qint64 bytesDone, qint64 bytesPerSecond) {
    if (TFtpTransferRow* row = RunningRow(rowId)) {
        // Negative values become 0; there is no upper limit, so BytesDone may pass a Size that was
        // reported too small.
        row->BytesDone = std::max<qint64>(0, bytesDone);
        row->BytesPerSecond = std::max<qint64>(0, bytesPerSecond);
        Changed(IndexOf(rowId));
    }
}

void TFtpTransferQueue::ReportDone(int rowId) {
    FinishRun(rowId, tsDone, QString());
}

void TFtpTransferQueue::ReportFailed(int rowId, const QString& reason) {
    FinishRun(rowId, tsFailed, reason);
}

void TFtpTransferQueue::ReportSkipped(int rowId, const QString& reason) {
    FinishRun(rowId, tsSkipped, reason);
}

void TFtpTransferQueue::FinishRun(int rowId, TFtpTransferState state, const QString& reason) {
    TFtpTransferRow* row = RunningRow(rowId);
    if (!row)
        return;
    const int index = IndexOf(rowId);
    row->BytesPerSecond = 0;
    // A done row shows its full size even if the last progress report came earlier; with an
    // unknown size the last reported count stays.
    if (state == tsDone && row->Size >= 0)
        row->BytesDone = row->Size;
    // Set before SetState, since OnRowEnded receives the row from there. Skipped rows carry their
    // reason in this field too.
    row->FailureReason = reason;
    SetState(index, state);
    Changed(index);
    StartNext();
}

int TFtpTransferQueue::IndexOf(int rowId) const {
    return FIndexById.value(rowId, -1);
}

TFtpQueueTotals TFtpTransferQueue::Totals() const {
    TFtpQueueTotals totals;
    totals.Files = Count();
    for (const TFtpTransferRow& row : FRows) {
        switch (row.State) {
        case tsDone:
            ++totals.FilesDone;
            break;
        case tsRunning:
            ++totals.FilesRunning;
            break;
        case tsQueued:
            ++totals.FilesQueued;
            break;
        case tsFailed:
            ++totals.FilesFailed;
            break;
        case tsStopped:
            ++totals.FilesStopped;
            break;
        case tsSkipped:
            ++totals.FilesSkipped;
            break;
        }
        // Skipped rows count as files but add nothing to the byte sums. A done row of 100 bytes, a
        // running one of unknown size with 30 moved and a skipped one of 500 give Bytes 100,
        // BytesDone 130 and SizesUnknown 1.
        if (row.State == tsSkipped)
            continue;
        if (row.Size >= 0)
            totals.Bytes += row.Size;
        else
            ++totals.SizesUnknown;
        totals.BytesDone += row.BytesDone;
        totals.BytesPerSecond += row.BytesPerSecond;
    }
    return totals;
}

namespace {

// A remote path without its trailing slashes; the root stays "/".
QString WithoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

bool TFtpTransferQueue::RemotePathInUse(const TFtpServerIdentity& server, const QString& path) const {
    const QString used = WithoutTrailingSlash(path);
    if (used.isEmpty())
        return false;
    // The added slash keeps siblings apart: "/pub" matches "/pub/a" but not "/public/a". For the
    // root, "/" itself is the prefix.
    const QString below = used.endsWith(u'/') ? used : used + u'/';
    for (const TFtpTransferRow& row : FRows) {
        // Servers are equal only if host, port, login and protocol all match, so the same host
        // under another login does not count.
        if ((row.State != tsQueued && row.State != tsRunning) || !(row.Server == server))
            continue;
        if (row.RemotePath == used || row.RemotePath.startsWith(below))
            return true;
    }
    return false;
}

void TFtpTransferQueue::SetState(int index, TFtpTransferState state) {
    TFtpTransferState& current = FRows[index].State;
    // Taken before the assignment below, because current refers to the row's own state.
    const bool wasActive = current == tsQueued || current == tsRunning;
    // Each comparison counts as 0 or 1. Going from queued to running takes one from FQueued and
    // adds one to FRunning, and OnRowEnded stays silent.
    FQueued -= current == tsQueued;
    FRunning -= current == tsRunning;
    current = state;
    FQueued += state == tsQueued;
    FRunning += state == tsRunning;
    if (wasActive && state != tsQueued && state != tsRunning && OnRowEnded)
        OnRowEnded(FRows[index]);
}

void TFtpTransferQueue::Changed(int index) {
    if (OnRowChanged && index >= 0)
        OnRowChanged(index);
}

void TFtpTransferQueue::RemoveRange(int first, int last) {
    if (OnBeforeRowsRemoved)
        OnBeforeRowsRemoved(first, last);
    // Only queued rows are taken out of the counts here, so callers must not pass a range with a
    // running row; FRunning would stay too high and block a slot.
    for (int index = first; index <= last; ++index)
        if (FRows[index].State == tsQueued)
            SetState(index, tsStopped); // leaves the counts right for the removed rows
    FRows.remove(first, last - first + 1);
    // Rows behind the removed range have moved down, so their stored indexes are out of date until
    // this has run.
    RebuildIndex();
    // May be lower than necessary, which only costs a longer search; too high a value would hide
    // queued rows.
    FFirstQueuedHint = std::min(FFirstQueuedHint, first);
    if (OnRowsRemoved)
        OnRowsRemoved(first, last);
}

void TFtpTransferQueue::RebuildIndex() {
    FIndexById.clear();
    FIndexById.reserve(FRows.size());
    for (int index = 0; index < Count(); ++index)
        FIndexById.insert(FRows[index].Id, index);
}

// The pointer leads into FRows and holds only until rows are added or removed.
TFtpTransferRow* TFtpTransferQueue::RunningRow(int rowId) {
    const int index = IndexOf(rowId);
    if (index < 0 || FRows[index].State != tsRunning)
        return nullptr;
    return &FRows[index];
}

void TFtpTransferQueue::CheckBatchEnd() {
    if (!FBatchOpen || Busy() || FStarting)
        return;
    // Closed and reset before the callback, so a handler that adds rows opens a fresh batch whose
    // own "for all" answers are not wiped afterwards.
    FBatchOpen = false;
    FTargetExists.Reset();
    if (OnBatchFinished)
        OnBatchFinished();
}
