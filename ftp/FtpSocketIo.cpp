#include "ftp/FtpSocketIo.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>

#include "ftp/FtpErrors.h"

namespace {

// Waits until the socket is ready for events (POLLOUT or POLLIN); an error or hang-up counts
// as ready, for the next send or receive to report.
void WaitReady(qintptr socket, short events, int timeoutSeconds, const QString& what) {
    pollfd entry{int(socket), events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutSeconds * 1000);
        if (ready > 0)
            return;
        if (ready == 0 && events == POLLOUT)
            throw EFtpTimeout(QStringLiteral("Timed out after %1 s: the server took no data for %2")
                                  .arg(timeoutSeconds)
                                  .arg(what));
        if (ready == 0)
            throw EFtpTimeout(
                QStringLiteral("Timed out after %1 s: no data arrived for %2").arg(timeoutSeconds).arg(what));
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

void TFtpSocketIo::Send(qintptr socket, const char* data, qint64 size, int timeoutSeconds,
                        const QString& what) {
    while (size > 0) {
        const ssize_t sent = ::send(int(socket), data, size_t(size), MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= sent;
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WaitReady(socket, POLLOUT, timeoutSeconds, what);
        } else {
            RaiseConnectionError(sent < 0 ? errno : EPIPE, what);
        }
    }
}

qint64 TFtpSocketIo::Receive(qintptr socket, char* buffer, qint64 maxSize, int timeoutSeconds,
                             const QString& what) {
    for (;;) {
        const ssize_t received = ::recv(int(socket), buffer, size_t(maxSize), MSG_DONTWAIT);
        if (received >= 0)
            return received;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            WaitReady(socket, POLLIN, timeoutSeconds, what);
        else if (errno == ECONNRESET)
            return 0;
        else
            RaiseConnectionError(errno, what);
    }
}

void TFtpSocketIo::CloseAfterPeer(qintptr socket, int timeoutSeconds) {
    ::shutdown(int(socket), SHUT_WR);
    const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    char buffer[16384];
    for (;;) {
        const ssize_t received = ::recv(int(socket), buffer, sizeof buffer, MSG_DONTWAIT);
        if (received == 0 || (received < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            break;
        if (received > 0 || errno == EINTR)
            continue;
        const qint64 remaining = deadline.remainingTime();
        pollfd entry{int(socket), POLLIN, 0};
        if (remaining == 0 || ::poll(&entry, 1, int(qMin<qint64>(remaining, 0x7fffffff))) == 0)
            break;
    }
    ::close(int(socket));
}
