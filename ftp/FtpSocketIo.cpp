#include "ftp/FtpSocketIo.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>

#include "ftp/FtpErrors.h"
#include "ftp/FtpWaitHook.h"

namespace {

// Waits at most waitMs until the socket is ready for events (POLLOUT or POLLIN); an error or
// hang-up counts as ready, for the next send or receive to report. False when the time ran out.
bool WaitReady(qintptr socket, short events, int waitMs, const QString& what) {
    pollfd entry{int(socket), events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, waitMs);
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            throw EFtpNetworkError(QStringLiteral("Waiting on the data connection for %1 failed: %2")
                                       .arg(what, QString::fromLocal8Bit(strerror(errno))));
    }
}

[[noreturn]] void RaiseConnectionError(int error, const QString& what) {
    throw EFtpNetworkError(QStringLiteral("The data connection for %1 failed: %2")
                               .arg(what, QString::fromLocal8Bit(strerror(error))));
}

} // namespace

qint64 TFtpSocketIo::Send(qintptr socket, const char* data, qint64 size, int waitMs, const QString& what) {
    qint64 total = 0;
    while (total < size) {
        const ssize_t sent = ::send(int(socket), data + total, size_t(size - total), MSG_NOSIGNAL);
        if (sent > 0) {
            total += sent;
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitReady(socket, POLLOUT, waitMs, what))
                break;
        } else {
            RaiseConnectionError(sent < 0 ? errno : EPIPE, what);
        }
    }
    return total;
}

qint64 TFtpSocketIo::Receive(qintptr socket, char* buffer, qint64 maxSize, int waitMs, const QString& what) {
    bool waited = false;
    for (;;) {
        const ssize_t received = ::recv(int(socket), buffer, size_t(maxSize), MSG_DONTWAIT);
        if (received >= 0)
            return received;
        if (errno == EINTR)
            continue;
        // A reset is no end of the data: whatever the server says afterwards, bytes were lost.
        if (errno == ECONNRESET)
            throw EFtpNetworkError(
                QStringLiteral("The data connection for %1 was reset before the end of the data").arg(what));
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            RaiseConnectionError(errno, what);
        if (waited || !WaitReady(socket, POLLIN, waitMs, what))
            return -1;
        waited = true;
    }
}

void TFtpSocketIo::CloseAfterPeer(qintptr socket, int timeoutSeconds, const TFtpWaitHook& wait) {
    ::shutdown(int(socket), SHUT_WR);
    const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    char buffer[16384];
    try {
        for (;;) {
            const ssize_t received = ::recv(int(socket), buffer, sizeof buffer, MSG_DONTWAIT);
            if (received == 0 || (received < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
                break;
            if (received > 0 || errno == EINTR)
                continue;
            if (deadline.hasExpired())
                break;
            pollfd entry{int(socket), POLLIN, 0};
            if (::poll(&entry, 1, wait.WaitMs(deadline)) == 0)
                wait.Tick();
        }
    } catch (...) {
        ::close(int(socket));
        throw;
    }
    ::close(int(socket));
}
