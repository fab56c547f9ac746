#pragma once
#include <QObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "component/FernviewThreadCall.h"

// The thread on which the session's protocol work runs, one piece after another: the session's
// FTP client (its sockets are made and used there), the facade, the collector and the batches.
// It runs no event loop: the client is blocking, and so its sockets are never read behind its
// back between commands. What touches widgets goes back to the GUI thread: CallOnGui runs code
// there and blocks the session thread until it has run (a question shown to the user, a row
// of the list), never the other way round; PostToGui queues code without waiting. Both keep
// their order with each other and with the lines logged there.
class TFernviewSessionThread {
public:
    // gui: an object of the GUI thread whose lifetime spans this one's.
    explicit TFernviewSessionThread(QObject* gui);
    // Runs what was posted, then ends the thread; the job that runs must have been told to end.
    ~TFernviewSessionThread();
    TFernviewSessionThread(const TFernviewSessionThread&) = delete;
    TFernviewSessionThread& operator=(const TFernviewSessionThread&) = delete;

    // Runs work on the session thread after what was posted before; returns at once. The work
    // must not raise.
    void Post(std::function<void()> work);
    // Work was posted and has not ended yet (set at once by Post, on the caller's thread).
    bool Busy() const { return FPending.load() > 0; }
    // Runs code on the session thread and waits for it; only while it is not Busy, so that
    // it never waits behind work that waits for the GUI thread.
    template <class F> auto CallOnSession(F&& code) -> decltype(code());
    // Queues code for the GUI thread; returns at once.
    void PostToGui(std::function<void()> code);
    bool OnGuiThread() const { return QThread::currentThread() == FGuiThread; }
    bool OnSessionThread() const { return QThread::currentThread() == FThread.get(); }
    bool Running() const { return FThread->isRunning(); }
    // Runs code on the GUI thread and gives its result; an error it raises passes on to the
    // caller. From the GUI thread it runs at once.
    template <class F> auto CallOnGui(F&& code) -> decltype(code()) {
        return CallOnThreadOf(FGui, std::forward<F>(code));
    }
    // Runs the calls that wait for the GUI thread now (while the component is destroyed):
    // every call posted to an object of the GUI thread.
    void DeliverGuiCalls();
    // Waits until the session thread is idle, running the calls it makes to the GUI thread.
    void Drain();
    // Runs what was posted, then ends the thread and waits for its end (also at destruction).
    void Join();

private:
    void Loop();

    QThread* FGuiThread;
    QObject* FGui;
    std::mutex FMutex;
    std::condition_variable FPosted;
    std::deque<std::function<void()>> FWork;
    bool FEnding = false;
    std::atomic<int> FPending = 0;
    std::unique_ptr<QThread> FThread;
};

template <class F> auto TFernviewSessionThread::CallOnSession(F&& code) -> decltype(code()) {
    using TResult = decltype(code());
    if (OnSessionThread())
        return code();
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<TResult>, bool, TResult>> result;
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    Post([&] {
        try {
            if constexpr (std::is_void_v<TResult>) {
                code();
                result.emplace(true);
            } else {
                result.emplace(code());
            }
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&done] { return done; });
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<TResult>)
        return std::move(*result);
}
