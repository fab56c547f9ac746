#include "platform/LocalTimeZone.h"

#include <QFileInfo>
#include <QtGlobal>

void PinLocalTimeZone() {
    if (qEnvironmentVariableIsEmpty("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
}
