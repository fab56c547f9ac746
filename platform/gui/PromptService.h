#pragma once
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

// The answers to a question about trusting something that could not be verified (a server's
// certificate): not at all, for this one use, or from now on.
enum TTrustChoice { tcDoNotTrust, tcTrustOnce, tcTrustAlways };

// Every modal question and notice of the program goes through one replaceable service, so that
// tests (and a future non-widget front end) can answer without a window.
class IPromptService {
public:
    virtual ~IPromptService() = default;

    // A question with the buttons Yes and No; true exactly when Yes was chosen.
    virtual bool AskYesNo(QWidget* parent, const QString& message) = 0;
    // An error notice with the single button OK.
    virtual void ShowError(QWidget* parent, const QString& message) = 0;
    // A one-line text input; false when cancelled, otherwise value holds the typed text.
    virtual bool InputText(QWidget* parent, const QString& caption, const QString& prompt,
                           QString& value) = 0;
    // A one-line input whose typed characters are masked (a password); false when cancelled.
    // Services that do not offer it answer as if cancelled, so nothing is ever asked unmasked.
    virtual bool InputPassword(QWidget* parent, const QString& caption, const QString& prompt,
                               QString& value) {
        (void)parent, (void)caption, (void)prompt, (void)value;
        return false;
    }
    // A question with the buttons "Trust always", "Trust once" and "Do not trust"; closing it
    // answers "Do not trust". Services that do not offer it answer so, trusting nothing.
    virtual TTrustChoice AskTrust(QWidget* parent, const QString& caption, const QString& message) {
        (void)parent, (void)caption, (void)message;
        return tcDoNotTrust;
    }
    // A question with buttons of the caller's own (defaultChoice the default button) and, when
    // checkText is not empty, a check box whose state comes back in checked. The index of the
    // button chosen; -1 when the question was closed. Services that do not offer it answer -1.
    virtual int AskChoice(QWidget* parent, const QString& caption, const QString& message,
                          const QStringList& choices, int defaultChoice, const QString& checkText,
                          bool& checked) {
        (void)parent, (void)caption, (void)message, (void)choices, (void)defaultChoice, (void)checkText;
        checked = false;
        return -1;
    }
    // The name of a file to save; empty when cancelled. Filter entries are separated by ";;".
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                                 const QString& filter) = 0;
    // The same, with a suffix (without its dot) that the dialog adds to a name typed without
    // one, before it asks whether an existing file of the full name is to be replaced.
    // Services that do not offer it answer as SaveFileName.
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                                 const QString& filter, const QString& defaultSuffix) {
        (void)defaultSuffix;
        return SaveFileName(parent, caption, fileName, filter);
    }
    // As SaveFileName, without the dialog's own question about replacing an existing file: for
    // callers that ask it themselves, knowing what becomes of the old file. Services that do
    // not offer it answer as SaveFileName.
    virtual QString SaveFileNameUnconfirmed(QWidget* parent, const QString& caption, const QString& fileName,
                                            const QString& filter) {
        return SaveFileName(parent, caption, fileName, filter);
    }
    // Names of existing files to open; empty when cancelled.
    virtual QStringList OpenFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                      const QString& filter) = 0;
    // An existing folder; empty when cancelled.
    virtual QString FolderName(QWidget* parent, const QString& caption, const QString& folder) = 0;
    // What to upload, picked in one file dialog: existing files, or folders selected in it
    // (opening a folder with a double click goes into it). Empty when cancelled. Services that
    // do not offer it answer as OpenFileNames with no filter.
    virtual QStringList UploadSources(QWidget* parent, const QString& caption, const QString& folder) {
        return OpenFileNames(parent, caption, folder, QString());
    }
};

using TPromptServicePtr = std::shared_ptr<IPromptService>;

// The process-wide prompt service; the widget dialogs until something else is installed.
TPromptServicePtr Prompts();
// Installs a service and returns the one it replaces; an empty pointer restores the dialogs.
TPromptServicePtr SetPrompts(TPromptServicePtr service);
