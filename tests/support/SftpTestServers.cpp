#include "tests/support/SftpTestServers.h"

#include <pwd.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>

#include "tests/support/TestServerProcess.h"

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteText(const QString& path, const QByteArray& text, bool append = false) {
    QFile file(path);
    if (!file.open(append ? (QIODevice::WriteOnly | QIODevice::Append) : QIODevice::WriteOnly) ||
        file.write(text) != text.size())
        FailServerStart(QStringLiteral("cannot write %1").arg(path), {});
}

// scripts/setup unpacks sshd into the cache when the system has none.
QString SshdPath() {
    QStringList candidates;
    candidates << qEnvironmentVariable("SKERRY_SSHD") << QStringLiteral("/usr/sbin/sshd");
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        const passwd* entry = getpwuid(getuid());
        home = entry ? QString::fromLocal8Bit(entry->pw_dir) : QString();
    }
    const QString cache = qEnvironmentVariableIsEmpty("XDG_CACHE_HOME")
                              ? home + QStringLiteral("/.cache")
                              : qEnvironmentVariable("XDG_CACHE_HOME");
    candidates << cache + QStringLiteral("/skerry-test-servers/openssh-server/usr/sbin/sshd");
    for (const QString& candidate : candidates) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isExecutable())
            return QFileInfo(candidate).absoluteFilePath();
    }
    FailServerStart(QStringLiteral("no sshd found (tried %1); run scripts/setup")
                        .arg(candidates.join(QStringLiteral(", "))),
                    {});
}

quint16 FreeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        FailServerStart(QStringLiteral("no free loopback port"), {});
    return probe.serverPort();
}

void StopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

QString MakeSshKey(const QString& path, const QString& type, const QString& passphrase) {
    QStringList arguments{QStringLiteral("-q"),          QStringLiteral("-t"), type,
                          QStringLiteral("-N"),          passphrase,           QStringLiteral("-C"),
                          QStringLiteral("skerry-test"), QStringLiteral("-f"), path};
    if (type == QLatin1String("rsa"))
        arguments << QStringLiteral("-b") << QStringLiteral("2048");
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".pub"));
    QProcess keygen;
    keygen.start(QStringLiteral("/usr/bin/ssh-keygen"), arguments);
    if (!keygen.waitForFinished(30000) || keygen.exitCode() != 0)
        FailServerStart(QStringLiteral("ssh-keygen could not make a %1 key at %2").arg(type, path),
                        keygen.readAllStandardError());
    return QString::fromUtf8(ReadAll(path + QStringLiteral(".pub"))).trimmed();
}

QString PublicKeyOf(const QString& publicKeyFile) {
    const QStringList fields =
        QString::fromUtf8(ReadAll(publicKeyFile)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return fields.size() >= 2 ? fields[0] + QLatin1Char(' ') + fields[1] : QString();
}

QString CurrentUserName() {
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : qEnvironmentVariable("USER");
}

// sshd ---------------------------------------------------------------------------------------

TSshdTestServer::TSshdTestServer(const QStringList& hostKeyTypes, const QStringList& authorizedKeys) {
    const QString sshd = SshdPath();
    const QDir dir(FConfigDir.path());
    QByteArray hostKeys;
    for (const QString& type : hostKeyTypes) {
        const QString path = dir.filePath(QStringLiteral("host_") + type);
        MakeSshKey(path, type);
        hostKeys += "HostKey " + QFile::encodeName(path) + '\n';
    }
    WriteText(dir.filePath(QStringLiteral("authorized_keys")),
              authorizedKeys.join(QLatin1Char('\n')).toUtf8() + '\n');
    // A port found free can be taken before sshd binds it: try a few.
    QByteArray errors;
    for (int attempt = 0; attempt < 5; ++attempt) {
        FPort = FreeLoopbackPort();
        const QByteArray config =
            "Port " + QByteArray::number(FPort) + "\nListenAddress 127.0.0.1\n" + hostKeys + "PidFile " +
            QFile::encodeName(dir.filePath(QStringLiteral("sshd.pid"))) + "\nAuthorizedKeysFile " +
            QFile::encodeName(dir.filePath(QStringLiteral("authorized_keys"))) +
            "\nUsePAM no\nStrictModes no\nPermitRootLogin prohibit-password\nPasswordAuthentication no\n"
            "KbdInteractiveAuthentication no\nSubsystem sftp internal-sftp\nLogLevel VERBOSE\n";
        const QString configPath = dir.filePath(QStringLiteral("sshd_config"));
        WriteText(configPath, config);
        // The log goes to a file: a pipe nobody reads would stop sshd once full.
        const QString logPath = dir.filePath(QStringLiteral("sshd.log"));
        QFile::remove(logPath);
        FProcess.setStandardErrorFile(logPath);
        FProcess.setStandardOutputFile(QProcess::nullDevice());
        FProcess.start(sshd, {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), configPath});
        if (!FProcess.waitForStarted(10000))
            FailServerStart(QStringLiteral("cannot run %1: %2").arg(sshd, FProcess.errorString()), {});
        QDeadlineTimer deadline(10000);
        errors.clear();
        while (!errors.contains("Server listening on") && FProcess.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            FProcess.waitForFinished(20);
            errors = ReadAll(logPath);
        }
        if (errors.contains("Server listening on"))
            return;
        StopProcess(FProcess);
        if (!errors.contains("Address already in use"))
            break;
    }
    FailServerStart(QStringLiteral("sshd (%1) did not start on 127.0.0.1 port %2").arg(sshd).arg(FPort),
                    errors);
}

