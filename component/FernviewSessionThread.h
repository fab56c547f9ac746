#pragma once
#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <utility>

#include "component/FernviewThreadCall.h"

// The thread on which the session's protocol work runs, one job at a time: the session's FTP
// client (its sockets are made and used there), the facade, the collector and the batches.
// What touches widgets goes back to the GUI thread: CallOnGui runs code there and blocks the
// session thread until it has run (a question shown to the user, a row of the list), never
// the other way round; PostToGui queues code without waiting. Both keep their order.
class TFernviewSessionThread {
public:
    // gui: an object of the GUI thread whose lifetime spans this one's.
    explicit TFernviewSessionThread(QObject* gui);
    // Joins the thread; the job that runs must have been told to end.
    ~TFernviewSessionThread();
    TFernviewSessionThread(const TFernviewSessionThread&) = delete;
    TFernviewSessionThread& operator=(const TFernviewSessionThread&) = delete;

    // Runs work on the session thread after what was posted before; returns at once.
    void Post(std::function<void()> work);
    // Queues code for the GUI thread; returns at once.
    void PostToGui(std::function<void()> code);
    bool OnGuiThread() const { return QThread::currentThread() == FGuiThread; }
    bool OnSessionThread() const { return QThread::currentThread() == FThread.get(); }
    // Runs code on the GUI thread and gives its result; an error it raises passes on to the
    // caller. From the GUI thread it runs at once.
    template <class F> auto CallOnGui(F&& code) -> decltype(code());
    // Runs the calls that wait for the GUI thread now (while the component is destroyed):
    // every call posted to an object of the GUI thread.
    void DeliverGuiCalls();
    // Waits until the session thread is idle, running the calls it makes to the GUI thread.
    void Drain();

private:
    QThread* FGuiThread;
    QObject* FGui;
    std::unique_ptr<QThread> FThread;
    std::unique_ptr<QObject> FWorker; // lives on FThread: posted work runs through it
};

template <class F> auto TFernviewSessionThread::CallOnGui(F&& code) -> decltype(code()) {
    return CallOnThreadOf(FGui, std::forward<F>(code));
}
