#include "app/PasswordStore.h"

#include <QCoreApplication>
#include <qt6keychain/keychain.h>

namespace {
// A job must never be deleted while it runs (the secret service's answer would reach freed
// memory), so jobs belong to the application, not to the store: one that outlives its window
// finishes and deletes itself; its answer then reaches nobody.
QObject* JobOwner() {
    return QCoreApplication::instance();
}
} // namespace

TPasswordStore::TPasswordStore(QObject* parent) : QObject(parent) {}

QString TPasswordStore::ServiceName() {
    return QStringLiteral("Skerry FTP");
}

QString TPasswordStore::KeyOf(const QString& server, const QString& login, TFtpProtocol protocol) {
    const QString account = login + QStringLiteral("@") + server;
    return protocol == fpSftp ? QStringLiteral("sftp://") + account : account;
}

void TPasswordStore::SetState(TState state, const QString& reason) {
    if (state == FState && reason == FReason)
        return;
    FState = state;
    FReason = reason;
    if (OnStateChange)
        OnStateChange();
}

bool TPasswordStore::Judge(const QKeychain::Job& job) {
    switch (job.error()) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
        SetState(psAvailable, QString());
        return true;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::CouldNotDeleteEntry:
        // The service is there; this one request was refused.
        SetState(psAvailable, QString());
        return false;
    default:
        SetState(psUnavailable, job.errorString());
        return false;
    }
}

// Jobs never use QtKeychain's insecure fallback (a plain settings file): that is its default,
// and it is set again here so that no change of default can put a password into a file.
void TPasswordStore::Read(const QString& server, const QString& login, TFtpProtocol protocol,
                          std::function<void(TFound found, const QString& password)> done) {
    auto* job = new QKeychain::ReadPasswordJob(ServiceName(), JobOwner());
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(KeyOf(server, login, protocol));
    connect(job, &QKeychain::Job::finished, this, [this, done = std::move(done)](QKeychain::Job* finished) {
        const auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
        const bool working = Judge(*read);
        const TFound found = read->error() == QKeychain::NoError ? pfFound
                             : working || read->error() == QKeychain::EntryNotFound ? pfNotStored
                                                                                     : pfFailed;
        if (done)
            done(found, found == pfFound ? read->textData() : QString());
    });
    job->start();
}

void TPasswordStore::Write(const QString& server, const QString& login, TFtpProtocol protocol,
                           const QString& password, std::function<void(bool stored)> done) {
    auto* job = new QKeychain::WritePasswordJob(ServiceName(), JobOwner());
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(KeyOf(server, login, protocol));
    job->setTextData(password);
    connect(job, &QKeychain::Job::finished, this, [this, done = std::move(done)](QKeychain::Job* finished) {
        const bool stored = Judge(*finished) && finished->error() == QKeychain::NoError;
        if (done)
            done(stored);
    });
    job->start();
}

void TPasswordStore::Remove(const QString& server, const QString& login, TFtpProtocol protocol,
                            std::function<void(bool removed)> done) {
    auto* job = new QKeychain::DeletePasswordJob(ServiceName(), JobOwner());
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(KeyOf(server, login, protocol));
    connect(job, &QKeychain::Job::finished, this, [this, done = std::move(done)](QKeychain::Job* finished) {
        // Nothing stored is nothing left to remove.
        const bool removed = Judge(*finished);
        if (done)
            done(removed);
    });
    job->start();
}
