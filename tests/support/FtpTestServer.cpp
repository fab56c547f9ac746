// Starts tests/servers/ftp_test_server.py over a fresh temporary folder and reads the port it
// prints; stops it again when the test is done.
#include "tests/support/FtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/support/TestServerProcess.h"

struct TFtpTestServer::TImpl {
    TFtpTestServerOptions Options;
    QTemporaryDir Dir;
    QProcess Process;
    quint16 Port = 0;

    QString RootPath() const { return Dir.filePath(QStringLiteral("root")); }
    QString CommandLogPath() const { return Dir.filePath(QStringLiteral("commands.log")); }
    QString ErrorLogPath() const { return Dir.filePath(QStringLiteral("server.err")); }
    QString TlsLogPath() const { return Dir.filePath(QStringLiteral("tls.log")); }

    QStringList Arguments() const {
        QStringList args{TestServerScript(QStringLiteral("ftp_test_server.py")),
                         QStringLiteral("--root"),
                         RootPath(),
                         QStringLiteral("--host"),
                         Options.Ipv6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1"),
                         QStringLiteral("--user"),
                         Options.Username,
                         QStringLiteral("--password"),
                         Options.Password,
                         QStringLiteral("--command-log"),
                         CommandLogPath(),
                         QStringLiteral("--checksums"),
                         Options.Checksums.join(QLatin1Char(','))};
        if (!Options.Mlsd)
            args << QStringLiteral("--no-mlsd");
        if (!Options.Utf8)
            args << QStringLiteral("--no-utf8");
        if (Options.Clnt)
            args << QStringLiteral("--clnt");
        if (!Options.TlsCertificate.isEmpty())
            args << QStringLiteral("--tls-cert") << Options.TlsCertificate << QStringLiteral("--tls-key")
                 << Options.TlsKey << QStringLiteral("--tls-log") << TlsLogPath();
        if (Options.RequireTlsReuse)
            args << QStringLiteral("--require-tls-reuse");
        if (Options.WaitForTlsClose)
            args << QStringLiteral("--tls-wait-for-close");
        if (Options.Rate > 0)
            args << QStringLiteral("--rate") << QString::number(Options.Rate);
        if (Options.MaxConnections > 0)
            args << QStringLiteral("--max-connections") << QString::number(Options.MaxConnections);
        if (Options.DropAfterFiles > 0)
            args << QStringLiteral("--drop-after-files") << QString::number(Options.DropAfterFiles);
        if (Options.DropAfterBytes > 0)
            args << QStringLiteral("--drop-after-bytes") << QString::number(Options.DropAfterBytes);
        if (!Options.Restart)
            args << QStringLiteral("--no-rest");
        if (!Options.LoginDir.isEmpty())
            args << QStringLiteral("--login-dir") << Options.LoginDir;
        args << QStringLiteral("--list-args") << Options.ListArgs;
        return args;
    }
};

TFtpTestServer::TFtpTestServer(const TFtpTestServerOptions& options) : FImpl(std::make_unique<TImpl>()) {
    FImpl->Options = options;
    if (!FImpl->Dir.isValid())
        FailServerStart(QStringLiteral("FTP test server: cannot create a temporary folder"), {});
    QDir().mkpath(FImpl->RootPath());
    QFile(FImpl->CommandLogPath()).open(QIODevice::WriteOnly);
    FImpl->Port = StartTestServerProcess(FImpl->Process, FImpl->Arguments(), FImpl->ErrorLogPath(),
                                         QStringLiteral("FTP test server"));
}

TFtpTestServer::~TFtpTestServer() {
    StopTestServerProcess(FImpl->Process);
}

QString TFtpTestServer::Host() const {
    return FImpl->Options.Ipv6 ? QStringLiteral("[::1]") : QStringLiteral("127.0.0.1");
}

quint16 TFtpTestServer::Port() const {
    return FImpl->Port;
}
QString TFtpTestServer::Username() const {
    return FImpl->Options.Username;
}
QString TFtpTestServer::Password() const {
    return FImpl->Options.Password;
}
QString TFtpTestServer::Root() const {
    return FImpl->RootPath();
}

QStringList TFtpTestServer::Commands() const {
    QStringList lines;
    for (const QByteArray& line : RawCommands())
        lines << QString::fromUtf8(line);
    return lines;
}

QList<QByteArray> TFtpTestServer::RawCommands() const {
    return ReadLogLines(FImpl->CommandLogPath());
}

void TFtpTestServer::ClearCommands() {
    QFile(FImpl->CommandLogPath()).resize(0);
}

QStringList TFtpTestServer::TlsEvents() const {
    QStringList lines;
    for (const QByteArray& line : ReadLogLines(FImpl->TlsLogPath()))
        lines << QString::fromUtf8(line);
    return lines;
}
