#include "ftp/FtpSocketConnector.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>

#include "ftp/FtpDeadline.h"
#include "ftp/FtpWaitHook.h"

namespace {

// The result of a name lookup that runs on its own thread. The thread holds the state too,
// so a caller that gives up (time out, or an error raised by the hook) may simply leave.
struct TLookup {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    QHostInfo Info;
};

TFtpSocketConnector::TResult TimedOut() {
    return {false, true, QString()};
}

// Looks the name up off the caller's thread; false on timeout (the lookup finishes unseen).
bool LookUp(const QString& host, const QDeadlineTimer& deadline, const TFtpWaitHook& wait,
            QList<QHostAddress>& addresses, QString& reason) {
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        addresses = {literal};
        return true;
    }
    auto lookup = std::make_shared<TLookup>();
    std::thread([lookup, host] {
        QHostInfo info = QHostInfo::fromName(host);
        const std::lock_guard<std::mutex> lock(lookup->Mutex);
        lookup->Info = info;
        lookup->Finished = true;
        lookup->Done.notify_all();
    }).detach();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(lookup->Mutex);
            if (lookup->Done.wait_for(lock, std::chrono::milliseconds(wait.WaitMs(deadline)),
                                      [&lookup] { return lookup->Finished; })) {
                addresses = lookup->Info.addresses();
                reason = lookup->Info.errorString();
                return true;
            }
        }
        if (deadline.hasExpired())
            return false;
        wait.Tick();
    }
}

// One address: polls the connecting socket in slices. True when connected.
bool ConnectToAddress(QAbstractSocket& socket, const QHostAddress& address, quint16 port,
                      const QDeadlineTimer& deadline, const TFtpWaitHook& wait, bool& timedOut) {
    socket.connectToHost(address, port);
    while (socket.state() == QAbstractSocket::ConnectingState ||
           socket.state() == QAbstractSocket::HostLookupState) {
        if (deadline.hasExpired()) {
            timedOut = true;
            socket.abort();
            return false;
        }
        const qintptr descriptor = socket.socketDescriptor();
        pollfd entry{int(descriptor), POLLOUT, 0};
        if (descriptor >= 0 && ::poll(&entry, 1, wait.WaitMs(deadline)) > 0)
            socket.waitForConnected(FtpDeadline::RemainingMs(deadline)); // settles it at once
        else if (descriptor < 0)
            socket.waitForConnected(wait.WaitMs(deadline));
        else
            wait.Tick();
    }
    return socket.state() == QAbstractSocket::ConnectedState;
}

} // namespace

TFtpSocketConnector::TResult TFtpSocketConnector::Connect(QAbstractSocket& socket, const QString& host,
                                                          quint16 port, int timeoutSeconds,
                                                          const TFtpWaitHook& wait) {
    if (!wait.IsSet()) {
        socket.connectToHost(host, port);
        if (socket.waitForConnected(timeoutSeconds * 1000))
            return {true, false, QString()};
        return {false, socket.error() == QAbstractSocket::SocketTimeoutError, socket.errorString()};
    }
    const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    QList<QHostAddress> addresses;
    QString reason;
    if (!LookUp(host, deadline, wait, addresses, reason))
        return TimedOut();
    if (addresses.isEmpty())
        return {false, false, reason.isEmpty() ? QStringLiteral("Host not found") : reason};
    for (const QHostAddress& address : addresses) {
        bool timedOut = false;
        if (ConnectToAddress(socket, address, port, deadline, wait, timedOut))
            return {true, false, QString()};
        if (timedOut)
            return TimedOut();
        reason = socket.errorString();
        socket.abort();
    }
    return {false, false, reason};
}
