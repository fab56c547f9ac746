#include "app/ServerAddress.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

struct TScheme {
    const char* Name;
    TFtpProtocol Protocol;
};
constexpr TScheme Schemes[] = {{"ftp", fpFtp}, {"ftpes", fpFtpTls}, {"ftps", fpFtpTls}, {"sftp", fpSftp}};

QString Tr(const char* text) {
    return QCoreApplication::translate("TServerAddress", text);
}

TServerAddress Invalid(const QString& error) {
    TServerAddress address;
    address.Form = TServerAddress::saInvalid;
    address.Error = error;
    return address;
}

} // namespace

quint16 TServerAddress::DefaultPort(TFtpProtocol protocol) {
    return protocol == fpSftp ? 22 : 21;
}

TServerAddress TServerAddress::Parse(const QString& text) {
    TServerAddress address;
    const QString trimmed = text.trimmed();
    const qsizetype schemeEnd = trimmed.indexOf(QStringLiteral("://"));
    if (schemeEnd < 0) {
        address.Host = trimmed;
        return address;
    }
    const QString scheme = trimmed.left(schemeEnd);
    const TScheme* known = nullptr;
    for (const TScheme& candidate : Schemes)
        if (scheme.compare(QLatin1String(candidate.Name), Qt::CaseInsensitive) == 0)
            known = &candidate;
    if (!known)
        return Invalid(
            Tr(QT_TRANSLATE_NOOP("TServerAddress",
                                 "\"%1\" is not a protocol Skerry speaks (ftp, ftpes, ftps, sftp)."))
                .arg(scheme.left(20)));
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return Invalid(Tr(QT_TRANSLATE_NOOP("TServerAddress", "The address names no valid host and port.")));
    if (url.hasQuery() || url.hasFragment())
        return Invalid(Tr(QT_TRANSLATE_NOOP("TServerAddress", "The address holds a \"?\" or \"#\" part.")));
    address.Form = saAddress;
    address.Protocol = known->Protocol;
    const QString host = url.host(QUrl::FullyDecoded);
    address.Host = host.contains(u':') ? QStringLiteral("[%1]").arg(host) : host;
    if (url.port() != -1)
        address.Host += QStringLiteral(":%1").arg(url.port());
    address.User = url.userName(QUrl::FullyDecoded);
    address.Password = url.password(QUrl::FullyDecoded);
    // The first slash only separates the path from the host.
    const QString path = url.path(QUrl::FullyDecoded);
    address.Path = path.startsWith(u'/') ? path.mid(1) : path;
    return address;
}
