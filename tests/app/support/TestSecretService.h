#pragma once
// A desktop secret service of the test's own: gnome-keyring-daemon on a private D-Bus session
// bus (dbus-run-session), with its keyring files in a temporary home. Construction starts it
// and points this process's DBUS_SESSION_BUS_ADDRESS at its bus, so it must come before the
// first use of the session bus; the test fails when it cannot start. Destruction stops both.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TTestSecretService {
public:
    TTestSecretService();
    ~TTestSecretService();
    TTestSecretService(const TTestSecretService&) = delete;
    TTestSecretService& operator=(const TTestSecretService&) = delete;

    bool Started() const { return FStarted; }
    // The home of the daemon: its keyrings live below it.
    QString Home() const { return FHome.path(); }
    QString BusAddress() const { return FAddress; }

private:
    bool WaitForSecretsName();

    QTemporaryDir FHome;
    QProcess FProcess;
    QString FAddress;
    bool FStarted = false;
};
