#pragma once
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>

// One data connection (RFC 959 3.2): passive (the client connects to the port the server
// named) or active (the client listens and the server connects). Blocking, with deadlines.
// In active mode only a connection from the server's own address is accepted; others are
// closed and the wait goes on. A secure data connection (RFC 4217 PROT P) is protected with
// Secure() once it is connected; its data then goes through the TLS socket. A plain one is
// taken over from Qt once connected and moves bytes through its own descriptor: Qt would read
// it whenever an event pass runs, and takes a reset for a normal end of the data. Every wait
// is sliced by the wait hook, which runs between slices.
class TFtpTlsContext;
class TFtpWaitHook;

class TFtpDataConnection {
public:
    // wait: the hook that runs while this connection waits; none when null. It must outlive
    // the connection.
    explicit TFtpDataConnection(bool secure = false, const TFtpWaitHook* wait = nullptr);
    ~TFtpDataConnection();

    // Passive mode: connect to address:port. Raises EFtpTimeout or EFtpNetworkError.
    void ConnectTo(const QHostAddress& address, quint16 port, int timeoutSeconds);
    // Active mode: listen on an ephemeral port of the given local address; returns the port.
    quint16 Listen(const QHostAddress& localAddress);
    // Active mode: wait for the server (expectedPeer) to connect. checkControl runs between
    // short waits; it raises to give up (the server answered on the control connection).
    void Accept(const QHostAddress& expectedPeer, int timeoutSeconds, const QString& what,
                const std::function<void()>& checkControl);
    bool IsConnected() const { return FSocket != nullptr || FDescriptor >= 0; }
    // Secure connections only, once connected: the TLS handshake (the client is the TLS
    // client in both modes, RFC 4217 7), resuming the control connection's session.
    void Secure(const TFtpTlsContext& tls, const QSslConfiguration& control, int timeoutSeconds,
                const QString& what);

    // Reads up to maxSize bytes as soon as some are there; 0 when the server has closed the
    // connection and everything was read. Raises EFtpTimeout when nothing comes for
    // timeoutSeconds and EFtpNetworkError when the connection fails or is reset.
    qint64 Read(char* buffer, qint64 maxSize, int timeoutSeconds, const QString& what);
    // Sends the bytes (waiting while the socket is full).
    void Write(const char* data, qint64 size, int timeoutSeconds, const QString& what);
    // Closes the sending side so the server sees the end of the data.
    void FinishWriting(int timeoutSeconds, const QString& what);
    // Drops the connection (and the listening socket) at once.
    void Close();

private:
    QSslSocket& SecureSocket() const { return static_cast<QSslSocket&>(*FSocket); }
    qint64 ReadSecure(char* buffer, qint64 maxSize, int timeoutSeconds, const QString& what);
    void WriteSecure(const char* data, qint64 size, int timeoutSeconds, const QString& what);
    void FinishWritingSecure(int timeoutSeconds, const QString& what);
    // Waits until at most limit bytes wait to be sent on the secure socket.
    void DrainSecure(qint64 limit, int timeoutSeconds, const QString& what);
    // Waits for the socket to leave the connected state after disconnectFromHost().
    void WaitDisconnected(int timeoutSeconds);
    // Plain connections: moves the connected socket's descriptor out of Qt's hands.
    void TakeOverDescriptor(const QString& what);
    // The descriptor of a plain connection; raises when the connection is gone.
    int ConnectedDescriptor(const QString& what) const;

    std::unique_ptr<QTcpServer> FServer;
    std::unique_ptr<QTcpSocket> FSocket; // secure connections (QSslSocket), and plain ones while connecting
    int FDescriptor = -1;                // a plain connection once connected
    bool FSecure = false;
    const TFtpWaitHook& FWait;
    bool FCloseNotifyReceived = false; // the server ended its TLS stream itself
};
