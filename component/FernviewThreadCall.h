#pragma once
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <exception>
#include <optional>
#include <type_traits>

// Runs code on the thread of receiver and gives its result; from any other thread it blocks
// until that thread has run it (in order with what was posted there before), and an error
// the code raises passes on to the caller. On receiver's own thread it runs at once.
template <class F> auto CallOnThreadOf(QObject* receiver, F&& code) -> decltype(code()) {
    using TResult = decltype(code());
    if (QThread::currentThread() == receiver->thread())
        return code();
    std::exception_ptr error;
    if constexpr (std::is_void_v<TResult>) {
        QMetaObject::invokeMethod(
            receiver,
            [&] {
                try {
                    code();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<TResult> result;
        QMetaObject::invokeMethod(
            receiver,
            [&] {
                try {
                    result.emplace(code());
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}
