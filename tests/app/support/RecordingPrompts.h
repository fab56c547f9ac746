#pragma once
// The prompt service of the window tests: every question and error is recorded in Asked, a
// yes/no question gets YesNoAnswer, the save dialog a file of that name in Local, the folder
// dialog Local (nothing while Local is empty), every other dialog nothing.
#include <QDir>
#include <QStringList>

#include "platform/gui/PromptService.h"

class TRecordingPrompts : public IPromptService {
public:
    bool YesNoAnswer = true;
    QString Local;
    QStringList Asked;

    bool AskYesNo(QWidget*, const QString& message) override {
        Asked << message;
        return YesNoAnswer;
    }
    void ShowError(QWidget*, const QString& message) override { Asked << QStringLiteral("error ") + message; }
    bool InputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    QString SaveFileName(QWidget*, const QString&, const QString& fileName, const QString&) override {
        return Local.isEmpty() ? QString() : QDir(Local).filePath(fileName);
    }
    QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString FolderName(QWidget*, const QString&, const QString&) override { return Local; }
};

// The same, saying no to every yes/no question: for tests in which none should come.
class TDecliningPrompts : public TRecordingPrompts {
public:
    TDecliningPrompts() { YesNoAnswer = false; }
};
