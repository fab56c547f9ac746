#include "view/FtpLogPanel.h"

#include <QPlainTextEdit>
#include <QScrollBar>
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
    FLogMemo->appendPlainText(message);
    QScrollBar* bar = FLogMemo->verticalScrollBar();
    bar->setValue(bar->maximum());
}
