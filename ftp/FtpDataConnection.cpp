#include "ftp/FtpDataConnection.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ftp/FtpErrors.h"
#include "ftp/FtpSocketConnector.h"
#include "ftp/FtpSocketIo.h"
#include "ftp/FtpText.h"
#include "ftp/FtpTlsContext.h"
#include "ftp/FtpWaitHook.h"

namespace {

// Accepting waits in slices of this length and looks at the control connection in between.
constexpr int AcceptSliceMs = 100;
// A secure upload hands the TLS socket more data once no more than this waits to be sent.
constexpr qint64 MaxQueuedSecureBytes = 1024 * 1024;
// A secure upload hands the TLS socket two records' worth of data at a time. Qt passes every
// piece through buffers of its size (its write buffer, the encrypted records, the plain
// socket's buffer) and posts an event and makes a system call per piece, so smaller pieces
// cost more CPU time; larger ones reach the system in bursts that a server decrypting record
// by record took more slowly (64 KiB: about 15 % less throughput from vsftpd on loopback). From
// 128 KiB up, the C library would also map fresh memory for each of these buffers unless the
// process keeps freed heap (platform/HeapRetention.h).
constexpr qint64 SecureWritePiece = 32 * 1024;
// A secure download lets Qt take this much from the system at a time: an
// unlimited read buffer took in megabytes at once and a 256 MiB download drew about 100,000
// page faults (about 1,000 with this limit, and half the CPU time).
constexpr qint64 SecureReadBufferSize = 64 * 1024;

QString AddressText(const QHostAddress& address, quint16 port) {
    return FtpText::HostPort(address.toString(), port);
}

// Hands incoming connections out as QSslSocket, so that they can be protected afterwards.
class TSecureListener : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override {
        auto socket = std::make_unique<QSslSocket>(this);
        if (socket->setSocketDescriptor(descriptor))
            addPendingConnection(socket.release());
    }
};

QString ClosedDataConnection(const QString& what) {
    return QStringLiteral("The data connection for %1 was closed by the server").arg(what);
}

EFtpTimeout NoDataArrived(int timeoutSeconds, const QString& what) {
    return EFtpTimeout(
        QStringLiteral("Timed out after %1 s: no data arrived for %2").arg(timeoutSeconds).arg(what));
}

EFtpTimeout NoDataTaken(int timeoutSeconds, const QString& what) {
    return EFtpTimeout(
        QStringLiteral("Timed out after %1 s: the server took no data for %2").arg(timeoutSeconds).arg(what));
}

const TFtpWaitHook NoWaitHook;

} // namespace

TFtpDataConnection::TFtpDataConnection(bool secure, const TFtpWaitHook* wait)
    : FSecure(secure), FWait(wait ? *wait : NoWaitHook) {}

TFtpDataConnection::~TFtpDataConnection() {
    Close();
}

void TFtpDataConnection::ConnectTo(const QHostAddress& address, quint16 port, int timeoutSeconds) {
    Close();
    FSocket = FSecure ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
    FSocket->setProxy(QNetworkProxy::NoProxy);
    TFtpSocketConnector::TResult result;
    try {
        result = TFtpSocketConnector::Connect(*FSocket, address.toString(), port, timeoutSeconds, FWait);
    } catch (...) {
        Close();
        throw;
    }
    if (!result.Connected) {
        const bool timedOut = result.TimedOut;
        const QString reason = result.Reason;
        Close();
        if (timedOut)
            throw EFtpTimeout(QStringLiteral("Timed out after %1 s opening the data connection to %2")
                                  .arg(timeoutSeconds)
                                  .arg(AddressText(address, port)));
        throw EFtpDataConnectionError(QStringLiteral("Could not open the data connection to %1: %2")
                                          .arg(AddressText(address, port), reason));
    }
    if (!FSecure)
        TakeOverDescriptor(AddressText(address, port));
}

