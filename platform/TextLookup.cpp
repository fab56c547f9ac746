#include "platform/TextLookup.h"

QString TranslateText(const QString& domain, const QString& messageId) {
    const QByteArray context = domain.toUtf8();
    const QByteArray id = messageId.toUtf8();
    return QCoreApplication::translate(context.constData(), id.constData());
}

QString FernviewText(TTextId id) {
    return QCoreApplication::translate("fernview", id.Source());
}
