#include "view/FtpLogPanel.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <mutex>

TLogPanel::TLogPanel(QWidget* owner) : QWidget(owner) {
    FLogMemo = new QPlainTextEdit(this);
    FLogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FLogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FLogMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FLogMemo);
    resize(width(), DefaultHeight);
}

void TLogPanel::AddLogLine(QObject* /*sender*/, TLogLevel /*level*/, const QString& message) {
    std::lock_guard<QRecursiveMutex> lock(FLogLock);
    // Every message gets its own line, an empty one too. The memo's own append starts no new
    // line while the document holds no text, which would swallow empty first messages, so the
    // panel remembers whether its first line is taken.
    QTextCursor cursor(FLogMemo->document());
    cursor.movePosition(QTextCursor::End);
    const bool newLine = FLineWritten;
    FLineWritten = true; // before the edit: a message logged during it comes after this one
    if (newLine)
        cursor.insertBlock();
    cursor.insertText(message);
    QScrollBar* bar = FLogMemo->verticalScrollBar();
    bar->setValue(bar->maximum());
}
