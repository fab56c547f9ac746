#include "ftp/FtpHostSpec.h"

namespace {

bool ParsePort(const QString& text, quint16& port) {
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return false;
    port = quint16(value);
    return true;
}

} // namespace

bool ParseFtpHost(const QString& spec, quint16 defaultPort, QString& host, quint16& port) {
    const QString text = spec.trimmed();
    port = defaultPort;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && (!rest.startsWith(QLatin1Char(':')) || !ParsePort(rest.mid(1), port)))
            return false;
        return !host.isEmpty();
    }
    const qsizetype colons = text.count(QLatin1Char(':'));
    if (colons == 1) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        host = text.left(colon);
        if (!ParsePort(text.mid(colon + 1), port))
            return false;
    } else {
        host = text; // a name, an IPv4 address or an unbracketed IPv6 address
    }
    return !host.isEmpty();
}
