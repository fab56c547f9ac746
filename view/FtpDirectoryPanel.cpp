#include "view/FtpDirectoryPanel.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <utility>

namespace {

// The box tells a pick from its drop-down list from the activations Qt also reports when the
// typed text names an entry and the editing ends (Enter, the focus leaving): the drop-down
// closes right before its pick is reported, in the same call.
class TDirectoryBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    bool ClosingPopup() const { return FClosingPopup; }
    void hidePopup() override {
        FClosingPopup = true;
        QComboBox::hidePopup();
        QTimer::singleShot(0, this, [this] { FClosingPopup = false; });
    }

private:
    bool FClosingPopup = false;
};

} // namespace

TDirectoryPanel::TDirectoryPanel(QWidget* owner) : QWidget(owner) {
    auto* box = new TDirectoryBox(this);
    FDirectoryBox = box;
    FDirectoryBox->setEditable(true);
    FDirectoryBox->setInsertPolicy(QComboBox::NoInsert); // the history is kept by SetDirectory only
    FDirectoryBox->setDuplicatesEnabled(true);
    // The path is used exactly as typed: no completion from the history, which would turn a
    // typed "/PUB" into a listed "/pub" (the default completer ignores letter case).
    FDirectoryBox->setCompleter(nullptr);
    FDirectoryBox->move(0, 0);
    // Keys go to the box, which holds the focus for its line edit and hands key releases to
    // the line edit by direct call, past any filter there: the box is where they are seen.
    FDirectoryBox->installEventFilter(this);
    connect(FDirectoryBox, &QComboBox::textActivated, this, [this, box](const QString& folder) {
        if (FOnPick && box->ClosingPopup())
            FOnPick(folder);
    });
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

void TDirectoryPanel::SetPickHandler(std::function<void(const QString& folder)> handler) {
    FOnPick = std::move(handler);
}

void TDirectoryPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FDirectoryBox->resize(width(), FDirectoryBox->height());
}

bool TDirectoryPanel::eventFilter(QObject* watched, QEvent* event) {
    const auto isEnter = [](const QKeyEvent* key) {
        return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    };
    if (watched == FDirectoryBox && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isEnter(key))
            FEnterPressed = true;
    } else if (watched == FDirectoryBox && event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && isEnter(key) && !std::exchange(FEnterPressed, false))
            return QWidget::eventFilter(watched, event);
        if (!key->isAutoRepeat() && FOnKeyUp)
            FOnKeyUp(key->key(), key->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}
