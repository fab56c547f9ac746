#pragma once
#include <QObject>
#include <QString>
#include <functional>

#include "ftp/FtpTypes.h"

namespace QKeychain {
class Job;
}

// Keeps login passwords in the desktop's secret service (through QtKeychain), one per server
// and login, SFTP logins apart from FTP ones (an SSH account and an FTP account of one host
// are different accounts). Nothing is ever written elsewhere: without a secret service every request fails
// and Available() turns false with the reason. Requests finish later, in the event loop.
class TPasswordStore : public QObject {
    Q_OBJECT
public:
    enum TState { psUnknown, psAvailable, psUnavailable };
    // A read's outcome: found (password set), not stored, or failed (the service is missing).
    enum TFound { pfFound, pfNotStored, pfFailed };

    explicit TPasswordStore(QObject* parent = nullptr);

    TState State() const { return FState; }
    // Why the secret service cannot be used; empty while it can.
    QString UnavailableReason() const { return FReason; }

    void Read(const QString& server, const QString& login, TFtpProtocol protocol,
              std::function<void(TFound found, const QString& password)> done);
    void Write(const QString& server, const QString& login, TFtpProtocol protocol, const QString& password,
               std::function<void(bool stored)> done = {});
    void Remove(const QString& server, const QString& login, TFtpProtocol protocol,
                std::function<void(bool removed)> done = {});

    // Raised when State() changes.
    std::function<void()> OnStateChange;

    // The service name and the key of an entry, as the secret service shows them:
    // "login@server" for FTP and FTP over TLS (one account, as before SFTP came), and
    // "sftp://login@server" for SFTP.
    static QString ServiceName();
    static QString KeyOf(const QString& server, const QString& login, TFtpProtocol protocol);

private:
    // True when the job's outcome shows a working secret service; records the state.
    bool Judge(const QKeychain::Job& job);
    void SetState(TState state, const QString& reason);

    TState FState = psUnknown;
    QString FReason;
};
