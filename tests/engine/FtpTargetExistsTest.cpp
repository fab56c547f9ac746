// The answers to "the target exists": what each one does with the facts of the file, free
// names for "keep both", and answers "for all" remembered for the rest of the batch.
#include <gtest/gtest.h>

#include <QSet>
#include <vector>

#include "engine/FtpTargetExists.h"
#include "tests/support/QtPrinters.h"

namespace {

// The default for both times of a question. Equal times mean "not newer", so taOverwriteIfNewer
// skips unless a case passes other times.
const QDateTime Noon = QDateTime(QDate(2026, 5, 1), QTime(12, 0, 0), Qt::UTC);

// Builds a question with fixed paths. A size of -1 means unknown, as the resume cases use it.
// Direction keeps its default, which the last test of these relies on to be tdDownload; the batch
// test sets it for each file.
TFtpTargetExistsQuestion Question(qint64 sourceSize, qint64 targetSize, QDateTime sourceTime = Noon,
                                  QDateTime targetTime = Noon) {
    TFtpTargetExistsQuestion question;
    question.SourcePath = QStringLiteral("/pub/report.pdf");
    question.TargetPath = QStringLiteral("/home/ann/report.pdf");
    question.SourceSize = sourceSize;
    question.TargetSize = targetSize;
    question.SourceTime = sourceTime;
    question.TargetTime = targetTime;
    return question;
}

// Makes the "is this name taken" callback from a fixed list. The set is built once and owned by
// the callback, so it does not depend on the list living on.
TFtpTargetExistsDecider::TNameTaken Taken(const QStringList& paths) {
    return
        [set = QSet<QString>(paths.begin(), paths.end())](const QString& path) { return set.contains(path); };
}

// One action applied to one question, with the whole decision expected from it. ResumeFrom is the
// byte offset to go on from and is 0 for steps other than tpResume. TargetPath stays the asked one
// unless the action is taRename.
struct TApplyCase {
    const char* Id;
    TFtpTargetExistsAction Action;
    TFtpTargetExistsQuestion Question;
    TFtpTargetStep Step;
    qint64 ResumeFrom;
    QString TargetPath;
};

// Found by the test framework through the argument's namespace, so a failing case prints its name
// instead of the raw bytes of the struct.
void PrintTo(const TApplyCase& c, std::ostream* os) {
    *os << c.Id;
}

class FtpTargetExistsApply : public ::testing::TestWithParam<TApplyCase> {};

} // namespace

TEST_P(FtpTargetExistsApply, GivesTheStep) {
    const TApplyCase& c = GetParam();
    // The first "keep both" name is taken in each case, but only the rename case is affected: it
    // has to move on from "report (1).pdf" to "report (2).pdf".
    const TFtpTargetDecision decision = TFtpTargetExistsDecider::Apply(
        c.Action, c.Question, Taken({QStringLiteral("/home/ann/report (1).pdf")}));
    EXPECT_EQ(decision.Step, c.Step);
    EXPECT_EQ(decision.ResumeFrom, c.ResumeFrom);
    EXPECT_EQ(decision.TargetPath, c.TargetPath);
    // Compares two booleans: a reason has to be given when the step is a skip, and must be empty
    // for the other steps.
    EXPECT_EQ(decision.Reason.isEmpty(), c.Step != tpSkip) << decision.Reason.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpTargetExistsApply,
    ::testing::Values(
        TApplyCase{"Overwrite", taOverwrite, Question(10, 20), tpOverwrite, 0,
                   QStringLiteral("/home/ann/report.pdf")},
        TApplyCase{"OverwriteIfNewerWhenNewer", taOverwriteIfNewer, Question(10, 10, Noon.addSecs(1), Noon),
                   tpOverwrite, 0, QStringLiteral("/home/ann/report.pdf")},
        TApplyCase{"OverwriteIfNewerSkipsTheSameSecond", taOverwriteIfNewer,
                   Question(10, 10, Noon.addMSecs(900), Noon), tpSkip, 0,
                   QStringLiteral("/home/ann/report.pdf")},
        TApplyCase{"OverwriteIfNewerSkipsOlder", taOverwriteIfNewer, Question(10, 10, Noon.addDays(-1), Noon),
                   tpSkip, 0, QStringLiteral("/home/ann/report.pdf")},
        TApplyCase{"OverwriteIfNewerSkipsUnknownDates", taOverwriteIfNewer,
                   Question(10, 10, QDateTime(), Noon), tpSkip, 0, QStringLiteral("/home/ann/report.pdf")},
        TApplyCase{"ResumeFromTheTargetsEnd", taResume, Question(1000, 400), tpResume, 400,
                   QStringLiteral("/home/ann/report.pdf")},
        TApplyCase{"ResumeWithTheSourceSizeUnknown", taResume, Question(-1, 400), tpResume, 400,
                   QStringLiteral("/home/ann/report.pdf")},
        TApplyCase{"ResumeSkipsACompleteTarget", taResume, Question(400, 400), tpSkip, 0,
                   QStringLiteral("/home/ann/report.pdf")},
        TApplyCase{"ResumeSkipsALongerTarget", taResume, Question(400, 900), tpSkip, 0,
                   QStringLiteral("/home/ann/report.pdf")},
        TApplyCase{"ResumeSkipsATargetOfUnknownSize", taResume, Question(400, -1), tpSkip, 0,
                   QStringLiteral("/home/ann/report.pdf")},
        TApplyCase{"RenameTakesTheFirstFreeName", taRename, Question(10, 10), tpWriteAsNew, 0,
                   QStringLiteral("/home/ann/report (2).pdf")},
        TApplyCase{"Skip", taSkip, Question(10, 10), tpSkip, 0, QStringLiteral("/home/ann/report.pdf")}),
    [](const ::testing::TestParamInfo<TApplyCase>& info) { return std::string(info.param.Id); });

