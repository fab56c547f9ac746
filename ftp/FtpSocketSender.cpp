#include "ftp/FtpSocketSender.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

#include "ftp/FtpErrors.h"

namespace {

// Waits until the socket takes data again.
void WaitWritable(qintptr socket, int timeoutSeconds, const QString& what) {
    pollfd entry{int(socket), POLLOUT, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutSeconds * 1000);
        if (ready > 0)
            return; // writable, or an error that the next send reports
        if (ready == 0)
            throw EFtpTimeout(
                QStringLiteral("Timed out after %1 s: the server took no data for %2").arg(timeoutSeconds).arg(what));
        if (errno != EINTR)
            throw EFtpNetworkError(
                QStringLiteral("Waiting to send data for %1 failed: %2").arg(what, QString::fromLocal8Bit(strerror(errno))));
    }
}

[[noreturn]] void RaiseSendError(int error, const QString& what) {
    throw EFtpNetworkError(QStringLiteral("The data connection for %1 failed: %2")
                               .arg(what, QString::fromLocal8Bit(strerror(error))));
}

} // namespace

void TFtpSocketSender::Send(qintptr socket, const char* data, qint64 size, int timeoutSeconds, const QString& what) {
    while (size > 0) {
        const ssize_t sent = ::send(int(socket), data, size_t(size), MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= sent;
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WaitWritable(socket, timeoutSeconds, what);
        } else {
            RaiseSendError(sent < 0 ? errno : EPIPE, what);
        }
    }
}
