#include "component/FernviewSessionThread.h"

#include <QCoreApplication>
#include <QSemaphore>

TFernviewSessionThread::TFernviewSessionThread(QObject* gui)
    : FGuiThread(gui->thread()), FGui(gui), FThread(std::make_unique<QThread>()),
      FWorker(std::make_unique<QObject>()) {
    FThread->setObjectName(QStringLiteral("FernviewSession"));
    FWorker->moveToThread(FThread.get());
    FThread->start();
}

TFernviewSessionThread::~TFernviewSessionThread() {
    Drain();
    FThread->quit();
    while (!FThread->wait(5))
        DeliverGuiCalls();
    FWorker.reset(); // its thread has ended: nothing delivers to it any more
}

void TFernviewSessionThread::Post(std::function<void()> work) {
    QMetaObject::invokeMethod(FWorker.get(), std::move(work), Qt::QueuedConnection);
}

void TFernviewSessionThread::PostToGui(std::function<void()> code) {
    QMetaObject::invokeMethod(FGui, std::move(code), Qt::QueuedConnection);
}

void TFernviewSessionThread::DeliverGuiCalls() {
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
