#include "platform/gui/DialogPromptService.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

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

QString TDialogPromptService::SaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                                           const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, fileName, filter);
}

QStringList TDialogPromptService::OpenFileNames(QWidget* parent, const QString& caption,
                                                const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}

QString TDialogPromptService::FolderName(QWidget* parent, const QString& caption, const QString& folder) {
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}
