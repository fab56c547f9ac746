#pragma once
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <functional>

// Raised by the wait hook's after-call step when a transfer's wait is to end because Abort()
// was called; caught where the transfer is run, which then sends ABOR and reads the replies in
// order. Not an EFtpError: nothing else may catch it on the way.
struct TFtpWaitInterrupted {};

// Lets the thread that waits for the network do other work now and then: every blocking wait
// of the client is cut into slices of at most SliceMs, and between slices, and between the
// chunks of a transfer, Tick() calls the handler when SliceMs have passed since it last ran.
// So the handler runs at least every 2 × SliceMs (plus the time of one chunk) while the client
// waits. Without a handler a wait is one blocking call for the whole time left, as if the
// hook did not exist.
class TFtpWaitHook {
public:
    static constexpr int SliceMs = 20;

    TFtpWaitHook() = default;
    // handler is kept by reference, so a handler assigned later is seen; empty means none.
    explicit TFtpWaitHook(const std::function<void()>& handler) : FHandler(&handler) {}

    bool IsSet() const { return FHandler && *FHandler; }
    // How long the next single wait may block: the time left until the deadline (0 once it
    // has passed), at most SliceMs while a handler is set.
    int WaitMs(const QDeadlineTimer& deadline) const;
    // Calls the handler when it is due (never from within the handler), then AfterCall.
    // Whatever either raises passes on.
    void Tick() const;
    // True while the handler runs.
    bool Running() const { return FRunning; }

    // Runs after every call of the handler (the client stops an aborted transfer's wait here).
    std::function<void()> AfterCall;

private:
    const std::function<void()>* FHandler = nullptr;
    mutable QElapsedTimer FSinceLastCall;
    mutable bool FRunning = false;
};
