#include "platform/TextLookup.h"

#include <QCoreApplication>

QString TranslateText(const QString& domain, const QString& messageId) {
    const QByteArray context = domain.toUtf8();
    const QByteArray id = messageId.toUtf8();
    return QCoreApplication::translate(context.constData(), id.constData());
}

QString FernviewText(const QString& messageId) {
    return TranslateText(FernviewDomain, messageId);
}
