#pragma once
#include <QRecursiveMutex>
#include <QWidget>

#include "engine/FtpSimpleLogger.h"

class QPlainTextEdit;

// The log window below the remote file list: one line per message that passes the logger,
// without time or level, the newest line kept in sight.
class TLogPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultHeight = 96;

    explicit TLogPanel(QWidget* owner);

    // Matches TLogEvent, so that a logger's OnLog can be routed here unchanged.
    void AddLogLine(QObject* sender, TLogLevel level, const QString& message);

    QPlainTextEdit* LogMemo() const { return FLogMemo; }
    QSize sizeHint() const override { return QSize(QWidget::sizeHint().width(), DefaultHeight); }

private:
    QPlainTextEdit* FLogMemo;
    // Re-entrant: a message raised while a line is appended (same thread) goes straight on.
    QRecursiveMutex FLogLock;
    bool FLineWritten = false; // the memo's first line holds a message
};
