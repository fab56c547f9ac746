#include "ftp/FtpCertificateInfo.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslError>

namespace {

const QString FingerprintPrefix = QStringLiteral("SHA256:");
constexpr int Sha256Bytes = 32;

QString ColonHex(const QByteArray& digest) {
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

} // namespace

TFtpCertificateInfo TFtpCertificateInfo::Describe(const QSslCertificate& certificate, const QString& host,
                                                  const QList<QSslError>& errors) {
    TFtpCertificateInfo info;
    info.Host = host;
    info.Subject = certificate.subjectDisplayName();
    info.Issuer = certificate.issuerDisplayName();
    info.ValidFrom = certificate.effectiveDate().toUTC();
    info.ValidUntil = certificate.expiryDate().toUTC();
    info.Fingerprint = FingerprintOf(certificate);
    for (const QSslError& error : errors)
        if (!info.Reasons.contains(error.errorString()))
            info.Reasons.append(error.errorString());
    return info;
}

QString TFtpCertificateInfo::FingerprintOf(const QSslCertificate& certificate) {
    return FingerprintPrefix + ColonHex(certificate.digest(QCryptographicHash::Sha256));
}

QString TFtpCertificateInfo::NormalizedFingerprint(const QString& text) {
    QString digits = text.trimmed();
    if (!digits.startsWith(FingerprintPrefix, Qt::CaseInsensitive))
        return QString();
    digits = digits.mid(FingerprintPrefix.size()).remove(QLatin1Char(':'));
    if (digits.size() != Sha256Bytes * 2)
        return QString();
    for (const QChar c : digits)
        if (!QStringLiteral("0123456789abcdefABCDEF").contains(c))
            return QString();
    return FingerprintPrefix + ColonHex(QByteArray::fromHex(digits.toLatin1()));
}
