#include "ftp/FtpResponseParsers.h"

#include <QRegularExpression>

namespace {

// The byte count in a match's first group; false, with size unchanged, without one.
bool CapturedSize(const QRegularExpressionMatch& match, qint64& size) {
    if (!match.hasMatch())
        return false;
    bool ok = false;
    const qint64 value = match.captured(1).toLongLong(&ok);
    if (!ok)
        return false;
    size = value;
    return true;
}

} // namespace

bool ParsePasvReply(const QString& text, quint16& port) {
    static const QRegularExpression numbers(QStringLiteral(
        "(\\d{1,3}),\\s*(\\d{1,3}),\\s*(\\d{1,3}),\\s*(\\d{1,3}),\\s*(\\d{1,3}),\\s*(\\d{1,3})"));
    const QRegularExpressionMatch match = numbers.match(text);
    if (!match.hasMatch())
        return false;
    int values[6];
    for (int i = 0; i < 6; ++i) {
        values[i] = match.captured(i + 1).toInt();
        if (values[i] > 255)
            return false;
    }
    const int result = values[4] * 256 + values[5];
    if (result == 0)
        return false;
    port = quint16(result);
    return true;
}

bool ParseEpsvReply(const QString& text, quint16& port) {
    const qsizetype open = text.indexOf(QLatin1Char('('));
    if (open < 0 || open + 1 >= text.size())
        return false;
    const QChar delimiter = text.at(open + 1);
    if (delimiter.unicode() < 33 || delimiter.unicode() > 126 || delimiter.isDigit())
        return false;
    // (<d><d><d><port><d>): network protocol and address are empty in the reply.
    qsizetype i = open + 1;
    for (int k = 0; k < 3; ++k, ++i)
        if (i >= text.size() || text.at(i) != delimiter)
            return false;
    const qsizetype digitsStart = i;
    while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128)
        ++i;
    const qsizetype digitCount = i - digitsStart;
    if (digitCount == 0 || digitCount > 5 || i + 1 >= text.size() || text.at(i) != delimiter ||
        text.at(i + 1) != QLatin1Char(')'))
        return false;
    const int value = text.mid(digitsStart, digitCount).toInt();
    if (value < 1 || value > 65535)
        return false;
    port = quint16(value);
    return true;
}

bool ParseAnnouncedSize(const QString& text, qint64& size) {
    static const QRegularExpression announced(QStringLiteral("\\((\\d{1,18}) bytes?\\)"),
                                              QRegularExpression::CaseInsensitiveOption);
    return CapturedSize(announced.match(text), size);
}

bool ParsePwdReply(const QString& text, QString& directory) {
    const qsizetype open = text.indexOf(QLatin1Char('"'));
    if (open < 0)
        return false;
    QString result;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('"')) {
            result.append(c);
            continue;
        }
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
            result.append(c);
            ++i;
            continue;
        }
        directory = result;
        return true;
    }
    return false;
}

bool ParseSizeReply(const QString& text, qint64& size) {
    static const QRegularExpression digits(QStringLiteral("^\\s*(\\d{1,18})\\s*$"));
    return CapturedSize(digits.match(text), size);
}

bool ParseMdtmReply(const QString& text, QDateTime& time) {
    static const QRegularExpression stamp(
        QStringLiteral("^\\s*(\\d{4})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(?:\\.(\\d{1,9}))?\\s*$"));
    const QRegularExpressionMatch match = stamp.match(text);
    if (!match.hasMatch())
        return false;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QString fraction = match.captured(7).leftJustified(3, QLatin1Char('0')).left(3);
    const QTime clock(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                      fraction.toInt());
    if (!date.isValid() || !clock.isValid())
        return false;
    time = QDateTime(date, clock, Qt::UTC);
    return true;
}
