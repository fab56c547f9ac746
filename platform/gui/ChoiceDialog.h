#pragma once
#include <QDialog>
#include <QStringList>

class QAbstractButton;
class QCheckBox;

// A question with buttons of the caller's own, one of them the default, and an optional check
// box ("for all" and the like). Result() is the index of the clicked button, -1 when the
// dialog was closed or escaped.
class TChoiceDialog : public QDialog {
    Q_OBJECT
public:
    TChoiceDialog(QWidget* parent, const QString& caption, const QString& message, const QStringList& choices,
                  int defaultChoice, const QString& checkText);

    int Choice() const { return FChoice; }
    bool Checked() const;
    QList<QAbstractButton*> Buttons() const { return FButtons; }
    QCheckBox* CheckBox() const { return FCheck; }

private:
    QList<QAbstractButton*> FButtons;
    QCheckBox* FCheck = nullptr;
    int FChoice = -1;
};
