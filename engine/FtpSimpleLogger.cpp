#include "engine/FtpSimpleLogger.h"

#include <QEvent>

TLogger::TLogger(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("Logger"));
    WatchOwner();
}

TLogger::~TLogger() {
    FDestroying = true;
    if (FOwnerConnection)
        disconnect(FOwnerConnection);
}

void TLogger::Log(TLogLevel level, const QString& message) {
    if (level < FLogLevel)
        return;
    if (FDestroying)
        return;
    QObject* owner = parent();
    if (OnLog && owner)
        OnLog(owner, level, message);
}

bool TLogger::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        WatchOwner();
    return QObject::event(event);
}

// The owner's destroyed signal comes from its QObject destructor, before its children go.
void TLogger::WatchOwner() {
    if (FOwnerConnection)
        disconnect(FOwnerConnection);
    FOwnerConnection = {};
    if (QObject* owner = parent())
        FOwnerConnection = connect(
            owner, &QObject::destroyed, this, [this] { FDestroying = true; }, Qt::DirectConnection);
}
