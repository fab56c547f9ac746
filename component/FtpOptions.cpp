/*
 * Confirmations go to the host's handler or else to a Yes/No box, errors to a box that can be
 * switched off, and both boxes take the nearest widget above the options object as parent.
 */
#include "component/FtpOptions.h"

#include <QWidget>

#include "platform/gui/PromptService.h"

TOptionsBehaviour::TOptionsBehaviour(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("FtpOptionsBehaviour"));
}

// Climbs the owner chain past plain QObjects; without a widget there, the result is null.
QWidget* TOptionsBehaviour::DialogParent() const {
    for (QObject* object = parent(); object; object = object->parent())
        if (object->isWidgetType())
            return static_cast<QWidget*>(object);
    return nullptr;
}

bool TOptionsBehaviour::AskConfirmation(const QString& message) {
    if (OnGetConfirmation) {
        // A handler that leaves this untouched has answered No.
        bool confirm = false;
        OnGetConfirmation(this, message, confirm);
        return confirm;
    }
    return Prompts()->AskYesNo(DialogParent(), message);
}

void TOptionsBehaviour::ShowError(const QString& message) {
    if (ShowErrorDialog)
        Prompts()->ShowError(DialogParent(), message);
}

TOptionsView::TOptionsView(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("FtpOptionsView"));
}
