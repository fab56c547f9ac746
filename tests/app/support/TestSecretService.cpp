/*
 * Runs a private D-Bus session with a gnome-keyring-daemon as a child process and redirects this
 * process's session bus to it. The constructor prepares a private home, starts the child, takes
 * the bus address from the child's first output line, then polls with dbus-send until the secrets
 * name has an owner. Only after that does it change this process's environment and set FStarted,
 * so an early return leaves both untouched. The destructor ends the child's whole process group.
 */
#include "tests/app/support/TestSecretService.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {
// Unlocks (creates) the daemon's login keyring; a keyring with a password is stored encrypted.
const QByteArray KeyringPassword = "keyring-of-the-test";
constexpr int StartTimeoutMs = 20000;
} // namespace

TTestSecretService::TTestSecretService() {
    if (!FHome.isValid()) {
        ADD_FAILURE() << "no temporary folder for the secret service";
        return;
    }
    const QString runtime = FHome.filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), FHome.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), FHome.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), FHome.filePath(QStringLiteral("config")));
    // Without this the child would inherit the address of the machine's own bus.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    FProcess.setProcessEnvironment(environment);
    // Its own process group, so that the bus and the daemon end together.
    FProcess.setChildProcessModifier([] { setsid(); });
    // The shell runs inside the new session, so the address it prints is the private one. exec
    // then puts the daemon in the shell's place, and the session ends when the daemon does.
    FProcess.start(QStringLiteral("dbus-run-session"),
                   {QStringLiteral("--"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                    QStringLiteral("printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; "
                                   "exec gnome-keyring-daemon --foreground --unlock --components=secrets")});
    if (!FProcess.waitForStarted(StartTimeoutMs)) {
        ADD_FAILURE() << "cannot start dbus-run-session: " << FProcess.errorString().toStdString();
        return;
    }
    FProcess.write(KeyringPassword);
    // With --unlock the daemon reads the password from its standard input up to the end of the
    // stream, so the channel has to be closed before it goes on.
    FProcess.closeWriteChannel();
    const QDeadlineTimer deadline(StartTimeoutMs);
    // Ends on a complete line, on the child's exit or after 20 seconds; the address stays empty if
    // no line came.
    while (!FProcess.canReadLine() && FProcess.state() == QProcess::Running && !deadline.hasExpired())
        FProcess.waitForReadyRead(200);
    FAddress = QString::fromUtf8(FProcess.readLine()).trimmed();
    if (FAddress.isEmpty()) {
        ADD_FAILURE() << "the private session bus gave no address: "
                      << FProcess.readAllStandardError().toStdString();
        return;
    }
    if (!WaitForSecretsName()) {
        ADD_FAILURE() << "gnome-keyring-daemon did not take org.freedesktop.secrets: "
                      << FProcess.readAllStandardError().toStdString();
        return;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", FAddress.toUtf8());
    // A KDE or GNOME session of the machine must not decide which service is asked.
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    qunsetenv("KDE_FULL_SESSION");
    FStarted = true;
}

bool TTestSecretService::WaitForSecretsName() {
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!deadline.hasExpired()) {
        QProcess ask;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), FAddress);
        ask.setProcessEnvironment(environment);
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.freedesktop.secrets")});
        if (ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("boolean true"))
            return true;
        // A dead child can no longer take the name, so the rest of the 20 seconds is not waited
        // out.
        if (FProcess.state() != QProcess::Running)
            return false;
        QThread::msleep(100);
    }
    return false;
}

TTestSecretService::~TTestSecretService() {
    if (FProcess.state() == QProcess::NotRunning)
        return;
    // setsid made the child a group leader, so its process id is also the group id, and the
    // negated id signals every member.
    const qint64 group = FProcess.processId();
    if (group > 0)
        ::kill(-pid_t(group), SIGTERM);
    if (!FProcess.waitForFinished(5000) && group > 0) {
        ::kill(-pid_t(group), SIGKILL);
        FProcess.waitForFinished(5000);
    }
}
