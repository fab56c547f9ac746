#include "tests/support/TestServerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

const char* const Python = "/usr/bin/python3";
constexpr int StartTimeoutMs = 10000;
constexpr int StopTimeoutMs = 5000;

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString TestServerScript(const QString& fileName) {
    QStringList roots;
#ifdef SKERRY_SOURCE_DIR
    roots << QStringLiteral(SKERRY_SOURCE_DIR);
#endif
    roots << qEnvironmentVariable("SKERRY_SOURCE_DIR");
    for (const QString& root : roots) {
        const QString path = root + QStringLiteral("/tests/servers/") + fileName;
        if (!root.isEmpty() && QFileInfo::exists(path))
            return path;
    }
    FailServerStart(QStringLiteral("Test server script %1 not found (SKERRY_SOURCE_DIR is \"%2\")")
                        .arg(fileName, roots.join(QStringLiteral("\", \""))),
                    {});
}

void FailServerStart(const QString& message, const QByteArray& serverErrors) {
    QString text = message;
    if (!serverErrors.isEmpty())
        text += QStringLiteral("\nServer error output:\n") + QString::fromUtf8(serverErrors);
    ADD_FAILURE() << text.toStdString();
    throw std::runtime_error(text.toStdString());
}

quint16 StartTestServerProcess(QProcess& process, const QStringList& arguments, const QString& errorLogPath,
                               const QString& what) {
    process.setStandardErrorFile(errorLogPath);
    process.setProgram(QString::fromLatin1(Python));
    // pyftpdlib still imports asynchat, which warns on every start.
    process.setArguments(QStringList{QStringLiteral("-W"), QStringLiteral("ignore::DeprecationWarning")} +
                         arguments);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(StartTimeoutMs))
        FailServerStart(QStringLiteral("%1: cannot run %2: %3")
                            .arg(what, QString::fromLatin1(Python), process.errorString()),
                        {});

    QDeadlineTimer deadline(StartTimeoutMs);
    QByteArray output;
    while (!output.contains('\n')) {
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            break;
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        output += process.readAllStandardOutput();
    }
    bool ok = false;
    const int port = output.left(output.indexOf('\n')).trimmed().toInt(&ok);
    if (!ok || port <= 0 || port > 65535) {
        const bool running = process.state() != QProcess::NotRunning;
        StopTestServerProcess(process);
        FailServerStart(running ? QStringLiteral("%1 did not report its port within %2 s")
                                      .arg(what)
                                      .arg(StartTimeoutMs / 1000)
                                : QStringLiteral("%1 exited before listening (exit code %2)")
                                      .arg(what)
                                      .arg(process.exitCode()),
                        ReadFile(errorLogPath));
    }
    return quint16(port);
}

void StopTestServerProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(StopTimeoutMs)) {
        process.kill();
        process.waitForFinished(StopTimeoutMs);
    }
}

QList<QByteArray> ReadLogLines(const QString& path) {
    QList<QByteArray> lines = ReadFile(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
