#include "ftp/FtpText.h"

#include <QStringList>

#include "ftp/FtpErrors.h"

namespace {

constexpr qsizetype MaxShownCommand = 200;

} // namespace

QString FtpText::Printable(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u != 0x7F)
            result.append(c);
        else if (u == '\r')
            result.append(QStringLiteral("\\r"));
        else if (u == '\n')
            result.append(QStringLiteral("\\n"));
        else if (u == '\t')
            result.append(QLatin1Char(' '));
        else
            result.append(QStringLiteral("\\x") +
                          QString::number(u, 16).toUpper().rightJustified(2, QLatin1Char('0')));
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

void FtpText::CheckArgument(const QString& text, const QString& what) {
    for (const QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            throw EFtpInvalidArgument(
                QStringLiteral("%1 was not sent: the name \"%2\" contains a CR, LF or NUL "
                               "character")
                    .arg(what, Shown(text)));
}
