#include "ftp/FtpDataConnection.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>

#include "ftp/FtpDeadline.h"
#include "ftp/FtpErrors.h"
#include "ftp/FtpSocketIo.h"
#include "ftp/FtpText.h"

namespace {

// Accepting waits in slices of this length and looks at the control connection in between.
constexpr int AcceptSliceMs = 100;

QString AddressText(const QHostAddress& address, quint16 port) {
    return FtpText::HostPort(address.toString(), port);
}

} // namespace

TFtpDataConnection::TFtpDataConnection() = default;

TFtpDataConnection::~TFtpDataConnection() {
    Close();
}

void TFtpDataConnection::ConnectTo(const QHostAddress& address, quint16 port, int timeoutSeconds) {
    Close();
    FSocket = std::make_unique<QTcpSocket>();
    FSocket->setProxy(QNetworkProxy::NoProxy);
    FSocket->connectToHost(address, port);
    if (!FSocket->waitForConnected(timeoutSeconds * 1000)) {
        const bool timedOut = FSocket->error() == QAbstractSocket::SocketTimeoutError;
        const QString reason = FSocket->errorString();
        Close();
        if (timedOut)
            throw EFtpTimeout(QStringLiteral("Timed out after %1 s opening the data connection to %2")
                                  .arg(timeoutSeconds)
                                  .arg(AddressText(address, port)));
        throw EFtpNetworkError(QStringLiteral("Could not open the data connection to %1: %2")
                                   .arg(AddressText(address, port), reason));
    }
}

quint16 TFtpDataConnection::Listen(const QHostAddress& localAddress) {
    Close();
    FServer = std::make_unique<QTcpServer>();
    FServer->setMaxPendingConnections(4);
    FServer->setProxy(QNetworkProxy::NoProxy);
    if (!FServer->listen(localAddress, 0)) {
        const QString reason = FServer->errorString();
        Close();
        throw EFtpNetworkError(QStringLiteral("Could not listen for the data connection on %1: %2")
                                   .arg(localAddress.toString(), reason));
    }
    return FServer->serverPort();
}

void TFtpDataConnection::Accept(const QHostAddress& expectedPeer, int timeoutSeconds, const QString& what,
                                const std::function<void()>& checkControl) {
    const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    while (!FSocket) {
        if (!FServer->hasPendingConnections() &&
            !FServer->waitForNewConnection(qMin(FtpDeadline::RemainingMs(deadline), AcceptSliceMs))) {
            if (checkControl)
                checkControl();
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
}

qint64 TFtpDataConnection::Read(char* buffer, qint64 maxSize, int timeoutSeconds, const QString& what) {
    // A work notification handler that ran the event loop may have let Qt take bytes into its
    // own buffer, or notice the end: those come first.
    if (FSocket->bytesAvailable() > 0)
        return FSocket->read(buffer, maxSize);
    if (FSocket->state() != QAbstractSocket::ConnectedState || FSocket->socketDescriptor() < 0) {
        const QAbstractSocket::SocketError error = FSocket->error();
        if (error != QAbstractSocket::RemoteHostClosedError && error != QAbstractSocket::UnknownSocketError &&
            error != QAbstractSocket::SocketTimeoutError)
            throw EFtpNetworkError(
                QStringLiteral("The data connection for %1 failed: %2").arg(what, FSocket->errorString()));
        return 0;
    }
    return TFtpSocketIo::Receive(FSocket->socketDescriptor(), buffer, maxSize, timeoutSeconds, what);
}

qintptr TFtpDataConnection::ConnectedDescriptor(const QString& what) const {
    // Checked before every send: a handler that ran the event loop may have let Qt notice
    // the server's close, and the descriptor must not be used after Qt released it.
    const qintptr descriptor = FSocket->socketDescriptor();
    if (FSocket->state() != QAbstractSocket::ConnectedState || descriptor < 0)
        throw EFtpNetworkError(
            QStringLiteral("The data connection for %1 was closed by the server").arg(what));
    return descriptor;
}

void TFtpDataConnection::Write(const char* data, qint64 size, int timeoutSeconds, const QString& what) {
    TFtpSocketIo::Send(ConnectedDescriptor(what), data, size, timeoutSeconds, what);
}

void TFtpDataConnection::FinishWriting(int timeoutSeconds, const QString& what) {
    ConnectedDescriptor(what);
    FSocket->disconnectFromHost();
    if (FSocket->state() != QAbstractSocket::UnconnectedState)
        FSocket->waitForDisconnected(timeoutSeconds * 1000);
    Close();
}

void TFtpDataConnection::Close() {
    if (FSocket) {
        FSocket->abort();
        FSocket.reset();
    }
    if (FServer) {
        FServer->close();
        FServer.reset();
    }
}
