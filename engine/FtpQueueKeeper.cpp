/*
 * Turns the queue's row events into delayed saves. The handlers set in the constructor call Touch,
 * which marks a change as pending and starts a one-shot timer; its timeout runs Flush, which gives
 * the store one list of the queue's rows followed by the waiting ones. FStates holds the last seen
 * state by row id, which tells a state change from mere progress.
 */
#include "engine/FtpQueueKeeper.h"

#include <algorithm>
#include <utility>

TFtpQueueKeeper::TFtpQueueKeeper(TFtpTransferQueue& queue, TFtpQueueStore store)
    : FQueue(queue), FStore(std::move(store)) {
    FTimer.setSingleShot(true);
    FTimer.setInterval(SaveDelayMs);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Flush(); });
    // Rows already queued are recorded without Touch, so their first progress event does not count
    // as a state change.
    for (const TFtpTransferRow& row : FQueue.Rows())
        FStates.insert(row.Id, row.State);
    FPreviousInserted = std::exchange(FQueue.OnRowsInserted, [this](int first, int last) {
        for (int index = first; index <= last; ++index)
            FStates.insert(FQueue.At(index).Id, FQueue.At(index).State);
        Touch();
        if (FPreviousInserted)
            FPreviousInserted(first, last);
    });
    FPreviousRemoved = std::exchange(FQueue.OnRowsRemoved, [this](int first, int last) {
        Touch();
        if (FPreviousRemoved)
            FPreviousRemoved(first, last);
    });
    FPreviousChanged = std::exchange(FQueue.OnRowChanged, [this](int index) {
        const TFtpTransferRow& row = FQueue.At(index);
        auto seen = FStates.find(row.Id);
        if (seen == FStates.end() || *seen != row.State) {
            FStates.insert(row.Id, row.State);
            Touch();
        }
        if (FPreviousChanged)
            FPreviousChanged(index);
    });
}

TFtpQueueKeeper::~TFtpQueueKeeper() {
    // This can still call OnSaveFailed, so whatever that handler uses must be alive here.
    Flush();
    FQueue.OnRowsInserted = std::move(FPreviousInserted);
    FQueue.OnRowsRemoved = std::move(FPreviousRemoved);
    FQueue.OnRowChanged = std::move(FPreviousChanged);
}

void TFtpQueueKeeper::Touch() {
    FPending = true;
    // A running timer is not restarted, so steady changes cannot postpone the write: those at 0,
    // 400 and 900 ms share the one due at 1000 ms.
    if (!FTimer.isActive())
        FTimer.start();
}

void TFtpQueueKeeper::Flush() {
    FTimer.stop();
    if (!FPending)
        return;
    // Cleared before saving, so a Touch made from OnSaveFailed stays pending.
    FPending = false;
    // Rows gone from the queue leave the snapshot here, once per write.
    QHash<int, TFtpTransferState> states;
    for (const TFtpTransferRow& row : FQueue.Rows())
        states.insert(row.Id, row.State);
    FStates = std::move(states);
    QList<TFtpTransferRow> rows = FQueue.Rows();
    for (const TFtpQueueGroup& group : std::as_const(FWaiting))
        rows.append(group.Rows);
    QString error;
    if (!FStore.Save(rows, &error) && OnSaveFailed)
        OnSaveFailed(error);
}

void TFtpQueueKeeper::KeepWaiting(const QList<TFtpQueueGroup>& groups) {
    for (const TFtpQueueGroup& group : groups) {
        // Merging keeps one group per server, so TakeWaiting can stop at its first match.
        auto same = std::find_if(FWaiting.begin(), FWaiting.end(), [&](const TFtpQueueGroup& waiting) {
            return waiting.Server == group.Server;
        });
        if (same == FWaiting.end())
            FWaiting.append(group);
        else
            same->Rows.append(group.Rows);
    }
    Touch();
}

QList<TFtpTransferRow> TFtpQueueKeeper::TakeWaiting(const TFtpServerIdentity& server) {
    QList<TFtpTransferRow> rows;
    for (qsizetype i = 0; i < FWaiting.size(); ++i) {
        if (FWaiting[i].Server == server) {
            rows = FWaiting.takeAt(i).Rows;
            Touch();
            break;
        }
    }
    return rows;
}
