#pragma once
#include <QElapsedTimer>
#include <QRecursiveMutex>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "engine/FtpSimpleLogger.h"

class QAction;
class QMenu;
class QPlainTextEdit;

// The log window below the remote file list: one line per message that passes the logger,
// without time or level, the newest line kept in sight. It is a record: the user selects and
// copies, but never types into it or undoes lines; its popup offers Copy, Select all, Clear
// and "Save log as...".
//
// Lines that come in quick succession (a transfer logs a line per percent, a folder of small
// files several lines every few milliseconds) are written into the memo together, at most
// BatchWindowMs after the first of them, when the event loop next runs: the memo then lays
// out, scrolls and repaints once per batch instead of once per line. A line after a quiet
// moment is written at once, and reading the memo through LogMemo() writes whatever still
// waits, so readers always see every line logged so far.
class TLogPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultHeight = 96;
    // A line that follows the last write by less than this waits for the next batch, which
    // is written this long after its first line (25 batches a second at most).
    static constexpr int BatchWindowMs = 40;

    explicit TLogPanel(QWidget* owner);

    // Matches TLogEvent, so that a logger's OnLog can be routed here unchanged.
    void AddLogLine(QObject* sender, TLogLevel level, const QString& message);

    // The memo, with every line logged so far written into it.
    QPlainTextEdit* LogMemo();
    QSize sizeHint() const override { return QSize(QWidget::sizeHint().width(), DefaultHeight); }

    // The popup's commands, in its order: Copy, Select all, Clear, Save log as.
    QAction* CopyAction() const { return FCopyAction; }
    QAction* SelectAllAction() const { return FSelectAllAction; }
    QAction* ClearAction() const { return FClearAction; }
    QAction* SaveAction() const { return FSaveAction; }
    // Empties the log; the next message starts its first line.
    void ClearLog();
    // Asks for a file (through the prompt service) and writes every line to it, UTF-8, one
    // line each; a file that cannot be written is reported.
    void SaveLogAs();
    // The popup as it opens over the log (Copy enabled with a selection only).
    QMenu* CreatePopupMenu();

protected:
    void changeEvent(QEvent* event) override;

private:
    void CreateActions();
    void RetranslateActions();
    void WritePendingLines();
    void WriteLines(const QStringList& lines);

    QPlainTextEdit* FLogMemo;
    QAction* FCopyAction = nullptr;
    QAction* FSelectAllAction = nullptr;
    QAction* FClearAction = nullptr;
    QAction* FSaveAction = nullptr;
    // Re-entrant: a message raised while lines are written (same thread) is taken at once and
    // joins the next batch.
    QRecursiveMutex FLogLock;
    bool FLineWritten = false; // the memo's first line holds a message
    QStringList FPendingLines; // logged, not yet in the memo, oldest first
    QTimer FWriteTimer;        // runs while lines are pending; writes them when it fires
    QElapsedTimer FSinceLastWrite;
};
