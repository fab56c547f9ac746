#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/TextLookup.h"

// Severity of a log line; the order is used for filtering.
enum TLogLevel { logDebug, logInfo, logWarn, logError, logFatal };

// Receives every line that passes the logger's filter. Sender is the logger's owner.
using TLogEvent = std::function<void(QObject* Sender, TLogLevel LogLevel, const QString& LogMessage)>;

// The single sink for the human-readable lines of the engine and the browser component. It
// filters by level and hands each surviving line, unchanged, to OnLog; it stores nothing.
// A sub-component of its owner (the QObject parent), named "Logger". A line logged on another
// thread than the logger's is handed over to the logger's thread and delivered there.
class TLogger : public QObject {
    Q_OBJECT
public:
    explicit TLogger(QObject* owner = nullptr);
    ~TLogger() override;

    TLogLevel LogLevel() const { return FLogLevel; }
    void SetLogLevel(TLogLevel level) { FLogLevel = level; }

    void Log(TLogLevel level, const QString& message);
    // For the calling thread: a line it logs to a logger of another thread waits until OnLog
    // has had it there (a session's thread, whose host may stop it from a line), instead of
    // going on at once. That other thread must never wait for this one meanwhile.
    static void SetWaitForDelivery(bool wait);
    void Debug(const QString& message) { Log(logDebug, message); }
    void Info(const QString& message) { Log(logInfo, message); }
    void Warn(const QString& message) { Log(logWarn, message); }
    void Error(const QString& message) { Log(logError, message); }

    // An owner calls this first thing in its destructor: from then on every line is dropped,
    // as it is once the owner's QObject part announces its destruction.
    void OwnerDestroying() { FDestroying = true; }
    bool Destroying() const { return FDestroying; }

    TLogEvent OnLog;

protected:
    bool event(QEvent* event) override;

private:
    void WatchOwner();
    void OwnerGone(QObject* gone);

    TLogLevel FLogLevel = logInfo;
    bool FDestroying = false;
    QMetaObject::Connection FOwnerConnection;
    QObject* FWatchedOwner = nullptr; // compared only, never called
};

// Translates the pattern (text domain "fernview"), fills in the arguments ("%s", "%0:s") and
// logs the line at the level; nothing happens without a logger. The one way in which the
// engine and the browser component write their texts; lines that are logged as they stand
// (server replies, the few texts that are never translated) go to TLogger::Log.
void LogText(TLogger* logger, TLogLevel level, TTextId pattern, const QStringList& args = {});
