#pragma once
#include <QHash>
#include <QString>
#include <QTimer>
#include <functional>

#include "engine/FtpQueueStore.h"
#include "engine/FtpTransferQueue.h"

// Keeps a transfer queue's unfinished rows in its store while the queue runs: a row added,
// removed or changing its state writes the file SaveDelayMs later (changes in between join
// that write); progress alone writes nothing, but each write takes the bytes done so far. It
// follows the queue through the queue's row events, calling whatever handlers were set
// before it; handlers taken over by several followers (this keeper, a view's model) must be
// given back in the reverse order, so destroy them in the reverse order of their creation.
class TFtpQueueKeeper {
public:
    static constexpr int SaveDelayMs = 1000;

    TFtpQueueKeeper(TFtpTransferQueue& queue, TFtpQueueStore store);
    // Writes what waits and gives the queue its earlier handlers back.
    ~TFtpQueueKeeper();
    TFtpQueueKeeper(const TFtpQueueKeeper&) = delete;
    TFtpQueueKeeper& operator=(const TFtpQueueKeeper&) = delete;

    // Rows read at start that wait to be offered again when their server and login connect;
    // they stay in the file, beside the queue's own rows, until taken or dropped.
    void KeepWaiting(const QList<TFtpQueueGroup>& groups);
    const QList<TFtpQueueGroup>& Waiting() const { return FWaiting; }
    // The waiting rows of a server and login, no longer waiting (to be added to the queue).
    QList<TFtpTransferRow> TakeWaiting(const TFtpServerIdentity& server);
    // Forgets the waiting rows of a server and login (the user declined them).
    void DropWaiting(const TFtpServerIdentity& server) { TakeWaiting(server); }

    // Writes now if a change waits (before quitting, say).
    void Flush();
    bool Pending() const { return FPending; }
    const TFtpQueueStore& Store() const { return FStore; }

    // A write failed; error says what and why. The next change tries again.
    std::function<void(const QString& error)> OnSaveFailed;

private:
    void Touch();

    TFtpTransferQueue& FQueue;
    TFtpQueueStore FStore;
    QTimer FTimer;
    bool FPending = false;
    QHash<int, TFtpTransferState> FStates; // by row id: the state last seen
    QList<TFtpQueueGroup> FWaiting;
    decltype(TFtpTransferQueue::OnRowsInserted) FPreviousInserted;
    decltype(TFtpTransferQueue::OnRowsRemoved) FPreviousRemoved;
    decltype(TFtpTransferQueue::OnRowChanged) FPreviousChanged;
};
