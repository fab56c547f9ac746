#include "view/FtpLogPanel.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <mutex>
#include <utility>

TLogPanel::TLogPanel(QWidget* owner) : QWidget(owner) {
    FLogMemo = new QPlainTextEdit(this);
    FLogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FLogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FLogMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FLogMemo);
    resize(width(), DefaultHeight);
    FWriteTimer.setSingleShot(true);
    FWriteTimer.setInterval(BatchWindowMs);
    connect(&FWriteTimer, &QTimer::timeout, this, &TLogPanel::WritePendingLines);
}

void TLogPanel::AddLogLine(QObject* /*sender*/, TLogLevel /*level*/, const QString& message) {
    std::lock_guard<QRecursiveMutex> lock(FLogLock);
    const bool quiet = !FSinceLastWrite.isValid() || FSinceLastWrite.elapsed() >= BatchWindowMs;
    if (FPendingLines.isEmpty() && quiet) {
        WriteLines({message});
        return;
    }
    FPendingLines.append(message);
    if (!FWriteTimer.isActive())
        FWriteTimer.start();
}

QPlainTextEdit* TLogPanel::LogMemo() {
    WritePendingLines();
    return FLogMemo;
}

void TLogPanel::WritePendingLines() {
    std::lock_guard<QRecursiveMutex> lock(FLogLock);
    FWriteTimer.stop();
    if (FPendingLines.isEmpty())
        return;
    const QStringList lines = std::exchange(FPendingLines, {});
    WriteLines(lines);
}

// All lines in one edit block, opened before the cursor moves: the document lays them out
// and reports its new size once, when the block ends, instead of after every step.
void TLogPanel::WriteLines(const QStringList& lines) {
    FSinceLastWrite.start(); // first: a message logged during the edit joins the next batch
    QTextCursor cursor(FLogMemo->document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    for (const QString& line : lines) {
        // Every message gets its own line, an empty one too. The memo's own append starts no
        // new line while the document holds no text, which would swallow empty first
        // messages, so the panel remembers whether its first line is taken.
        if (FLineWritten)
            cursor.insertBlock();
        FLineWritten = true;
        cursor.insertText(line);
    }
    cursor.endEditBlock();
    QScrollBar* bar = FLogMemo->verticalScrollBar();
    bar->setValue(bar->maximum());
}
