/*
 * Stateless helpers that check names, split and join name lists and paths, and round or add sizes.
 * They work on their arguments alone and touch neither the disk nor the connection.
 */
#include "engine/FtpNames.h"

#include <limits>

#include "ftp/FtpListText.h"

bool TFtpNames::IsSafeLocalName(const QString& name) {
    if (name.isEmpty() || FtpListText::IsSelfOrParentName(name))
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == QChar(0))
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
    // A folder of "/" is stripped to nothing here, so the join below still gives "/name" and not
    // "//name".
    while (head.endsWith(u'/'))
        head.chop(1);
    QString tail = relative;
    while (tail.startsWith(u'/'))
        tail.remove(0, 1);
    if (tail.isEmpty())
        return head.isEmpty() ? QStringLiteral("/") : head;
    return head + QStringLiteral("/") + tail;
}

qint64 TFtpNames::SizeInKB(qint64 bytes) {
    if (bytes <= 0)
        return 0;
    // Adding the remainder's 1 after dividing cannot overflow, as adding 1023 first could; 1025
    // bytes give 1 + 1 = 2.
    return bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
}

qint64 TFtpNames::AddSizes(qint64 total, qint64 amount) {
    qint64 sum = 0;
    // A sum overflows only when both operands have the same sign, so the sign of amount picks the
    // limit.
    if (qAddOverflow(total, amount, &sum))
        return amount < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return sum;
}
