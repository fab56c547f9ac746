#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QSslCertificate;
class QSslError;

// What the user (or a caller acting for them) answers about a server certificate that failed
// verification: refuse it, accept it for this connection, or accept it from now on.
enum TFtpCertificateDecision { cdReject, cdTrustOnce, cdTrustAlways };

// The facts about a server certificate that a person needs to decide whether to trust it,
// and the SHA-256 fingerprints that name a certificate in trust settings. A fingerprint is
// written "SHA256:" followed by 32 bytes in hex, two digits a byte, separated by colons;
// TFtpCertificateInfo::NormalizedFingerprint also reads the digits without colons, in either
// letter case.
struct TFtpCertificateInfo {
    QString Host;        // the host name or address the client connected to
    QString Subject;     // the certificate's subject display name
    QString Issuer;      // its issuer's display name
    QDateTime ValidFrom; // UTC
    QDateTime ValidUntil;
    QString Fingerprint; // "SHA256:AB:CD:..."
    QStringList Reasons; // why verification failed, one text per problem

    static TFtpCertificateInfo Describe(const QSslCertificate& certificate, const QString& host,
                                        const QList<QSslError>& errors);
    static QString FingerprintOf(const QSslCertificate& certificate);
    // The canonical form of a fingerprint written by a person; empty when text is not one.
    static QString NormalizedFingerprint(const QString& text);
};