// "Keep both" names: the number goes before the suffix, a compound archive suffix stays whole,
// a hidden name or one without a dot gets it at the end; folders with dots stay as they are.
TEST(FtpTargetExists, FreeNamesKeepTheSuffix) {
    // The less obvious rows: "src.tar.gz" keeps both parts of its suffix, but ".tar.gz" has
    // nothing in front of the compound suffix, so only ".gz" counts as one and the number lands
    // after ".tar". In "/v1.2/README" the dot belongs to the folder and must not be taken for the
    // start of a suffix.
    const struct {
        QString Path;
        QStringList Taken;
        QString Free;
    } cases[] = {
        {QStringLiteral("/d/a.txt"), {}, QStringLiteral("/d/a (1).txt")},
        {QStringLiteral("/d/a.txt"),
         {QStringLiteral("/d/a (1).txt"), QStringLiteral("/d/a (2).txt")},
         QStringLiteral("/d/a (3).txt")},
        {QStringLiteral("/d/src.tar.gz"), {}, QStringLiteral("/d/src (1).tar.gz")},
        {QStringLiteral("/d/my.notes.md"), {}, QStringLiteral("/d/my.notes (1).md")},
        {QStringLiteral("/d/.profile"), {}, QStringLiteral("/d/.profile (1)")},
        {QStringLiteral("/d/README"), {}, QStringLiteral("/d/README (1)")},
        {QStringLiteral("/v1.2/README"), {}, QStringLiteral("/v1.2/README (1)")},
        {QStringLiteral("plain.bin"), {}, QStringLiteral("plain (1).bin")},
        {QStringLiteral("/d/.tar.gz"), {}, QStringLiteral("/d/.tar (1).gz")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFtpTargetExistsDecider::FreeName(c.Path, Taken(c.Taken)), c.Free) << c.Path.toStdString();
}

// When every name is taken the search ends, and "keep both" skips instead of replacing.
TEST(FtpTargetExists, RenameGivesUpWhenNoNameIsFree) {
    int asked = 0;
    const auto allTaken = [&](const QString&) {
        ++asked;
        return true;
    };
    EXPECT_EQ(TFtpTargetExistsDecider::FreeName(QStringLiteral("/d/a.txt"), allTaken), QString());
    // Read before Apply runs below, because that call uses the same callback and raises the count
    // further. The search has to use up exactly its limit of tries, no fewer and no more.
    EXPECT_EQ(asked, TFtpTargetExistsDecider::MaxRenameTries);
    // The empty name from the search must not become a target path, so the decision falls back to
    // a skip.
    EXPECT_EQ(TFtpTargetExistsDecider::Apply(taRename, Question(1, 1), allTaken).Step, tpSkip);
}

namespace {

// Gives its answers in turn and records the questions.
class TScriptedDelegate : public IFtpTargetExistsDelegate {
public:
    explicit TScriptedDelegate(std::vector<TFtpTargetExistsAnswer> answers) : FAnswers(std::move(answers)) {}
    TFtpTargetExistsAnswer AskTargetExists(const TFtpTargetExistsQuestion& question) override {
        // Noted before the answer is picked, so the size is the number of the current question:
        // the first one makes it 1 and reads answer 0.
        Asked.append(question.TargetPath);
        // One question too many fails the test and gets a default answer, instead of reading past
        // the end of the script.
        if (Asked.size() > qsizetype(FAnswers.size())) {
            ADD_FAILURE() << "asked more often than expected";
            return {};
        }
        return FAnswers[Asked.size() - 1];
    }
    QStringList Asked;

private:
    std::vector<TFtpTargetExistsAnswer> FAnswers;
};

// A run of files through one decider. Answers is the delegate's script and Questions says how
// often it may be asked, which is fewer than the number of files once an answer for all has been
// remembered.
struct TBatchCase {
    const char* Id;
    std::vector<TFtpTargetExistsAnswer> Answers;
    // The files that meet an existing target, in turn: direction and the step expected.
    std::vector<std::pair<TFtpTransferDirection, TFtpTargetStep>> Files;
    int Questions;
};

void PrintTo(const TBatchCase& c, std::ostream* os) {
    *os << c.Id;
}

class FtpTargetExistsBatch : public ::testing::TestWithParam<TBatchCase> {};

} // namespace

TEST_P(FtpTargetExistsBatch, AsksUntilAnAnswerForAll) {
    const TBatchCase& c = GetParam();
    // The test keeps its own shared pointer, so it can still read the asked paths after handing
    // the delegate to the decider.
    auto delegate = std::make_shared<TScriptedDelegate>(c.Answers);
    TFtpTargetExistsDecider decider;
    decider.SetDelegate(delegate);
    int n = 0;
    for (const auto& [direction, step] : c.Files) {
        // These sizes and the equal default times let the step reveal the action: resume is
        // possible from byte 400, and taOverwriteIfNewer ends in a skip.
        TFtpTargetExistsQuestion question = Question(1000, 400);
        question.Direction = direction;
        // Each file gets its own target path, so a remembered answer has to hold across paths and
        // not just for a repeated question.
        question.TargetPath = QStringLiteral("/t/file%1.bin").arg(++n);
        EXPECT_EQ(decider.Decide(question, Taken({})).Step, step) << "file " << n;
    }
    EXPECT_EQ(delegate->Asked.size(), c.Questions);
}

// In the last case the first download is answered with overwrite for all. The upload after it
// still asks and gets a single skip, the next download uses the remembered overwrite, and the
// second upload asks again and gets rename for all. The third upload then needs no question, so
// five files cost three.
INSTANTIATE_TEST_SUITE_P(
    Cases, FtpTargetExistsBatch,
    ::testing::Values(
        TBatchCase{"EachFileAsksWithoutForAll",
                   {{taOverwrite, false}, {taSkip, false}, {taResume, false}},
                   {{tdDownload, tpOverwrite}, {tdDownload, tpSkip}, {tdDownload, tpResume}},
                   3},
        TBatchCase{"OverwriteForAll",
                   {{taOverwrite, true}},
                   {{tdDownload, tpOverwrite}, {tdDownload, tpOverwrite}, {tdDownload, tpOverwrite}},
                   1},
        TBatchCase{"SkipForAllAfterOneOverwrite",
                   {{taOverwrite, false}, {taSkip, true}},
                   {{tdDownload, tpOverwrite}, {tdDownload, tpSkip}, {tdDownload, tpSkip}},
                   2},
        TBatchCase{"ResumeForAll", {{taResume, true}}, {{tdUpload, tpResume}, {tdUpload, tpResume}}, 1},
        TBatchCase{
            "RenameForAll", {{taRename, true}}, {{tdDownload, tpWriteAsNew}, {tdDownload, tpWriteAsNew}}, 1},
        TBatchCase{"OverwriteIfNewerForAll",
                   {{taOverwriteIfNewer, true}},
                   {{tdDownload, tpSkip}, {tdDownload, tpSkip}},
                   1},
        TBatchCase{"ForAllHoldsForOneDirectionOnly",
                   {{taOverwrite, true}, {taSkip, false}, {taRename, true}},
                   {{tdDownload, tpOverwrite},
                    {tdUpload, tpSkip},
                    {tdDownload, tpOverwrite},
                    {tdUpload, tpWriteAsNew},
                    {tdUpload, tpWriteAsNew}},
                   3}),
    [](const ::testing::TestParamInfo<TBatchCase>& info) { return std::string(info.param.Id); });

// Without anyone to ask, nothing is replaced; Reset makes the next file ask again.
TEST(FtpTargetExists, NoDelegateSkipsAndResetAsksAgain) {
    TFtpTargetExistsDecider decider;
    // This skip comes from having no delegate and is not remembered: the same question is put to
    // the delegate as soon as one is set below.
    EXPECT_EQ(decider.Decide(Question(10, 10), Taken({})).Step, tpSkip);
    auto delegate = std::make_shared<TScriptedDelegate>(
        std::vector<TFtpTargetExistsAnswer>{{taOverwrite, true}, {taRename, false}});
    decider.SetDelegate(delegate);
    EXPECT_EQ(decider.Decide(Question(10, 10), Taken({})).Step, tpOverwrite);
    // The extra parentheses keep the comma inside the braces from being read as another macro
    // argument.
    EXPECT_EQ(decider.RememberedAnswer(tdDownload), (TFtpTargetExistsAnswer{taOverwrite, true}));
    // Forgets the answer but keeps the delegate, which is why the next question reaches the second
    // scripted answer.
    decider.Reset();
    EXPECT_FALSE(decider.RememberedAnswer(tdDownload));
    EXPECT_EQ(decider.Decide(Question(10, 10), Taken({})).Step, tpWriteAsNew);
    // Two questions for three decisions: the first decision had no one to ask.
    EXPECT_EQ(delegate->Asked.size(), 2);
}
