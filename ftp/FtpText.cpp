#include "ftp/FtpText.h"

#include <QStringList>

#include "ftp/FtpErrors.h"

namespace {
constexpr qsizetype MaxShownCommand = 200;

// Unicode's bidirectional formatting characters: marks, embeddings, overrides and isolates.
bool IsBidiControl(char16_t u) {
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}
constexpr qsizetype MinMaskedPassword = 4;
} // namespace

bool FtpText::HasLineBreakOrNul(const QString& text) {
    for (const QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return true;
    return false;
}

void FtpText::CheckArgument(const QString& text, const QString& what) {
    if (HasLineBreakOrNul(text))
        throw EFtpInvalidArgument(QStringLiteral("%1 was not sent: the name \"%2\" contains a CR, LF or NUL "
                                                 "character")
                                      .arg(what, Shown(text)));
}

QString FtpText::Printable(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (IsBidiControl(u))
            result.append(QStringLiteral("\\u") + QString::number(u, 16).rightJustified(4, QLatin1Char('0')));
        else if (u >= 0x20 && u != 0x7F)
            result.append(c);
        else if (u == '\r')
            result.append(QStringLiteral("\\r"));
        else if (u == '\n')
            result.append(QStringLiteral("\\n"));
        else
            result.append(QStringLiteral("\\x") + QString::number(u, 16).rightJustified(2, QLatin1Char('0')));
    }
    return result;
}

QString FtpText::Shown(const QString& line) {
    if (line.startsWith(QLatin1String("PASS"), Qt::CaseInsensitive))
        return QStringLiteral("PASS ****");
    return Printable(line.size() > MaxShownCommand ? line.left(MaxShownCommand) + QStringLiteral("...")
                                                   : line);
}

QString FtpText::ReplyText(const TFtpReply& reply) {
    QStringList lines;
    for (const QString& line : reply.RawLines)
        lines.append(Printable(line.trimmed()));
    return lines.join(QLatin1Char(' '));
}

QString FtpText::MaskPassword(const QString& text, const QString& password) {
    if (password.size() < MinMaskedPassword || !text.contains(password))
        return text;
    QString masked = text;
    masked.replace(password, QStringLiteral("****"));
    return masked;
}

QString FtpText::HostPort(const QString& host, quint16 port) {
    if (host.contains(QLatin1Char(':')))
        return QStringLiteral("[%1]:%2").arg(host).arg(port);
    return QStringLiteral("%1:%2").arg(host).arg(port);
}
