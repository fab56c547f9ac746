#include "platform/gui/ChoiceDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TChoiceDialog::TChoiceDialog(QWidget* parent, const QString& caption, const QString& message,
                             const QStringList& choices, int defaultChoice, const QString& checkText)
    : QDialog(parent) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(message, this);
    text->setTextFormat(Qt::PlainText); // names from a server are never markup
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    if (!checkText.isEmpty()) {
        FCheck = new QCheckBox(checkText, this);
        layout->addWidget(FCheck);
    }
    auto* box = new QDialogButtonBox(this);
    for (int i = 0; i < choices.size(); ++i) {
        QPushButton* button = box->addButton(choices[i], QDialogButtonBox::ActionRole);
        button->setAutoDefault(false);
        button->setDefault(i == defaultChoice);
        connect(button, &QPushButton::clicked, this, [this, i] {
            FChoice = i;
            accept();
        });
        FButtons.append(button);
    }
    layout->addWidget(box);
}

bool TChoiceDialog::Checked() const {
    return FCheck && FCheck->isChecked();
}
