#include "view/FtpTargetExistsPrompt.h"

#include <QLocale>
#include <iterator>

#include "platform/gui/PromptService.h"

namespace {

QString Facts(qint64 size, const QDateTime& time) {
    const QString sizeText = size >= 0
                                 ? QLocale().formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat)
                                 : TFtpTargetExistsPrompt::tr("size unknown");
    const QString timeText = time.isValid() ? QLocale().toString(time.toLocalTime(), QLocale::ShortFormat)
                                            : TFtpTargetExistsPrompt::tr("date unknown");
    return TFtpTargetExistsPrompt::tr("%1, %2").arg(sizeText, timeText);
}

} // namespace

QString TFtpTargetExistsPrompt::Caption(const TFtpTargetExistsQuestion& question) {
    return question.Direction == tdDownload ? tr("Local file exists") : tr("Remote file exists");
}

QString TFtpTargetExistsPrompt::Message(const TFtpTargetExistsQuestion& question) {
    return tr("%1 exists already.\n\nExisting file: %2\nNew file: %3 (%4)\n\nWhat should happen to it?")
        .arg(question.TargetPath, Facts(question.TargetSize, question.TargetTime), question.SourcePath,
             Facts(question.SourceSize, question.SourceTime));
}

QStringList TFtpTargetExistsPrompt::Choices() {
    return {tr("&Overwrite"), tr("Overwrite if &newer"), tr("R&esume"), tr("Rename (&keep both)"),
            tr("&Skip")};
}

QString TFtpTargetExistsPrompt::ForAllText() {
    return tr("Do this for &all files of the queue");
}

TFtpTargetExistsAnswer TFtpTargetExistsPrompt::AskTargetExists(const TFtpTargetExistsQuestion& question) {
    bool forAll = false;
    const int skip = int(std::size(ButtonActions)) - 1;
    const int choice = Prompts()->AskChoice(FParent, Caption(question), Message(question), Choices(), skip,
                                            ForAllText(), forAll);
    if (choice < 0 || choice >= int(std::size(ButtonActions)))
        return {taSkip, false}; // closed: this file only
    return {ButtonActions[choice], forAll};
}
