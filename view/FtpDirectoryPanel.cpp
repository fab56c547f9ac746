#include "view/FtpDirectoryPanel.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

TDirectoryPanel::TDirectoryPanel(QWidget* owner) : QWidget(owner) {
    FDirectoryBox = new QComboBox(this);
    FDirectoryBox->setEditable(true);
    FDirectoryBox->setInsertPolicy(QComboBox::NoInsert); // the history is kept by SetDirectory only
    FDirectoryBox->setDuplicatesEnabled(true);
    FDirectoryBox->move(0, 0);
    FDirectoryEdit = FDirectoryBox->lineEdit();
    FDirectoryEdit->installEventFilter(this);
    // The box is the focus widget (its line edit's focus proxy) and hands keys to the line
    // edit past any filter, so a user's keys are seen here.
    FDirectoryBox->installEventFilter(this);
    setFixedHeight(FDirectoryBox->sizeHint().height() + 1);
    FDirectoryBox->resize(width(), FDirectoryBox->sizeHint().height());
}

QString TDirectoryPanel::GetDirectory() const {
    return FDirectoryBox->currentText();
}

void TDirectoryPanel::SetDirectory(const QString& value) {
    if (!value.isEmpty() && FDirectoryBox->findText(value, Qt::MatchFixedString) < 0) {
        // Qt's MatchFixedString ignores case; recheck by exact text in case a locale rule differs.
        bool known = false;
        for (int i = 0; i < FDirectoryBox->count() && !known; ++i)
            known = FDirectoryBox->itemText(i).compare(value, Qt::CaseInsensitive) == 0;
        if (!known)
            FDirectoryBox->addItem(value);
    }
    FDirectoryBox->setEditText(value);
}

QStringList TDirectoryPanel::History() const {
    QStringList history;
    history.reserve(FDirectoryBox->count());
    for (int i = 0; i < FDirectoryBox->count(); ++i)
        history.append(FDirectoryBox->itemText(i));
    return history;
}

void TDirectoryPanel::AssignHistory(const QStringList& history) {
    const QString shown = FDirectoryBox->currentText();
    FDirectoryBox->clear();
    FDirectoryBox->addItems(history);
    FDirectoryBox->setEditText(shown);
}

void TDirectoryPanel::SetKeyUpHandler(std::function<void(int key, Qt::KeyboardModifiers modifiers)> handler) {
    FOnKeyUp = std::move(handler);
}

void TDirectoryPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FDirectoryBox->resize(width(), FDirectoryBox->height());
}

bool TDirectoryPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && FOnKeyUp && (watched == FDirectoryEdit || watched == FDirectoryBox))
            FOnKeyUp(key->key(), key->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}
