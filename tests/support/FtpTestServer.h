#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// What the loopback test server offers.
struct TFtpTestServerOptions {
    bool Mlsd = true;  // MLST in FEAT and the MLSD command
    bool Utf8 = true;  // UTF8 in FEAT and OPTS UTF8 ON
    bool Clnt = false; // CLNT in FEAT and the CLNT command
    // Checksum commands offered in FEAT and answered ("XSHA512", "XSHA256", "XSHA1", "XMD5", "XCRC").
    QStringList Checksums = {QStringLiteral("XSHA512"), QStringLiteral("XSHA256"), QStringLiteral("XSHA1"),
                             QStringLiteral("XMD5"), QStringLiteral("XCRC")};
    bool Ipv6 = false; // listen on ::1 instead of 127.0.0.1
    QString Username = QStringLiteral("user");
    QString Password = QStringLiteral("secret");
    // With a certificate (PEM files): explicit FTP over TLS, required for login and data.
    QString TlsCertificate;
    QString TlsKey;
    bool RequireTlsReuse = false; // refuse data connections that do not resume the session
    // End each data connection with close_notify and keep it open (the transfer's reply
    // waiting) until the client has closed its side, as vsftpd does.
    bool WaitForTlsClose = false;
    // Control connections open at once that the server takes; one more is greeted with 421.
    // 0: no limit.
    int MaxConnections = 0;
    // Bytes per second each data connection moves at most (not with TLS); 0: no limit.
    int Rate = 0;
    // Each control connection is closed after this many files sent or received; 0: never.
    int DropAfterFiles = 0;
    // Each control connection (and its data connection) is dropped once that many data bytes
    // have been sent in its session, in the middle of a transfer; 0: never.
    qint64 DropAfterBytes = 0;
    bool Restart = true; // REST (and "REST STREAM" in FEAT)
    // The folder a login starts in, as the server names it ("/home/user"); it must exist
    // below Root() by the time of the login. Empty: "/".
    QString LoginDir;
    // How LIST and NLST read an argument: "path" (as a path), "ignore" (the current folder is
    // listed), "shell" (as ls would: split at blanks, patterns expanded, "-" words options).
    QString ListArgs = QStringLiteral("path");
};

// A real FTP server (pyftpdlib, run with /usr/bin/python3 from tests/servers/) on loopback
// with an ephemeral port, serving a fresh temporary folder. It starts in the constructor and
// throws std::runtime_error (after recording a test failure) when it cannot; it stops and
// removes its folder in the destructor.
class TFtpTestServer {
public:
    explicit TFtpTestServer(const TFtpTestServerOptions& options = {});
    ~TFtpTestServer();
    TFtpTestServer(const TFtpTestServer&) = delete;
    TFtpTestServer& operator=(const TFtpTestServer&) = delete;

    QString Host() const; // "127.0.0.1" or "[::1]"
    quint16 Port() const;
    QString Username() const;
    QString Password() const;
    QString Root() const; // local folder served as "/"
    // Every command line received so far, in order; the argument of PASS is shown as "****".
    QStringList Commands() const;
    // The same lines as the bytes received, for names that are not valid UTF-8.
    QList<QByteArray> RawCommands() const;
    void ClearCommands();
    // TLS servers: one line per protected data connection, "data-tls reused" or "data-tls new".
    QStringList TlsEvents() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
