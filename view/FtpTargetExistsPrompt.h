#pragma once
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include "engine/FtpTargetExists.h"

// The GUI side of the target-exists question: asks through the prompt service (Prompts()),
// with the buttons Overwrite, Overwrite if newer, Resume, Rename (keep both) and Skip and a
// check box for "for all". Skip is the default button; closing the question skips this file.
class TFtpTargetExistsPrompt : public IFtpTargetExistsDelegate {
    Q_DECLARE_TR_FUNCTIONS(TFtpTargetExistsPrompt)

public:
    // The buttons' order, the index the prompt service answers.
    static constexpr TFtpTargetExistsAction ButtonActions[] = {taOverwrite, taOverwriteIfNewer, taResume,
                                                               taRename, taSkip};

    explicit TFtpTargetExistsPrompt(QWidget* parent = nullptr) : FParent(parent) {}

    TFtpTargetExistsAnswer AskTargetExists(const TFtpTargetExistsQuestion& question) override;

    static QString Caption(const TFtpTargetExistsQuestion& question);
    static QString Message(const TFtpTargetExistsQuestion& question);
    static QStringList Choices();
    static QString ForAllText();

private:
    QPointer<QWidget> FParent;
};
