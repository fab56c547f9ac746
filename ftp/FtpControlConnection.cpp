#include "ftp/FtpControlConnection.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QThread>

#include "ftp/FtpDeadline.h"
#include "ftp/FtpErrors.h"
#include "ftp/FtpNameCodec.h"
#include "ftp/FtpSocketConnector.h"
#include "ftp/FtpText.h"
#include "ftp/FtpTlsContext.h"
#include "ftp/FtpWaitHook.h"

namespace {
const TFtpWaitHook NoWaitHook;
} // namespace

TFtpControlConnection::TFtpControlConnection(const TFtpWaitHook* wait)
    : FSocket(std::make_unique<QTcpSocket>()), FWait(wait ? *wait : NoWaitHook) {}

TFtpControlConnection::~TFtpControlConnection() {
    Close();
}

void TFtpControlConnection::Open(const QString& host, quint16 port, int timeoutSeconds, TSecurity security) {
    Close();
    // QSslSocket's constructor alone loads the TLS backend: only a session that asks for TLS
    // pays for it.
    if (security == TSecurity::TlsLater) {
        auto secure = std::make_unique<QSslSocket>();
        FSecureSocket = secure.get();
        FSocket = std::move(secure);
    } else if (FSecureSocket || FSocket->thread() != QThread::currentThread()) {
        // A socket is used on the thread it belongs to: a client that connects on another
        // thread than before (a session's own thread) gets a new one there.
        FSecureSocket = nullptr;
        FSocket = std::make_unique<QTcpSocket>();
    }
    FPeerName = FtpText::HostPort(host, port);
    FSocket->setProxy(QNetworkProxy::NoProxy); // FTP goes straight to the server
    TFtpSocketConnector::TResult result;
    try {
        result = TFtpSocketConnector::Connect(*FSocket, host, port, timeoutSeconds, FWait);
    } catch (...) {
        Close();
        throw;
    }
    if (!result.Connected) {
        const bool timedOut = result.TimedOut;
        const QString reason = result.Reason;
        Close();
        if (timedOut)
            throw EFtpTimeout(
                QStringLiteral("Timed out after %1 s connecting to %2").arg(timeoutSeconds).arg(FPeerName));
        throw EFtpNetworkError(QStringLiteral("Could not connect to %1: %2").arg(FPeerName, reason));
    }
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    FPeerAddress = FSocket->peerAddress();
    FLocalAddress = FSocket->localAddress();
}

void TFtpControlConnection::Close() {
    FSocket->abort();
    FReader.Reset();
}

bool TFtpControlConnection::IsOpen() {
    if (FSocket->state() != QAbstractSocket::ConnectedState)
        return false;
    // Without an event loop a closed connection shows only when the socket is looked at.
    if (FSocket->bytesAvailable() == 0)
        FSocket->waitForReadyRead(0);
    try {
        Pump();
    } catch (const EFtpError&) {
        Close();
        return false;
    }
    // Replies that came before the close stay readable (a 421 says why it closed).
    return FSocket->state() == QAbstractSocket::ConnectedState;
}

bool TFtpControlConnection::Pump() {
    bool any = false;
    char buffer[4096];
    while (FSocket->bytesAvailable() > 0) {
        const qint64 count = FSocket->read(buffer, sizeof buffer);
        if (count <= 0)
            break;
        FReader.Feed(buffer, count);
        any = true;
    }
    return any;
}

bool TFtpControlConnection::ReplyWaiting() {
    if (FReader.HasReply())
        return true;
    if (FSocket->state() == QAbstractSocket::ConnectedState && FSocket->bytesAvailable() == 0)
        FSocket->waitForReadyRead(0);
    Pump();
    return FReader.HasReply();
}

void TFtpControlConnection::DiscardUnsolicitedReplies() {
    while (ReplyWaiting()) {
        const TFtpReply stale = FReader.TakeReply();
        if (stale.Code == 421) {
            Close();
            throw EFtpConnectionClosed(
                QStringLiteral("The server closed the connection: %1").arg(FtpText::ReplyText(stale)));
        }
    }
}

