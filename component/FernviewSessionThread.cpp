/*
 * Runs posted work in order, one piece at a time, on a single thread of its own, and queues calls
 * back to the thread of the GUI object. Post and Loop share the queue under FMutex. Drain and Join
 * deliver GUI calls while they wait, since the work may itself be waiting for one.
 */
#include "component/FernviewSessionThread.h"

#include <QCoreApplication>
#include <QSemaphore>

#include "engine/FtpSimpleLogger.h"

TFernviewSessionThread::TFernviewSessionThread(QObject* gui) : FGuiThread(gui->thread()), FGui(gui) {
    FThread.reset(QThread::create([this] { Loop(); }));
    FThread->setObjectName(QStringLiteral("FernviewSession"));
    FThread->start();
}

TFernviewSessionThread::~TFernviewSessionThread() {
    Join();
}

void TFernviewSessionThread::Join() {
    if (FThread->isFinished())
        return;
    Drain();
    {
        // Set under the lock, so Loop cannot miss it between testing its condition and going to
        // sleep.
        const std::lock_guard lock(FMutex);
        FEnding = true;
    }
    FPosted.notify_one();
    while (!FThread->wait(5))
        DeliverGuiCalls();
}

void TFernviewSessionThread::Loop() {
    // The host sees each line while the work stands at it, as it would on one thread.
    TLogger::SetWaitForDelivery(true);
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(FMutex);
            FPosted.wait(lock, [this] { return FEnding || !FWork.empty(); });
            // FEnding alone does not end the loop: with two pieces still queued, both run first.
            if (FWork.empty())
                return;
            work = std::move(FWork.front());
            FWork.pop_front();
        }
        // Called with the lock released, so work can post more.
        work();
        --FPending;
    }
}

void TFernviewSessionThread::Post(std::function<void()> work) {
    // Counts the running piece too, until it returns.
    ++FPending;
    {
        const std::lock_guard lock(FMutex);
        FWork.push_back(std::move(work));
    }
    FPosted.notify_one();
}

void TFernviewSessionThread::PostToGui(std::function<void()> code) {
    QMetaObject::invokeMethod(FGui, std::move(code), Qt::QueuedConnection);
}

void TFernviewSessionThread::DeliverGuiCalls() {
    // Only queued calls are delivered here; input and paint events stay queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// A marker posted behind everything else: once it has run, so has all work posted before.
void TFernviewSessionThread::Drain() {
    if (!FThread->isRunning())
        return;
    QSemaphore done;
    Post([&done] { done.release(); });
    while (!done.tryAcquire(1, 5))
        DeliverGuiCalls();
}
