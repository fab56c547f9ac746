#include "ftp/FtpTlsContext.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSslCipher>
#include <QSslSocket>

#include "ftp/FtpDeadline.h"
#include "ftp/FtpErrors.h"
#include "ftp/FtpWaitHook.h"

namespace {

// Handshakes wait in slices of this length, so that certificate errors (which pause the
// control socket) are seen at once rather than at the deadline.
constexpr int HandshakeSliceMs = 20;

// Disconnects a signal connection on every way out, the hook's errors included: the
// connections below capture locals by reference.
class TConnectionGuard {
public:
    explicit TConnectionGuard(const QMetaObject::Connection& connection) : FConnection(connection) {}
    ~TConnectionGuard() { QObject::disconnect(FConnection); }
    TConnectionGuard(const TConnectionGuard&) = delete;
    TConnectionGuard& operator=(const TConnectionGuard&) = delete;

private:
    QMetaObject::Connection FConnection;
};

enum class THandshakeState { Encrypted, CertificateErrors, Failed, TimedOut };

THandshakeState WaitForHandshake(QSslSocket& socket, const QDeadlineTimer& deadline,
                                 const bool& certificateErrors, const TFtpWaitHook& wait) {
    for (;;) {
        if (socket.isEncrypted())
            return THandshakeState::Encrypted;
        if (certificateErrors)
            return THandshakeState::CertificateErrors;
        if (socket.state() != QAbstractSocket::ConnectedState)
            return THandshakeState::Failed;
        if (deadline.hasExpired())
            return THandshakeState::TimedOut;
        if (!socket.waitForEncrypted(qMin(HandshakeSliceMs, FtpDeadline::RemainingMs(deadline))))
            wait.Tick();
    }
}

QString SessionDescription(const QSslSocket& socket) {
    const QSslCipher cipher = socket.sessionCipher();
    return QStringLiteral("%1 %2").arg(cipher.protocolString(), cipher.name());
}

QString FailureReason(const QSslSocket& socket) {
    const QString reason = socket.errorString();
    return reason.isEmpty() ? QStringLiteral("the connection was closed") : reason;
}

} // namespace

QString TFtpTlsContext::AcceptedFingerprint() const {
    return !FAccepted || FAccepted->isNull() ? QString() : TFtpCertificateInfo::FingerprintOf(*FAccepted);
}

void TFtpTlsContext::Reset() {
    FHost.clear();
    FAccepted.reset();
    FDescription.clear();
}

QSslConfiguration TFtpTlsContext::BaseConfiguration() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::SecureProtocols);
    // Keeps the session (and TLS 1.3 tickets as they arrive) in the configuration, where the
    // data connections take it from to resume it.
    configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    if (!CaCertificatesFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(CaCertificatesFile, QSsl::Pem);
        if (extra.isEmpty())
            throw EFtpLocalFileError(
                QStringLiteral("No certificate authority could be read from %1").arg(CaCertificatesFile));
        configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    }
    return configuration;
}

bool TFtpTlsContext::Accepts(const TFtpCertificateInfo& info) {
    for (const QString& trusted : TrustedFingerprints)
        if (TFtpCertificateInfo::NormalizedFingerprint(trusted) == info.Fingerprint)
            return true;
    if (!OnCertificateCheck)
        return false;
    const TFtpCertificateDecision decision = OnCertificateCheck(info);
    if (decision == cdTrustAlways)
        TrustedFingerprints.append(info.Fingerprint);
    return decision != cdReject;
}

void TFtpTlsContext::SecureControl(QSslSocket& socket, const QString& host, int timeoutSeconds,
                                   const TFtpWaitHook& wait) {
    Reset();
    try {
        socket.setSslConfiguration(BaseConfiguration());
    } catch (...) {
        socket.abort();
        throw;
    }
    socket.setPeerVerifyName(host);
    // On certificate errors the handshake stops and waits for a decision, which is made
    // outside Qt's signal (the decision hook may ask the user and run an event loop).
    socket.setPauseMode(QAbstractSocket::PauseOnSslErrors);
    bool certificateErrors = false;
    QList<QSslError> errors;
    const QMetaObject::Connection watch =
        QObject::connect(&socket, &QSslSocket::sslErrors, [&](const QList<QSslError>& reported) {
            errors = reported;
            certificateErrors = true;
        });
    const TConnectionGuard watchGuard(watch);
    const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    socket.startClientEncryption();
    THandshakeState state = WaitForHandshake(socket, deadline, certificateErrors, wait);
    if (state == THandshakeState::CertificateErrors) {
        const TFtpCertificateInfo info =
            TFtpCertificateInfo::Describe(socket.peerCertificate(), host, errors);
        if (!Accepts(info)) {
            QObject::disconnect(watch);
            socket.abort();
            throw EFtpTlsError(QStringLiteral("The certificate of %1 was refused: %2. Its fingerprint is %3")
                                   .arg(host, info.Reasons.join(QStringLiteral("; ")), info.Fingerprint),
                               info);
        }
        certificateErrors = false;
        socket.ignoreSslErrors();
        socket.resume();
        // resume() goes through the event loop; run just that call, not a whole event loop.
        QCoreApplication::sendPostedEvents(&socket, QEvent::MetaCall);
        state = WaitForHandshake(socket, deadline, certificateErrors, wait);
    }
    QObject::disconnect(watch);
    if (state != THandshakeState::Encrypted) {
        const QString reason = FailureReason(socket);
        socket.abort();
        if (state == THandshakeState::TimedOut)
            throw EFtpTimeout(QStringLiteral("Timed out after %1 s in the TLS handshake with %2")
                                  .arg(timeoutSeconds)
                                  .arg(host));
        throw EFtpTlsError(QStringLiteral("The TLS handshake with %1 failed: %2").arg(host, reason));
    }
    FHost = host;
    FAccepted = socket.peerCertificate();
    FDescription = SessionDescription(socket);
}

void TFtpTlsContext::SecureData(QSslSocket& socket, const QSslConfiguration& control, int timeoutSeconds,
                                const QString& what, const TFtpWaitHook& wait) const {
    socket.setSslConfiguration(control); // carries the control connection's session
    socket.setPeerVerifyName(FHost);
    const QSslCertificate accepted = FAccepted.value_or(QSslCertificate());
    // A resumed session is not verified again; a full handshake meets the same verdict as
    // the control connection, which the certificate comparison below settles.
    const QMetaObject::Connection watch =
        QObject::connect(&socket, &QSslSocket::sslErrors, [&socket, accepted](const QList<QSslError>&) {
            if (socket.peerCertificate() == accepted)
                socket.ignoreSslErrors();
        });
    const TConnectionGuard watchGuard(watch);
    const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    const bool noPause = false;
    socket.startClientEncryption();
    const THandshakeState state = WaitForHandshake(socket, deadline, noPause, wait);
    QObject::disconnect(watch);
    if (state != THandshakeState::Encrypted) {
        const QString reason = FailureReason(socket);
        socket.abort();
        if (state == THandshakeState::TimedOut)
            throw EFtpTimeout(
                QStringLiteral("Timed out after %1 s in the TLS handshake of the data connection "
                               "for %2")
                    .arg(timeoutSeconds)
                    .arg(what));
        throw EFtpTlsError(
            QStringLiteral("The TLS handshake of the data connection for %1 failed: %2").arg(what, reason));
    }
    if (socket.peerCertificate() != accepted) {
        socket.abort();
        throw EFtpTlsError(
            QStringLiteral(
                "The data connection for %1 showed another certificate than the control connection")
                .arg(what));
    }
}