void TFtpControlConnection::SendLine(const QString& line, TFtpEncoding encoding,
                                     const QString& commandForErrors, int timeoutSeconds) {
    if (FtpText::HasLineBreakOrNul(line))
        throw EFtpInvalidArgument(
            QStringLiteral("%1 was not sent: a name or path must not contain CR, LF or NUL characters")
                .arg(FtpText::Printable(commandForErrors)));
    if (FSocket->state() != QAbstractSocket::ConnectedState) {
        Close();
        throw EFtpConnectionClosed(QStringLiteral("Not connected: %1 was not sent").arg(commandForErrors));
    }
    QByteArray bytes = TFtpNameCodec::Encode(line, encoding);
    bytes.append("\r\n", 2);
    FSocket->write(bytes);
    const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    while (FSocket->bytesToWrite() > 0 || (FSecureSocket && FSecureSocket->encryptedBytesToWrite() > 0)) {
        if (!FSocket->waitForBytesWritten(FWait.WaitMs(deadline))) {
            const bool timedOut = FSocket->error() == QAbstractSocket::SocketTimeoutError &&
                                  FSocket->state() == QAbstractSocket::ConnectedState;
            if (timedOut && !deadline.hasExpired()) {
                TickOrClose();
                continue;
            }
            Close();
            if (timedOut)
                throw EFtpTimeout(QStringLiteral("Timed out after %1 s sending %2")
                                      .arg(timeoutSeconds)
                                      .arg(commandForErrors));
            throw EFtpConnectionClosed(QStringLiteral("The connection to %1 was closed while sending %2")
                                           .arg(FPeerName, commandForErrors));
        }
    }
}

void TFtpControlConnection::StartTls(TFtpTlsContext& tls, const QString& host, int timeoutSeconds) {
    // The server speaks next only in the handshake: anything already here was sent in clear
    // after the 234 (or slipped in on the way) and would pass for a protected reply.
    if (FSocket->bytesAvailable() == 0)
        FSocket->waitForReadyRead(0);
    if (!FReader.IsEmpty() || FSocket->bytesAvailable() > 0) {
        Close();
        throw EFtpProtocolError(QStringLiteral("%1 sent data after accepting AUTH TLS, before the TLS "
                                               "handshake; the connection was closed")
                                    .arg(FPeerName));
    }
    if (!FSecureSocket) {
        Close();
        throw EFtpTlsError(
            QStringLiteral("The connection to %1 was opened without TLS and cannot be protected "
                           "afterwards; it was closed")
                .arg(FPeerName));
    }
    try {
        tls.SecureControl(*FSecureSocket, host, timeoutSeconds, FWait);
    } catch (...) {
        Close();
        throw;
    }
}

bool TFtpControlConnection::IsEncrypted() const {
    return FSecureSocket && FSecureSocket->isEncrypted();
}

QSslConfiguration TFtpControlConnection::TlsConfiguration() const {
    return FSecureSocket ? FSecureSocket->sslConfiguration() : QSslConfiguration();
}

TFtpReply TFtpControlConnection::ReadReply(const QString& what, int timeoutSeconds) {
    const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    for (;;) {
        try {
            Pump();
        } catch (const EFtpError&) {
            Close();
            throw;
        }
        if (FReader.HasReply()) {
            TFtpReply reply = FReader.TakeReply();
            if (reply.Code == 421)
                Close(); // RFC 959: service closing the control connection
            return reply;
        }
        if (FSocket->state() != QAbstractSocket::ConnectedState) {
            Close();
            throw EFtpConnectionClosed(
                QStringLiteral("The server closed the connection while waiting for the reply to %1")
                    .arg(what));
        }
        if (!FSocket->waitForReadyRead(FWait.WaitMs(deadline)) && FSocket->bytesAvailable() == 0) {
            if (FSocket->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
                TickOrClose();
                continue;
            }
            if (FSocket->state() == QAbstractSocket::ConnectedState && deadline.hasExpired()) {
                Close();
                throw EFtpTimeout(QStringLiteral("Timed out after %1 s waiting for the server's reply to %2")
                                      .arg(timeoutSeconds)
                                      .arg(what));
            }
            if (FSocket->state() != QAbstractSocket::ConnectedState) {
                Close();
                throw EFtpConnectionClosed(
                    QStringLiteral("The server closed the connection while waiting for the reply to %1")
                        .arg(what));
            }
        }
    }
}

void TFtpControlConnection::TickOrClose() {
    try {
        FWait.Tick();
    } catch (const TFtpWaitInterrupted&) {
        throw; // a stopped transfer: ABOR follows, and the replies are then read in order
    } catch (...) {
        Close(); // a wait given up half-way leaves the replies out of step
        throw;
    }
}
