#include "tools/FtpUrl.h"

#include <QByteArray>

#include "ftp/FtpNameCodec.h"

namespace {
// Percent-decoding works on bytes, so a name that is not valid UTF-8 keeps its bytes.
QString Decoded(const QString& text) {
    return TFtpNameCodec::Decode(QByteArray::fromPercentEncoding(text.toUtf8()));
}

// The scheme an address begins with, and the port it implies; false for any other scheme.
// ftps:// is not taken: it often means TLS from the first byte on port 990, which this client
// does not speak, and guessing explicit TLS in its place would contact the wrong port.
bool ParseScheme(const QString& text, TFtpUrl& url, qsizetype& schemeLength) {
    static const struct {
        const char* Prefix;
        TFtpProtocol Protocol;
        quint16 Port;
    } schemes[] = {{"ftp://", fpFtp, 21}, {"ftpes://", fpFtpTls, 21}, {"sftp://", fpSftp, 22}};
    for (const auto& scheme : schemes) {
        const QLatin1String prefix(scheme.Prefix);
        if (text.startsWith(prefix, Qt::CaseInsensitive)) {
            url.Protocol = scheme.Protocol;
            url.Port = scheme.Port;
            schemeLength = prefix.size();
            return true;
        }
    }
    return false;
}

// SFTP addresses may name the login folder as "~" (as ssh users write it): the path after
// it is relative to that folder, as any path without a leading "/" is.
QString WithoutHomePrefix(const QString& path) {
    if (path == QStringLiteral("~"))
        return QString();
    if (path.startsWith(QStringLiteral("~/")))
        return path.mid(2);
    return path;
}
} // namespace

bool TFtpUrl::Parse(const QString& text, TFtpUrl& url, QString& error) {
    qsizetype schemeLength = 0;
    if (!ParseScheme(text, url, schemeLength)) {
        error = QStringLiteral("an address must begin with ftp://, ftpes:// or sftp://");
        return false;
    }
    const QString rest = text.mid(schemeLength);
    const qsizetype slash = rest.indexOf(u'/');
    QString authority = slash < 0 ? rest : rest.left(slash);
    // The "/" after the host only separates; what follows is the path (RFC 1738 3.1).
    const QString path = slash < 0 ? QString() : rest.mid(slash + 1);

    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        const qsizetype colon = userInfo.indexOf(u':');
        url.User = Decoded(colon < 0 ? userInfo : userInfo.left(colon));
        url.HasPassword = colon >= 0;
        url.Password = colon < 0 ? QString() : Decoded(userInfo.mid(colon + 1));
    }

    QString portText;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0) {
            error = QStringLiteral("an IPv6 address lacks its closing \"]\"");
            return false;
        }
        url.Host = authority.left(close + 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(u':')) {
            error = QStringLiteral("unexpected text after the IPv6 address");
            return false;
        }
        portText = after.mid(1);
    } else {
        const qsizetype colon = authority.indexOf(u':');
        url.Host = colon < 0 ? authority : authority.left(colon);
        portText = colon < 0 ? QString() : authority.mid(colon + 1);
    }
    if (url.Host.isEmpty() || url.Host == QStringLiteral("[]")) {
        error = QStringLiteral("the address names no host");
        return false;
    }
    if (!portText.isEmpty() || authority.endsWith(u':')) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            error = QStringLiteral("the port must be a number from 1 to 65535");
            return false;
        }
        url.Port = static_cast<quint16>(port);
    }
    url.Path = Decoded(url.Protocol == fpSftp ? WithoutHomePrefix(path) : path);
    return true;
}

void TFtpUrl::ResolveAgainst(const QString& loginDir) {
    if (IsAbsolute())
        return;
    QString base = loginDir.startsWith(u'/') ? loginDir : QStringLiteral("/");
    if (!base.endsWith(u'/'))
        base += u'/';
    Path = base + Path;
}

QString TFtpUrl::CleanPath() const {
    QString path = Path;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path.isEmpty() ? QStringLiteral("/") : path;
}

QString TFtpUrl::ParentPath() const {
    const QString path = CleanPath();
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString TFtpUrl::LastName() const {
    const QString path = CleanPath();
    if (path == QStringLiteral("/"))
        return QString();
    return path.mid(path.lastIndexOf(u'/') + 1);
}
