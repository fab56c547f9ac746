#include "platform/gui/ChoiceDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The widest a line of the question becomes before it wraps, in pixels.
constexpr int LongestLineWidth = 560;
} // namespace

TChoiceDialog::TChoiceDialog(QWidget* parent, const QString& caption, const QString& message,
                             const QStringList& choices, int defaultChoice, const QString& checkText)
    : QDialog(parent) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(message, this);
    text->setTextFormat(Qt::PlainText); // names from a server are never markup
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // As wide as the longest line needs, up to a readable width: a fingerprint or a path stays
    // on one line where it fits rather than being broken at its slashes.
    int longest = 0;
    for (const QString& line : message.split(u'\n'))
        longest = qMax(longest, text->fontMetrics().horizontalAdvance(line));
    text->setMinimumWidth(qMin(longest + 2, LongestLineWidth));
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
