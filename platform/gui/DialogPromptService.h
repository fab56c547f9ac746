#pragma once
#include "platform/gui/PromptService.h"

// The prompt service of the running program: Qt's message boxes and standard dialogs, titled
// with the application's display name.
class TDialogPromptService : public IPromptService {
public:
    bool AskYesNo(QWidget* parent, const QString& message) override;
    void ShowError(QWidget* parent, const QString& message) override;
    bool InputText(QWidget* parent, const QString& caption, const QString& prompt, QString& value) override;
    bool InputPassword(QWidget* parent, const QString& caption, const QString& prompt,
                       QString& value) override;
    TTrustChoice AskTrust(QWidget* parent, const QString& caption, const QString& message) override;
    int AskChoice(QWidget* parent, const QString& caption, const QString& message, const QStringList& choices,
                  int defaultChoice, const QString& checkText, bool& checked) override;
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                         const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                         const QString& filter, const QString& defaultSuffix) override;
    QString SaveFileNameUnconfirmed(QWidget* parent, const QString& caption, const QString& fileName,
                                    const QString& filter) override;
    QStringList OpenFileNames(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter) override;
    QString FolderName(QWidget* parent, const QString& caption, const QString& folder) override;
    // Qt's own file dialog: the desktops' native ones pick either files or a folder, not both.
    QStringList UploadSources(QWidget* parent, const QString& caption, const QString& folder) override;

private:
    static QString RunSaveDialog(QWidget* parent, const QString& caption, const QString& fileName,
                                 const QString& filter, const QString& defaultSuffix, bool confirmReplace);
};