void TFtpDataConnection::TakeOverDescriptor(const QString& what) {
    const int descriptor = ::fcntl(int(FSocket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        Close();
        throw EFtpNetworkError(
            QStringLiteral("Could not use the data connection for %1: %2").arg(what, reason));
    }
    // Qt closes its own descriptor only (no shutdown): the connection lives on in the copy.
    FSocket->abort();
    FSocket.reset();
    FDescriptor = descriptor;
}

quint16 TFtpDataConnection::Listen(const QHostAddress& localAddress) {
    Close();
    FServer = FSecure ? std::make_unique<TSecureListener>() : std::make_unique<QTcpServer>();
    FServer->setMaxPendingConnections(4);
    FServer->setProxy(QNetworkProxy::NoProxy);
    if (!FServer->listen(localAddress, 0)) {
        const QString reason = FServer->errorString();
        Close();
        throw EFtpDataConnectionError(QStringLiteral("Could not listen for the data connection on %1: %2")
                                          .arg(localAddress.toString(), reason));
    }
    return FServer->serverPort();
}

void TFtpDataConnection::Accept(const QHostAddress& expectedPeer, int timeoutSeconds, const QString& what,
                                const std::function<void()>& checkControl) {
    const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    while (!FSocket) {
        if (!FServer->hasPendingConnections() &&
            !FServer->waitForNewConnection(qMin(FWait.WaitMs(deadline), AcceptSliceMs))) {
            if (checkControl)
                checkControl();
            FWait.Tick();
            if (!deadline.hasExpired())
                continue;
            Close();
            throw EFtpTimeout(QStringLiteral("Timed out after %1 s waiting for the server to open the data "
                                             "connection for %2")
                                  .arg(timeoutSeconds)
                                  .arg(what));
        }
        QTcpSocket* incoming = FServer->nextPendingConnection();
        if (!incoming)
            continue;
        incoming->setParent(nullptr);
        std::unique_ptr<QTcpSocket> candidate(incoming);
        // Only the server may connect; anyone else could inject or steal the data.
        if (!candidate->peerAddress().isEqual(expectedPeer, QHostAddress::TolerantConversion)) {
            candidate->abort();
            continue;
        }
        FSocket = std::move(candidate);
    }
    FServer.reset();
    if (!FSecure)
        TakeOverDescriptor(what);
}

void TFtpDataConnection::Secure(const TFtpTlsContext& tls, const QSslConfiguration& control,
                                int timeoutSeconds, const QString& what) {
    // RFC 4217 10.2 (and RFC 8446 6.1): only close_notify marks the end of the data; a
    // connection closed without it may have been cut short by anyone on the way.
    FCloseNotifyReceived = false;
    QObject::connect(&SecureSocket(), &QSslSocket::alertReceived,
                     [this](QSsl::AlertLevel, QSsl::AlertType type, const QString&) {
                         if (type == QSsl::AlertType::CloseNotify)
                             FCloseNotifyReceived = true;
                     });
    try {
        tls.SecureData(SecureSocket(), control, timeoutSeconds, what, FWait);
    } catch (...) {
        Close();
        throw;
    }
    QSslSocket* socket = &SecureSocket();
    socket->setReadBufferSize(SecureReadBufferSize);
    // The server's close_notify ends the data. Qt reports it as RemoteHostClosedError but keeps
    // the connection open, and some servers (vsftpd) close theirs only after the client has
    // closed: so the client closes on that notice, or every download would wait for its timeout.
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket,
                     [socket](QAbstractSocket::SocketError error) {
                         if (error == QAbstractSocket::RemoteHostClosedError &&
                             socket->state() == QAbstractSocket::ConnectedState)
                             socket->disconnectFromHost();
                     });
}

qint64 TFtpDataConnection::Read(char* buffer, qint64 maxSize, int timeoutSeconds, const QString& what) {
    FWait.Tick(); // also while data flows without a pause
    if (FSecure)
        return ReadSecure(buffer, maxSize, timeoutSeconds, what);
    const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    for (;;) {
        const qint64 received =
            TFtpSocketIo::Receive(ConnectedDescriptor(what), buffer, maxSize, FWait.WaitMs(deadline), what);
        if (received >= 0)
            return received;
        if (deadline.hasExpired())
            throw NoDataArrived(timeoutSeconds, what);
        FWait.Tick();
    }
}

int TFtpDataConnection::ConnectedDescriptor(const QString& what) const {
    if (FDescriptor < 0)
        throw EFtpNetworkError(ClosedDataConnection(what));
    return FDescriptor;
}

void TFtpDataConnection::Write(const char* data, qint64 size, int timeoutSeconds, const QString& what) {
    FWait.Tick(); // also while data flows without a pause
    if (FSecure) {
        WriteSecure(data, size, timeoutSeconds, what);
        return;
    }
    QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    for (;;) {
        const qint64 sent =
            TFtpSocketIo::Send(ConnectedDescriptor(what), data, size, FWait.WaitMs(deadline), what);
        data += sent;
        size -= sent;
        if (size == 0)
            return;
        if (sent > 0)
            deadline.setRemainingTime(qint64(timeoutSeconds) * 1000); // moving: wait afresh
        else if (deadline.hasExpired())
            throw NoDataTaken(timeoutSeconds, what);
        FWait.Tick();
    }
}

