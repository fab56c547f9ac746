#include "view/FtpLogPanel.h"

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <mutex>
#include <utility>

#include "platform/TextFormat.h"
#include "platform/TextLookup.h"
#include "platform/gui/PromptService.h"

TLogPanel::TLogPanel(QWidget* owner) : QWidget(owner) {
    FLogMemo = new QPlainTextEdit(this);
    FLogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FLogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FLogMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A record: no typing, no undo of logged lines; text is still selected by mouse and keys.
    FLogMemo->setReadOnly(true);
    FLogMemo->setUndoRedoEnabled(false);
    FLogMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    FLogMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FLogMemo, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QMenu* menu = CreatePopupMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(FLogMemo->viewport()->mapToGlobal(position));
    });
    CreateActions();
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

// ---- the popup ---------------------------------------------------------------------------

void TLogPanel::CreateActions() {
    FCopyAction = new QAction(this);
    FCopyAction->setObjectName(QStringLiteral("LogCopyAction"));
    FCopyAction->setShortcut(QKeySequence::Copy);
    connect(FCopyAction, &QAction::triggered, this, [this] { LogMemo()->copy(); });
    FSelectAllAction = new QAction(this);
    FSelectAllAction->setObjectName(QStringLiteral("LogSelectAllAction"));
    FSelectAllAction->setShortcut(QKeySequence::SelectAll);
    connect(FSelectAllAction, &QAction::triggered, this, [this] { LogMemo()->selectAll(); });
    FClearAction = new QAction(this);
    FClearAction->setObjectName(QStringLiteral("LogClearAction"));
    connect(FClearAction, &QAction::triggered, this, [this] { ClearLog(); });
    FSaveAction = new QAction(this);
    FSaveAction->setObjectName(QStringLiteral("LogSaveAction"));
    connect(FSaveAction, &QAction::triggered, this, [this] { SaveLogAs(); });
    RetranslateActions();
}

void TLogPanel::RetranslateActions() {
    FCopyAction->setText(FernviewText(TFernviewText::Id("&Copy")));
    FSelectAllAction->setText(FernviewText(TFernviewText::Id("Select &all")));
    FClearAction->setText(FernviewText(TFernviewText::Id("C&lear")));
    FSaveAction->setText(FernviewText(TFernviewText::Id("&Save log as...")));
}

void TLogPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        RetranslateActions();
    QWidget::changeEvent(event);
}

QMenu* TLogPanel::CreatePopupMenu() {
    auto* menu = new QMenu(this);
    FCopyAction->setEnabled(LogMemo()->textCursor().hasSelection());
    menu->addAction(FCopyAction);
    menu->addAction(FSelectAllAction);
    menu->addSeparator();
    menu->addAction(FClearAction);
    menu->addAction(FSaveAction);
    return menu;
}

void TLogPanel::ClearLog() {
    std::lock_guard<QRecursiveMutex> lock(FLogLock);
    FPendingLines.clear();
    FWriteTimer.stop();
    FLogMemo->clear();
    FLineWritten = false;
}

void TLogPanel::SaveLogAs() {
    const QString fileName = Prompts()->SaveFileName(this, FernviewText(TFernviewText::Id("Save log as")),
                                                     QStringLiteral("skerry.log"),
                                                     FernviewText(TFernviewText::Id("Log files (*.log *.txt)")),
                                                     QStringLiteral("log"));
    if (fileName.isEmpty())
        return;
    QSaveFile file(fileName);
    QByteArray text = LogMemo()->toPlainText().toUtf8();
    if (!text.isEmpty())
        text += '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        Prompts()->ShowError(this, FormatText(FernviewText(TFernviewText::Id("The log could not be saved to %s: %s")),
                                              {fileName, file.errorString()}));
}
