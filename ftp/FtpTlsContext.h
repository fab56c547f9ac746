#pragma once
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "ftp/FtpCertificateInfo.h"

class QSslSocket;
class TFtpWaitHook;

// The TLS side of an explicit FTPS session (RFC 4217) and its blocking handshakes. The
// control connection's certificate is verified against the system's certificate authorities
// (plus those of CaCertificatesFile) and the host name; one that fails is accepted only when
// its fingerprint is trusted or OnCertificateCheck accepts it. Every data connection resumes
// the control connection's TLS session (servers that insist on it refuse others) and must
// show the very certificate accepted for the control connection.
class TFtpTlsContext {
public:
    // Fingerprints (see TFtpCertificateInfo) of certificates accepted although they fail
    // verification. A certificate trusted always through the hook is added.
    QStringList TrustedFingerprints;
    // A PEM file of certificate authorities trusted besides the system's; empty for none.
    QString CaCertificatesFile;
    // Asked about a certificate that failed verification and whose fingerprint is not trusted;
    // without it such a certificate is refused.
    std::function<TFtpCertificateDecision(const TFtpCertificateInfo&)> OnCertificateCheck;

    // Protects the connected control socket, host being the name or address connected to.
    // Raises EFtpTlsError (handshake failed, certificate refused), EFtpTimeout or
    // EFtpLocalFileError (CaCertificatesFile unreadable); the socket is aborted then.
    // The handshakes wait in slices, running the wait hook in between.
    void SecureControl(QSslSocket& socket, const QString& host, int timeoutSeconds, const TFtpWaitHook& wait);
    // Protects a connected data socket, resuming the session held in control (the control
    // socket's configuration). Raises EFtpTlsError or EFtpTimeout.
    void SecureData(QSslSocket& socket, const QSslConfiguration& control, int timeoutSeconds,
                    const QString& what, const TFtpWaitHook& wait) const;
    // Protocol and cipher of the protected control connection ("TLSv1.3 TLS_AES_256_GCM_SHA384").
    QString Description() const { return FDescription; }
    // The fingerprint of the certificate the control connection showed and that was accepted;
    // empty before a protected connection.
    QString AcceptedFingerprint() const;
    // Forgets the last session's certificate and description.
    void Reset();

private:
    QSslConfiguration BaseConfiguration() const;
    // Whether a certificate that failed verification is accepted all the same.
    bool Accepts(const TFtpCertificateInfo& info);

    QString FHost;
    // Empty until a handshake: even an empty QSslCertificate loads the TLS backend, which a
    // plain session never needs.
    std::optional<QSslCertificate> FAccepted;
    QString FDescription;
};
