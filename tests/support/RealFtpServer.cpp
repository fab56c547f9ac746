// Starts tests/servers/real_ftp_server.py for one named server over a fresh temporary folder
// and reads the line it prints once the server greets (port and login).
#include "tests/support/RealFtpServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/TestServerProcess.h"

namespace {

const char* const Python = "/usr/bin/python3";
// The script tries up to three free ports, each for up to 10 s.
constexpr int StartTimeoutMs = 35000;
// The account that scripts/setup adds for the servers' sessions.
const char* const ServerAccount = "skerryftp";

QByteArray ReadWholeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QStringList RealFtpServerNames() {
    return {QStringLiteral("proftpd"),        QStringLiteral("vsftpd"),  QStringLiteral("pure-ftpd"),
            QStringLiteral("inetutils-ftpd"), QStringLiteral("twisted"), QStringLiteral("pyftpdlib")};
}

struct TRealFtpServer::TImpl {
    QString Name;
    QTemporaryDir Dir;
    QProcess Process;
    quint16 Port = 0;
    QString Username;
    QString Password;
    QString RemoteRoot;
    QString Work;

    QString RootPath() const { return Dir.filePath(QStringLiteral("root")); }
    QString WorkPath() const { return Dir.filePath(QStringLiteral("work")); }
    QString ErrorLogPath() const { return Dir.filePath(QStringLiteral("launcher.err")); }

    QString What() const { return QStringLiteral("Real FTP server %1").arg(Name); }

    // The JSON line the script prints once the server greets; empty when it did not.
    QByteArray ReadReadyLine() {
        QDeadlineTimer deadline(StartTimeoutMs);
        QByteArray output;
        while (!output.contains('\n') && Process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            Process.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(200, deadline.remainingTime()))));
            output += Process.readAllStandardOutput();
        }
        return output.contains('\n') ? output.left(output.indexOf('\n')) : QByteArray();
    }

    void Start() {
        Process.setStandardErrorFile(ErrorLogPath());
        Process.setProgram(QString::fromLatin1(Python));
        Process.setArguments({QStringLiteral("-W"), QStringLiteral("ignore::DeprecationWarning"),
                              TestServerScript(QStringLiteral("real_ftp_server.py")),
                              QStringLiteral("--server"), Name, QStringLiteral("--root"), RootPath(),
                              QStringLiteral("--work"), WorkPath()});
        Process.start(QIODevice::ReadOnly);
        if (!Process.waitForStarted(10000))
            FailServerStart(QStringLiteral("%1: cannot run %2: %3")
                                .arg(What(), QString::fromLatin1(Python), Process.errorString()),
                            {});
        const QByteArray line = ReadReadyLine();
        const QJsonObject ready = QJsonDocument::fromJson(line).object();
        const int port = ready.value(QStringLiteral("port")).toInt();
        if (port <= 0 || port > 65535) {
            const bool running = Process.state() != QProcess::NotRunning;
            StopTestServerProcess(Process);
            FailServerStart(
                running
                    ? QStringLiteral("%1 did not greet within %2 s").arg(What()).arg(StartTimeoutMs / 1000)
                    : QStringLiteral("%1 did not start (exit code %2)").arg(What()).arg(Process.exitCode()),
                ReadWholeFile(ErrorLogPath()));
        }
        Port = quint16(port);
        Username = ready.value(QStringLiteral("user")).toString();
        Password = ready.value(QStringLiteral("password")).toString();
        RemoteRoot = ready.value(QStringLiteral("remote_root")).toString();
        Work = ready.value(QStringLiteral("work")).toString();
    }
};

TRealFtpServer::TRealFtpServer(const QString& name) : FImpl(std::make_unique<TImpl>()) {
    FImpl->Name = name;
    if (!FImpl->Dir.isValid())
        FailServerStart(QStringLiteral("%1: cannot create a temporary folder").arg(FImpl->What()), {});
    // The sessions run as the server's account, which must reach the served folder.
    QFile::setPermissions(FImpl->Dir.path(), QFile::permissions(FImpl->Dir.path()) | QFile::ReadGroup |
                                                 QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    QDir().mkpath(FImpl->RootPath());
    HandOver();
    FImpl->Start();
}

TRealFtpServer::~TRealFtpServer() {
    StopTestServerProcess(FImpl->Process);
}

QString TRealFtpServer::Name() const {
    return FImpl->Name;
}
QString TRealFtpServer::Host() const {
    return QStringLiteral("127.0.0.1");
}
quint16 TRealFtpServer::Port() const {
    return FImpl->Port;
}
QString TRealFtpServer::Username() const {
    return FImpl->Username;
}
QString TRealFtpServer::Password() const {
    return FImpl->Password;
}
QString TRealFtpServer::Root() const {
    return FImpl->RootPath();
}

QString TRealFtpServer::RemotePath(const QString& relative) const {
    QString root = FImpl->RemoteRoot;
    if (root.isEmpty() || root == QStringLiteral("/"))
        return QLatin1Char('/') + relative;
    if (relative.isEmpty())
        return root;
    return root + QLatin1Char('/') + relative;
}

void TRealFtpServer::HandOver() const {
    const passwd* account = getpwnam(ServerAccount);
    if (account == nullptr)
        FailServerStart(QStringLiteral("%1: the local account %2 is missing: run scripts/setup")
                            .arg(FImpl->What(), QString::fromLatin1(ServerAccount)),
                        {});
    QStringList paths{Root()};
    QDirIterator it(Root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString& path : paths) {
        if (lchown(QFile::encodeName(path).constData(), account->pw_uid, account->pw_gid) != 0)
            FailServerStart(QStringLiteral("%1: cannot give %2 to %3 (the tests need root): %4")
                                .arg(FImpl->What(), path, QString::fromLatin1(ServerAccount),
                                     QString::fromLocal8Bit(std::strerror(errno))),
                            {});
    }
}

QString TRealFtpServer::Log() const {
    QString text = QString::fromUtf8(ReadWholeFile(FImpl->ErrorLogPath()));
    const QString errors =
        QString::fromUtf8(ReadWholeFile(FImpl->WorkPath() + QStringLiteral("/server.err")));
    if (!errors.isEmpty())
        text += QStringLiteral("--- server output\n") + errors;
    if (!FImpl->Work.isEmpty()) {
        QDirIterator logs(FImpl->Work, {QStringLiteral("*.log")}, QDir::Files);
        while (logs.hasNext()) {
            const QString path = logs.next();
            text += QStringLiteral("--- %1\n").arg(path) + QString::fromUtf8(ReadWholeFile(path));
        }
    }
    return text;
}
