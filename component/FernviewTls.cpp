// TMwFernview: explicit FTP over TLS at connect. The certificates the user trusts always are
// kept by host in the trust file and trusted at every later connect; a certificate that fails
// verification otherwise is shown to the user, who trusts it always, once or not at all.
#include <QScopeGuard>

#include "component/Fernview.h"
#include "ftp/FtpHostSpec.h"
#include "ftp/FtpText.h"
#include "ftp/FtpTrustStore.h"
#include "platform/TextFormat.h"
#include "platform/gui/PromptService.h"

namespace {

// Certificate texts come from the server: a long one is cut so that the question stays readable.
constexpr int LongestCertificateText = 200;

QString ShownCertificateText(const QString& text) {
    QString shown = FtpText::Printable(text);
    if (shown.size() > LongestCertificateText)
        shown = shown.left(LongestCertificateText) + QStringLiteral("...");
    return shown;
}

QString ShownDate(const QDateTime& date) {
    return date.isValid() ? date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"))
                          : QStringLiteral("?");
}

} // namespace

bool TMwFernview::ConnectSession(TFtpClient& ftp) {
    FHostKeyReported = false;
    ftp.SetProtocol(FProtocol);
    if (FProtocol == fpSftp)
        return ConnectSsh(ftp);
    if (FProtocol != fpFtpTls)
        return FConnection->Connect(FFtpRemoteDir);
    // The stored fingerprints and the question count for this connect only; the host's own
    // settings of the client are back in place afterwards.
    // The question is asked on the GUI thread, the host's own one too.
    const QStringList hostFingerprints = ftp.TrustedFingerprints();
    const auto hostQuestion = ftp.OnCertificateCheck;
    ftp.SetTrustedFingerprints(hostFingerprints + StoredFingerprints(ftp));
    ftp.OnCertificateCheck = [this, hostQuestion](const TFtpCertificateInfo& certificate) {
        return OnGui([&] { return hostQuestion ? hostQuestion(certificate) : AskCertificateTrust(certificate); });
    };
    const auto restore = qScopeGuard([&ftp, hostFingerprints, hostQuestion] {
        ftp.SetTrustedFingerprints(hostFingerprints);
        ftp.OnCertificateCheck = hostQuestion;
    });
    return FConnection->Connect(FFtpRemoteDir);
}

// The trust file keys certificates by the host as the client connects to it (without port).
QStringList TMwFernview::StoredFingerprints(const TFtpClient& ftp) const {
    QString host;
    quint16 port = 0;
    if (FTrustFile.isEmpty() || !ParseFtpHost(ftp.Host(), ftp.Port(), host, port))
        return {};
    return TFtpTrustStore(FTrustFile).Fingerprints(host);
}

// The client is always answered "once": a certificate trusted always is kept in the trust
// file for its host alone, never in the client's list, which would trust it for every host.
TFtpCertificateDecision TMwFernview::AskCertificateTrust(const TFtpCertificateInfo& certificate) {
    const QString caption = FormatText(Text(TFernviewText::Id("Certificate of %s")), {certificate.Host});
    switch (Prompts()->AskTrust(this, caption, CertificateQuestion(certificate))) {
    case tcTrustAlways:
        KeepTrusted(certificate);
        return cdTrustOnce;
    case tcTrustOnce:
        LogInfo(TFernviewText::Id("The certificate of %0:s is trusted for this connection"),
                {certificate.Host});
        return cdTrustOnce;
    case tcDoNotTrust:
        break;
    }
    return cdReject;
}

QString TMwFernview::CertificateQuestion(const TFtpCertificateInfo& certificate) const {
    QStringList reasons;
    for (const QString& reason : certificate.Reasons)
        reasons << ShownCertificateText(reason);
    return FormatText(Text(TFernviewText::Id("The certificate of %0:s could not be verified:\n%1:s\n\n"
                                             "Subject: %2:s\nIssuer: %3:s\nValid from %4:s until %5:s\n"
                                             "SHA-256 fingerprint: %6:s\n\nDo you trust this certificate?")),
                      {certificate.Host, reasons.join(u'\n'), ShownCertificateText(certificate.Subject),
                       ShownCertificateText(certificate.Issuer), ShownDate(certificate.ValidFrom),
                       ShownDate(certificate.ValidUntil), certificate.Fingerprint});
}

// Without a trust file, or when it cannot be written, the certificate is trusted this once.
void TMwFernview::KeepTrusted(const TFtpCertificateInfo& certificate) {
    if (FTrustFile.isEmpty()) {
        LogInfo(TFernviewText::Id("The certificate of %0:s is trusted for this connection"),
                {certificate.Host});
        return;
    }
    QString error;
    if (!TFtpTrustStore(FTrustFile).Add(certificate.Host, certificate.Fingerprint, error)) {
        LogText(FtpLogger(), logWarn,
                TFernviewText::Id("The certificate of %0:s is trusted for this connection only: %1:s"),
                {certificate.Host, error});
        return;
    }
    LogInfo(TFernviewText::Id("The certificate of %0:s is trusted from now on"), {certificate.Host});
}

void TMwFernview::LogTlsSession(const TFtpClient& ftp) {
    const QString description = ftp.TlsDescription();
    if (!description.isEmpty())
        LogInfo(TFernviewText::Id("TLS: %0:s"), {description});
}
