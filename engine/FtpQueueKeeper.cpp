#include "engine/FtpQueueKeeper.h"

#include <utility>

TFtpQueueKeeper::TFtpQueueKeeper(TFtpTransferQueue& queue, TFtpQueueStore store)
    : FQueue(queue), FStore(std::move(store)) {
    FTimer.setSingleShot(true);
    FTimer.setInterval(SaveDelayMs);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Flush(); });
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
    Flush();
    FQueue.OnRowsInserted = std::move(FPreviousInserted);
    FQueue.OnRowsRemoved = std::move(FPreviousRemoved);
    FQueue.OnRowChanged = std::move(FPreviousChanged);
}

void TFtpQueueKeeper::Touch() {
    FPending = true;
    if (!FTimer.isActive())
        FTimer.start();
}

void TFtpQueueKeeper::Flush() {
    FTimer.stop();
    if (!FPending)
        return;
    FPending = false;
    // Rows gone from the queue leave the snapshot here, once per write.
    QHash<int, TFtpTransferState> states;
    for (const TFtpTransferRow& row : FQueue.Rows())
        states.insert(row.Id, row.State);
    FStates = std::move(states);
    QString error;
    if (!FStore.Save(FQueue.Rows(), &error) && OnSaveFailed)
        OnSaveFailed(error);
}