void TFtpDataConnection::FinishWriting(int timeoutSeconds, const QString& what) {
    if (FSecure) {
        FinishWritingSecure(timeoutSeconds, what);
        return;
    }
    // The end of the data for the server; then the connection is closed, as before with Qt.
    ::shutdown(ConnectedDescriptor(what), SHUT_WR);
    Close();
}

void TFtpDataConnection::WaitDisconnected(int timeoutSeconds) {
    const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    while (FSocket->state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        if (FSocket->waitForDisconnected(FWait.WaitMs(deadline)))
            return;
        FWait.Tick();
    }
}

void TFtpDataConnection::FinishWritingSecure(int timeoutSeconds, const QString& what) {
    DrainSecure(0, timeoutSeconds, what);
    // A server that is slow to finish the handshake sends its session tickets after the data
    // has gone; reaching a closed socket they draw a reset, and the reset throws away what the
    // server has not read yet. So the connection outlives Qt's socket on a duplicate
    // descriptor: close_notify goes out, then the end of the data, and the connection is read
    // to its end before it is closed.
    const int kept = ::dup(int(FSocket->socketDescriptor()));
    FSocket->disconnectFromHost(); // close_notify
    try {
        WaitDisconnected(timeoutSeconds);
    } catch (...) {
        if (kept >= 0)
            ::close(kept);
        throw;
    }
    Close();
    if (kept >= 0)
        TFtpSocketIo::CloseAfterPeer(kept, timeoutSeconds, FWait);
}

qint64 TFtpDataConnection::ReadSecure(char* buffer, qint64 maxSize, int timeoutSeconds, const QString& what) {
    QSslSocket& socket = SecureSocket();
    const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    for (;;) {
        if (socket.bytesAvailable() > 0)
            return socket.read(buffer, maxSize);
        if (socket.state() != QAbstractSocket::ConnectedState) {
            // The end of the data: close_notify or the connection's end. The server's reply on
            // the (protected) control connection tells whether everything came.
            const QAbstractSocket::SocketError error = socket.error();
            if (error != QAbstractSocket::RemoteHostClosedError &&
                error != QAbstractSocket::UnknownSocketError && error != QAbstractSocket::SocketTimeoutError)
                throw EFtpNetworkError(
                    QStringLiteral("The data connection for %1 failed: %2").arg(what, socket.errorString()));
            if (!FCloseNotifyReceived)
                throw EFtpTlsError(
                    QStringLiteral("The data connection for %1 ended without TLS close_notify: "
                                   "the data may have been cut short")
                        .arg(what));
            return 0;
        }
        if (deadline.hasExpired())
            throw NoDataArrived(timeoutSeconds, what);
        if (!socket.waitForReadyRead(FWait.WaitMs(deadline)))
            FWait.Tick();
    }
}

void TFtpDataConnection::WriteSecure(const char* data, qint64 size, int timeoutSeconds, const QString& what) {
    QSslSocket& socket = SecureSocket();
    for (qint64 done = 0; done < size;) {
        const qint64 piece = qMin(SecureWritePiece, size - done);
        if (socket.state() != QAbstractSocket::ConnectedState || socket.write(data + done, piece) != piece)
            throw EFtpNetworkError(ClosedDataConnection(what));
        socket.flush(); // encrypts now and hands the records to the system
        done += piece;
    }
    DrainSecure(MaxQueuedSecureBytes, timeoutSeconds, what);
}

void TFtpDataConnection::DrainSecure(qint64 limit, int timeoutSeconds, const QString& what) {
    QSslSocket& socket = SecureSocket();
    const auto pending = [&socket] { return socket.bytesToWrite() + socket.encryptedBytesToWrite(); };
    QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    while (pending() > limit) {
        if (socket.state() != QAbstractSocket::ConnectedState)
            throw EFtpNetworkError(ClosedDataConnection(what));
        const qint64 before = pending();
        socket.waitForBytesWritten(FWait.WaitMs(deadline));
        if (pending() < before)
            deadline.setRemainingTime(qint64(timeoutSeconds) * 1000); // moving: wait afresh
        else if (deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState)
            throw NoDataTaken(timeoutSeconds, what);
        FWait.Tick();
    }
}

void TFtpDataConnection::Close() {
    if (FDescriptor >= 0) {
        ::close(FDescriptor);
        FDescriptor = -1;
    }
    if (FSocket) {
        FSocket->abort();
        FSocket.reset();
    }
    if (FServer) {
        FServer->close();
        FServer.reset();
    }
}
