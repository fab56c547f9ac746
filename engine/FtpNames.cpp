#include "engine/FtpNames.h"

bool TFtpNames::HasLineBreakOrNul(const QString& text) {
    for (const QChar c : text)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            return true;
    return false;
}

QString TFtpNames::Visible(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\r')
            result += QStringLiteral("\\r");
        else if (c == u'\n')
            result += QStringLiteral("\\n");
        else if (c == QChar(0))
            result += QStringLiteral("\\0");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            result += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'));
        else
            result += c;
    }
    return result;
}

bool TFtpNames::IsSafeLocalName(const QString& name) {
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c == QChar(0))
            return false;
    return true;
}

QStringList TFtpNames::SplitLines(const QString& text) {
    return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

QString TFtpNames::JoinLines(const QStringList& names) {
    QString text;
    for (const QString& name : names) {
        text += name;
        text += QStringLiteral("\r\n");
    }
    return text;
}

QString TFtpNames::JoinRemote(const QString& dir, const QString& name) {
    if (dir == QStringLiteral("/"))
        return QStringLiteral("/") + name;
    return dir + QStringLiteral("/") + name;
}

QString TFtpNames::JoinLocal(const QString& folder, const QString& relative) {
    QString head = folder;
    while (head.endsWith(u'/'))
        head.chop(1);
    QString tail = relative;
    while (tail.startsWith(u'/'))
        tail.remove(0, 1);
    if (tail.isEmpty())
        return head.isEmpty() ? QStringLiteral("/") : head;
    return head + QStringLiteral("/") + tail;
}
