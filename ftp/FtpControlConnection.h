#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <QTcpSocket>
#include <memory>

#include "ftp/FtpReply.h"
#include "ftp/FtpReplyReader.h"
#include "ftp/FtpTypes.h"

class TFtpTlsContext;
class TFtpWaitHook;

// The control connection (RFC 959 2.3): one TCP connection that carries command lines and
// replies. Blocking: every call waits on the caller's thread with waitFor* and a deadline,
// in slices between which the wait hook runs.
// When the connection breaks or a reply does not come in time, the socket is closed before
// the error is raised, so IsOpen() tells whether the session still stands.
class TFtpControlConnection {
public:
    // wait: the hook that runs while this connection waits; none when null. It must outlive
    // the connection.
    explicit TFtpControlConnection(const TFtpWaitHook* wait = nullptr);
    ~TFtpControlConnection();

    // Whether a connection may be protected with TLS later. A plain one is a QTcpSocket, so a
    // plain session never loads the TLS backend, OpenSSL or the system's certificates.
    enum class TSecurity { Plain, TlsLater };

    // Raises EFtpTimeout or EFtpNetworkError; the connection is closed afterwards.
    void Open(const QString& host, quint16 port, int timeoutSeconds, TSecurity security = TSecurity::Plain);
    void Close();
    // True while the socket is connected; notices a connection the server has closed (the
    // replies it sent before closing can still be read).
    bool IsOpen();

    // Sends one command line (CR LF added). commandForErrors names it in error texts (with the
    // password masked). Raises EFtpInvalidArgument for CR, LF or NUL in the line.
    void SendLine(const QString& line, TFtpEncoding encoding, const QString& commandForErrors,
                  int timeoutSeconds);
    // Waits for the next complete reply. what names the command in error texts.
    TFtpReply ReadReply(const QString& what, int timeoutSeconds);
    // Whether a complete reply is already there, without waiting for the network.
    bool ReplyWaiting();
    // Drops replies that arrived without a command (a late answer to ABOR, for example);
    // a 421 among them raises EFtpConnectionClosed.
    void DiscardUnsolicitedReplies();

    // RFC 4217 4: protects the connection after the server's 234 to AUTH TLS. Bytes that came
    // before the handshake (sent in clear after the 234) are refused: EFtpProtocolError.
    // Raises as TFtpTlsContext::SecureControl does; the connection is closed after any failure.
    // A connection opened as TSecurity::Plain raises EFtpTlsError and is closed.
    void StartTls(TFtpTlsContext& tls, const QString& host, int timeoutSeconds);
    bool IsEncrypted() const;
    // The TLS configuration with the session the data connections resume; an empty one for a
    // plain connection.
    QSslConfiguration TlsConfiguration() const;

    QHostAddress PeerAddress() const { return FPeerAddress; }
    QHostAddress LocalAddress() const { return FLocalAddress; }
    QString PeerName() const { return FPeerName; }

private:
    // Moves whatever the socket holds into the reader; false when nothing was there.
    bool Pump();
    // Runs the wait hook between two slices of a wait; when it raises, the connection is
    // closed first.
    void TickOrClose();

    // Never null; a QSslSocket (plain until StartTls) only when opened for TLS.
    std::unique_ptr<QTcpSocket> FSocket;
    QSslSocket* FSecureSocket = nullptr; // FSocket when it is a QSslSocket
    TFtpReplyReader FReader;
    QHostAddress FPeerAddress;
    QHostAddress FLocalAddress;
    QString FPeerName; // "host:port" for error texts
    const TFtpWaitHook& FWait;
};
