#pragma once
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "engine/FtpTransferRow.h"

// The question asked when a queued file's target is there already: what the user was shown.
struct TFtpTargetExistsQuestion {
    TFtpTransferDirection Direction = tdDownload;
    QString SourcePath;
    QString TargetPath;
    qint64 SourceSize = -1; // -1: unknown
    QDateTime SourceTime;   // invalid: unknown
    qint64 TargetSize = -1;
    QDateTime TargetTime;
};

// The answers offered; each may be given "for all" files of the batch.
enum TFtpTargetExistsAction { taOverwrite, taOverwriteIfNewer, taResume, taRename, taSkip };

struct TFtpTargetExistsAnswer {
    TFtpTargetExistsAction Action = taSkip;
    bool ForAll = false;

    bool operator==(const TFtpTargetExistsAnswer& other) const = default;
};

// Asks the user; the GUI side shows a dialog through the prompt service, tests answer
// themselves. Called on the thread that owns the decider (the GUI thread).
class IFtpTargetExistsDelegate {
public:
    virtual ~IFtpTargetExistsDelegate() = default;
    virtual TFtpTargetExistsAnswer AskTargetExists(const TFtpTargetExistsQuestion& question) = 0;
};

// What the transfer does with an answer, worked out against the facts of the file.
enum TFtpTargetStep {
    tpOverwrite,  // replace the target (by the usual safe replace: a complete copy, then rename)
    tpResume,     // continue the target from ResumeFrom bytes
    tpWriteAsNew, // write to TargetPath, a free name beside the old one
    tpSkip        // leave the target alone; Reason says why
};

struct TFtpTargetDecision {
    TFtpTargetStep Step = tpSkip;
    qint64 ResumeFrom = 0;
    QString TargetPath; // where to write (the new name for tpWriteAsNew)
    QString Reason;     // for tpSkip: why, for the log and the queue row
};

// Decides what happens to an existing target, asking the delegate once per file until an
// answer "for all" was given; such an answer holds for the rest of the batch, separately for
// downloads (local files) and uploads (remote files). Without a delegate nothing is replaced:
// every existing target is skipped.
class TFtpTargetExistsDecider {
public:
    // Tells whether a name is taken where the target lies (a local or a remote check).
    using TNameTaken = std::function<bool(const QString& path)>;

    // Gives up after this many taken names when looking for a free one.
    static constexpr int MaxRenameTries = 9999;

    void SetDelegate(std::shared_ptr<IFtpTargetExistsDelegate> delegate) { FDelegate = std::move(delegate); }

    TFtpTargetDecision Decide(const TFtpTargetExistsQuestion& question, const TNameTaken& nameTaken);
    // The answer given "for all" in this batch for a direction, if any.
    std::optional<TFtpTargetExistsAnswer> RememberedAnswer(TFtpTransferDirection direction) const;
    // Forgets the answers "for all" (the batch is over).
    void Reset();

    // The first of "name (1).ext", "name (2).ext", ... beside path that is not taken; empty
    // when MaxRenameTries are taken. Compound suffixes such as ".tar.gz" stay whole.
    static QString FreeName(const QString& path, const TNameTaken& nameTaken);
    // The answer applied to the facts, without asking.
    static TFtpTargetDecision Apply(TFtpTargetExistsAction action, const TFtpTargetExistsQuestion& question,
                                    const TNameTaken& nameTaken);

private:
    std::shared_ptr<IFtpTargetExistsDelegate> FDelegate;
    std::optional<TFtpTargetExistsAnswer> FForAll[2]; // by TFtpTransferDirection
};
