#include "platform/gui/DialogPromptService.h"

#include "platform/gui/ChoiceDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/TextLookup.h"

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

namespace {

// A file dialog whose accept button also takes the folders selected in its list, where the
// plain dialog would open them. A path typed into the name box keeps the usual meaning (a
// folder typed there is opened).
class TUploadDialog : public QFileDialog {
public:
    TUploadDialog(QWidget* parent, const QString& caption, const QString& folder)
        : QFileDialog(parent, caption, folder) {
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFiles);
        setAcceptMode(QFileDialog::AcceptOpen);
        setLabelText(QFileDialog::Accept, FernviewText(TFernviewText::Id("Upload")));
        // The dialog names its button "Open" while a folder is selected, right after each change
        // of the selection or the typed name; here that button uploads, and says so.
        const auto relabel = [this] {
            QMetaObject::invokeMethod(
                this, [this] { setLabelText(QFileDialog::Accept, FernviewText(TFernviewText::Id("Upload"))); },
                Qt::QueuedConnection);
        };
        if (auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView")); list && list->selectionModel())
            connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, relabel);
        if (auto* tree = findChild<QAbstractItemView*>(QStringLiteral("treeView")); tree && tree->selectionModel())
            connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, relabel);
        if (auto* nameBox = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            connect(nameBox, &QLineEdit::textChanged, this, relabel);
    }
    QStringList Chosen;

    void accept() override {
        const QStringList chosen = selectedFiles();
        const auto* nameBox = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const bool typedPath = nameBox && nameBox->text().contains(u'/');
        bool anyFolder = false;
        for (const QString& path : chosen)
            anyFolder = anyFolder || QFileInfo(path).isDir();
        if (anyFolder && !typedPath) {
            Chosen = chosen;
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
        if (result() == QDialog::Accepted)
            Chosen = selectedFiles();
    }
};

} // namespace

QStringList TDialogPromptService::UploadSources(QWidget* parent, const QString& caption, const QString& folder) {
    TUploadDialog dialog(parent, caption, folder);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.Chosen;
}

QString TDialogPromptService::FolderName(QWidget* parent, const QString& caption, const QString& folder) {
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}
