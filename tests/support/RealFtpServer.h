#pragma once
#include <QString>
#include <QStringList>
#include <memory>

// The real FTP servers of the test matrix, by the names TRealFtpServer takes: proftpd,
// vsftpd, pure-ftpd, inetutils-ftpd (run inetd-style, a login without chroot), twisted and
// pyftpdlib.
QStringList RealFtpServerNames();

// One real FTP server from a Debian package (tests/servers/real_ftp_server.py; scripts/setup
// unpacks or installs them), started as an ordinary process on 127.0.0.1 with a free port,
// its passive data ports on loopback too, serving a fresh temporary folder with its own
// configuration. It starts in the constructor and waits until the server greets; when it
// cannot, it records a test failure and throws std::runtime_error. It stops the server (and
// every session process it forked) and removes its folder in the destructor.
class TRealFtpServer {
public:
    explicit TRealFtpServer(const QString& name);
    ~TRealFtpServer();
    TRealFtpServer(const TRealFtpServer&) = delete;
    TRealFtpServer& operator=(const TRealFtpServer&) = delete;

    QString Name() const;
    QString Host() const; // "127.0.0.1"
    quint16 Port() const;
    QString Username() const;
    QString Password() const;
    // The local folder served; files put here are the server's files.
    QString Root() const;
    // The path under which the server shows Root()/relative ("" for Root() itself): "/" + relative
    // where the login is locked into Root(), the real local path where it is not.
    QString RemotePath(const QString& relative = QString()) const;
    // Gives everything below Root() (links themselves, not their targets) to the account the
    // server's sessions run as, so that it may change and delete what the test put there.
    void HandOver() const;
    // The server's error output and log files, for a failure message.
    QString Log() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
