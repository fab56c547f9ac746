#include "platform/gui/DialogPromptService.h"

#include "platform/gui/ChoiceDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

QString BoxTitle() {
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Skerry") : name;
}

} // namespace

bool TDialogPromptService::AskYesNo(QWidget* parent, const QString& message) {
    return QMessageBox::question(parent, BoxTitle(), message, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void TDialogPromptService::ShowError(QWidget* parent, const QString& message) {
    QMessageBox::critical(parent, BoxTitle(), message, QMessageBox::Ok);
}

bool TDialogPromptService::InputText(QWidget* parent, const QString& caption, const QString& prompt,
                                     QString& value) {
    bool accepted = false;
    const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &accepted);
    if (accepted)
        value = text;
    return accepted;
}

bool TDialogPromptService::InputPassword(QWidget* parent, const QString& caption, const QString& prompt,
                                         QString& value) {
    bool accepted = false;
    const QString text =
        QInputDialog::getText(parent, caption, prompt, QLineEdit::Password, value, &accepted);
    if (accepted)
        value = text;
    return accepted;
}

// "Do not trust" is the default button and the answer of Escape and of closing the box.
TTrustChoice TDialogPromptService::AskTrust(QWidget* parent, const QString& caption, const QString& message) {
    QMessageBox box(QMessageBox::Warning, caption, message, QMessageBox::NoButton, parent);
    QPushButton* always = box.addButton(QCoreApplication::translate("TDialogPromptService", "Trust always"),
                                        QMessageBox::AcceptRole);
    QPushButton* once = box.addButton(QCoreApplication::translate("TDialogPromptService", "Trust once"),
                                      QMessageBox::AcceptRole);
    QPushButton* never = box.addButton(QCoreApplication::translate("TDialogPromptService", "Do not trust"),
                                       QMessageBox::RejectRole);
    box.setDefaultButton(never);
    box.setEscapeButton(never);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    if (box.clickedButton() == always)
        return tcTrustAlways;
    if (box.clickedButton() == once)
        return tcTrustOnce;
    return tcDoNotTrust;
}

int TDialogPromptService::AskChoice(QWidget* parent, const QString& caption, const QString& message,
                                   const QStringList& choices, int defaultChoice, const QString& checkText,
                                   bool& checked) {
    TChoiceDialog dialog(parent, caption.isEmpty() ? BoxTitle() : caption, message, choices, defaultChoice,
                         checkText);
    dialog.exec();
    checked = dialog.Checked();
    return dialog.Choice();
}

QString TDialogPromptService::SaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                                           const QString& filter) {
    return SaveFileName(parent, caption, fileName, filter, QString());
}

// Qt's dialog adds the default suffix before its own question about replacing a file, so the
// question names the file that would really be replaced.
QString TDialogPromptService::SaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                                           const QString& filter, const QString& defaultSuffix) {
    return RunSaveDialog(parent, caption, fileName, filter, defaultSuffix, true);
}

QString TDialogPromptService::SaveFileNameUnconfirmed(QWidget* parent, const QString& caption,
                                                      const QString& fileName, const QString& filter) {
    return RunSaveDialog(parent, caption, fileName, filter, QString(), false);
}

QString TDialogPromptService::RunSaveDialog(QWidget* parent, const QString& caption, const QString& fileName,
                                            const QString& filter, const QString& defaultSuffix,
                                            bool confirmReplace) {
    QFileDialog dialog(parent, caption, fileName, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmReplace);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

QStringList TDialogPromptService::OpenFileNames(QWidget* parent, const QString& caption,
                                                const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}

QString TDialogPromptService::FolderName(QWidget* parent, const QString& caption, const QString& folder) {
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}
