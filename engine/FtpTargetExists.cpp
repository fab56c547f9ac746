/*
 * Turns the answer given for an existing target into a concrete step: overwrite, resume at an
 * offset, write under a free name, or skip with a reason. Decide gets the action from a remembered
 * answer or from the delegate, and Apply checks it against the sizes and times in the question.
 * What is remembered per direction is the action, not its outcome, so one answer can overwrite one
 * file and skip the next. Remembered answers last until Reset.
 */
#include "engine/FtpTargetExists.h"

#include <QStringList>

#include "platform/TextLookup.h"

namespace {

// The part of a file name that a new name keeps at its end: the last suffix, or a compound
// one of the usual archives; none for names without a dot or hidden names like ".profile".
qsizetype SuffixStart(const QString& name) {
    // Compound suffixes are tried before the last dot: "a.tar.gz" gives 1, so the whole ".tar.gz"
    // is kept. A name that is nothing but ".tar.gz" fails the size test and is split at its last
    // dot, at 4.
    static const QStringList compound = {QStringLiteral(".tar.gz"), QStringLiteral(".tar.bz2"),
                                         QStringLiteral(".tar.xz"), QStringLiteral(".tar.zst")};
    for (const QString& suffix : compound)
        if (name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive))
            return name.size() - suffix.size();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at 0 marks a hidden name and -1 means no dot; both return the full length, which
    // leaves the suffix empty.
    return dot > 0 ? dot : name.size();
}

TFtpTargetDecision Skip(const QString& target, const QString& reason) {
    TFtpTargetDecision decision;
    decision.Step = tpSkip;
    decision.TargetPath = target;
    decision.Reason = reason;
    return decision;
}

} // namespace

QString TFtpTargetExistsDecider::FreeName(const QString& path, const TNameTaken& nameTaken) {
    // Without a slash lastIndexOf gives -1, so folder is empty and name is the whole path.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const qsizetype suffixAt = SuffixStart(name);
    const QString stem = name.left(suffixAt);
    const QString suffix = name.mid(suffixAt);
    for (int n = 1; n <= MaxRenameTries; ++n) {
        // The number is filled into the literal alone, so a "%1" inside the file's own name stays
        // as it is. "/a/b.tar.gz" becomes "/a/b (1).tar.gz".
        const QString candidate = folder + stem + QStringLiteral(" (%1)").arg(n) + suffix;
        if (!nameTaken(candidate))
            return candidate;
    }
    return QString();
}

TFtpTargetDecision TFtpTargetExistsDecider::Apply(TFtpTargetExistsAction action,
                                                  const TFtpTargetExistsQuestion& question,
                                                  const TNameTaken& nameTaken) {
    TFtpTargetDecision decision;
    decision.TargetPath = question.TargetPath;
    switch (action) {
    case taOverwrite:
        decision.Step = tpOverwrite;
        return decision;
    case taOverwriteIfNewer:
        // Whole seconds: a server's listing gives no finer times than that.
        if (!question.SourceTime.isValid() || !question.TargetTime.isValid())
            return Skip(question.TargetPath,
                        FernviewText(TFernviewText::Id("the dates of the two files cannot be compared")));
        // Equal seconds count as not newer: a source at 10:00:05.900 does not replace a target at
        // 10:00:05.000.
        if (question.SourceTime.toSecsSinceEpoch() <= question.TargetTime.toSecsSinceEpoch())
            return Skip(question.TargetPath,
                        FernviewText(TFernviewText::Id("the existing file is not older")));
        decision.Step = tpOverwrite;
        return decision;
    case taResume:
        if (question.TargetSize < 0)
            return Skip(question.TargetPath,
                        FernviewText(TFernviewText::Id("the size of the existing file is not known")));
        // An unknown source size (-1) does not prevent resuming. With a source of 1000 bytes, a
        // target of 400 resumes at 400, while one of 1000 or more is skipped.
        if (question.SourceSize >= 0 && question.TargetSize >= question.SourceSize)
            return Skip(question.TargetPath,
                        FernviewText(TFernviewText::Id("the existing file is not shorter than the source")));
        decision.Step = tpResume;
        decision.ResumeFrom = question.TargetSize;
        return decision;
    case taRename: {
        // This is the one action that calls nameTaken, up to MaxRenameTries times, so the callback
        // must be set whenever taRename can be the answer.
        const QString free = FreeName(question.TargetPath, nameTaken);
        if (free.isEmpty())
            return Skip(question.TargetPath, FernviewText(TFernviewText::Id("no free name was found")));
        decision.Step = tpWriteAsNew;
        decision.TargetPath = free;
        return decision;
    }
    case taSkip:
        break;
    }
    return Skip(question.TargetPath, FernviewText(TFernviewText::Id("skipped: the target exists")));
}

TFtpTargetDecision TFtpTargetExistsDecider::Decide(const TFtpTargetExistsQuestion& question,
                                                   const TNameTaken& nameTaken) {
    // A reference into FForAll, so assigning to it below stores the answer for later files of the
    // same direction.
    std::optional<TFtpTargetExistsAnswer>& remembered = FForAll[question.Direction];
    // Stays in force when there is neither a remembered answer nor a delegate, which makes Apply
    // skip the file.
    TFtpTargetExistsAction action = taSkip;
    if (remembered) {
        action = remembered->Action;
    } else if (FDelegate) {
        const TFtpTargetExistsAnswer answer = FDelegate->AskTargetExists(question);
        action = answer.Action;
        if (answer.ForAll)
            remembered = answer;
    }
    return Apply(action, question, nameTaken);
}

std::optional<TFtpTargetExistsAnswer>
TFtpTargetExistsDecider::RememberedAnswer(TFtpTransferDirection direction) const {
    return FForAll[direction];
}

void TFtpTargetExistsDecider::Reset() {
    // The delegate is kept; the next existing target in either direction is asked about again.
    FForAll[tdDownload].reset();
    FForAll[tdUpload].reset();
}