TSshdTestServer::~TSshdTestServer() {
    StopProcess(FProcess);
}

QString TSshdTestServer::HostKey(const QString& type) const {
    return PublicKeyOf(
        QDir(FConfigDir.path()).filePath(QStringLiteral("host_") + type + QStringLiteral(".pub")));
}

// asyncssh ------------------------------------------------------------------------------------

TScriptedSftpServer::TScriptedSftpServer(const TScriptedSftpOptions& options) {
    const QDir dir(FConfigDir.path());
    QStringList arguments{TestServerScript(QStringLiteral("scripted_sftp_server.py")),
                          QStringLiteral("--root"), FFiles.path()};
    for (const QString& type : options.HostKeyTypes) {
        const QString path = dir.filePath(QStringLiteral("host_") + type);
        MakeSshKey(path, type);
        arguments << QStringLiteral("--host-key") << path;
    }
    if (!options.Fault.isEmpty())
        arguments << QStringLiteral("--fault") << options.Fault;
    if (options.Kbdint)
        arguments << QStringLiteral("--kbdint");
    if (options.NoPassword)
        arguments << QStringLiteral("--no-password");
    if (options.OfferCheckFile)
        arguments << QStringLiteral("--check-file=") + options.CheckFileHashes;
    if (options.Ipv6)
        arguments << QStringLiteral("--address") << QStringLiteral("::1");
    if (options.StallSeconds > 0)
        arguments << QStringLiteral("--stall-seconds") << QString::number(options.StallSeconds);
    FPort = StartTestServerProcess(FProcess, arguments, dir.filePath(QStringLiteral("server.log")),
                                   QStringLiteral("scripted SFTP server"));
}

TScriptedSftpServer::~TScriptedSftpServer() {
    StopTestServerProcess(FProcess);
}

QString TScriptedSftpServer::HostKey(const QString& type) const {
    return PublicKeyOf(
        QDir(FConfigDir.path()).filePath(QStringLiteral("host_") + type + QStringLiteral(".pub")));
}

// Client home ---------------------------------------------------------------------------------

TSftpClientHome::TSftpClientHome() = default;

void TSftpClientHome::Trust(quint16 port, const QString& publicKey) const {
    AppendLine(QStringLiteral("[127.0.0.1]:%1 %2").arg(port).arg(publicKey));
}

void TSftpClientHome::AppendLine(const QString& line) const {
    WriteText(KnownHosts(), line.toUtf8() + '\n', true);
}

TSftpSettings TSftpClientHome::Settings(quint16 port, const QString& username) const {
    TSftpSettings settings;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = port;
    settings.Username = username;
    settings.SshDir = SshDir();
    settings.KnownHostsFile = KnownHosts();
    settings.GlobalKnownHostsFile.clear();
    settings.UseAgent = false;
    settings.UseDefaultKeys = false;
    settings.ReadSshConfig = false;
    settings.ConnectTimeout = 10;
    settings.ReadTimeout = 10;
    return settings;
}
