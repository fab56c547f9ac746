#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QProcess;

// Shared by the launchers of the loopback test servers (tests/servers/*.py).

// Full path of a script in tests/servers/, found through SKERRY_SOURCE_DIR (the compile
// definition, else the environment variable).
QString TestServerScript(const QString& fileName);

// Records a test failure and throws std::runtime_error with the message and the server's
// error output.
[[noreturn]] void FailServerStart(const QString& message, const QByteArray& serverErrors);

// Runs /usr/bin/python3 with the arguments (script first), its error output going to
// errorLogPath, and waits up to 10 s for the port line the script prints on stdout. Returns
// the port; fails the test and throws when the server does not start.
quint16 StartTestServerProcess(QProcess& process, const QStringList& arguments, const QString& errorLogPath,
                               const QString& what);

// Asks the server to stop (SIGTERM) and waits for it; kills it when it does not stop.
void StopTestServerProcess(QProcess& process);

// The lines of a log file written by a test server, without line ends.
QList<QByteArray> ReadLogLines(const QString& path);
