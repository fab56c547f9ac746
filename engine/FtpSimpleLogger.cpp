#include "engine/FtpSimpleLogger.h"

#include <QEvent>
#include <QThread>

#include "platform/TextFormat.h"
#include "platform/TextLookup.h"

TLogger::TLogger(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("Logger"));
    WatchOwner();
}

TLogger::~TLogger() {
    FDestroying = true;
    if (FOwnerConnection)
        disconnect(FOwnerConnection);
}

namespace {

thread_local bool WaitForDelivery = false;

} // namespace

void TLogger::SetWaitForDelivery(bool wait) {
    WaitForDelivery = wait;
}

void TLogger::Log(TLogLevel level, const QString& message) {
    if (QThread::currentThread() != thread()) {
        // A line of work on another thread reaches OnLog on the logger's own thread, in order
        // with every other line and call posted there before it.
        QMetaObject::invokeMethod(
            this, [this, level, message] { Log(level, message); },
            WaitForDelivery ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
        return;
    }
    if (level < FLogLevel)
        return;
    if (FDestroying)
        return;
    QObject* owner = parent();
    if (owner && owner != FWatchedOwner) {
        // Moved to another plain QObject owner since the last line, unnoticed. An owner that
        // is deleting its children (their places in its list are already empty) is being
        // destroyed, although its destroyed signal went before we watched it.
        if (owner->children().contains(nullptr))
            return;
        WatchOwner();
    }
    if (OnLog && owner)
        OnLog(owner, level, message);
}

bool TLogger::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        WatchOwner();
    return QObject::event(event);
}

// The owner's destroyed signal comes from its QObject destructor, before its children go.
// Widgets announce a new parent with ParentChange; a plain QObject owner sends nothing to its
// child, so the signal handler also checks whether the one going is still the owner, and
// follows the new owner when it is not.
void TLogger::WatchOwner() {
    if (FOwnerConnection)
        disconnect(FOwnerConnection);
    FOwnerConnection = {};
    FWatchedOwner = parent();
    if (FWatchedOwner)
        FOwnerConnection =
            connect(FWatchedOwner, &QObject::destroyed, this, &TLogger::OwnerGone, Qt::DirectConnection);
}

void TLogger::OwnerGone(QObject* gone) {
    if (gone == parent())
        FDestroying = true;
    else
        WatchOwner();
}

void LogText(TLogger* logger, TLogLevel level, TTextId pattern, const QStringList& args) {
    if (logger)
        logger->Log(level, FormatText(FernviewText(pattern), args));
}
