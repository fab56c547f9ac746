// The transfer queue's states and transitions, with a runner that only records what it was
// asked and reports what a test tells it to.
#include <gtest/gtest.h>

#include <vector>

#include "engine/FtpTransferQueue.h"
#include "tests/support/QtPrinters.h"

namespace {

// Records starts and cancels; with ReportAtOnce, finishes each row from inside Start, as a
// runner whose transfer fails at once may.
class TFakeRunner : public IFtpTransferRunner {
public:
    // The queue has to mark a row as running before it hands it over, since a report for a row
    // that is not running is ignored.
    void Start(const TFtpTransferRow& row) override {
        EXPECT_EQ(row.State, tsRunning);
        // Stored before the report, so the order in Started stays right even if the report makes
        // the queue start another row.
        Started.append(row.Id);
        if (ReportAtOnce)
            ReportAtOnce(row.Id);
    }
    // Reports nothing back, so the stopped state that tests see is one the queue set by itself
    // without waiting for the runner.
    void Cancel(int rowId) override { Cancelled.append(rowId); }

    // Row ids in the order of the calls. A retried row shows up again, as in "1,2,1".
    QList<int> Started;
    QList<int> Cancelled;
    // Empty unless a test sets it; rows then stay running until the test reports on them.
    std::function<void(int rowId)> ReportAtOnce;
};

// Another login gives a different server identity on the same host and port, which the path test
// uses.
TFtpServerIdentity Server(const QString& login = QStringLiteral("ann")) {
    return {QStringLiteral("127.0.0.1"), 2121, login, QStringLiteral("ftp")};
}

// Builds a row as a caller would before adding it. No id is set: the queue hands them out,
// counting from 1, and the tests name rows by those ids. A size of -1 means not known yet.
TFtpTransferRow File(const QString& remotePath, qint64 size = 100) {
    TFtpTransferRow row;
    row.Name = remotePath.section(u'/', -1);
    row.RemotePath = remotePath;
    row.LocalPath = QStringLiteral("/tmp/local/") + row.Name;
    row.Size = size;
    row.Server = Server();
    return row;
}

// The states of all rows, one letter each: q queued, r running, d done, f failed, s stopped,
// k skipped.
std::string States(const TFtpTransferQueue& queue) {
    std::string letters;
    // Uses the state's numeric value as an index into the letters, so their order has to match the
    // order of the enum. A state added or moved there needs the same change here.
    for (const TFtpTransferRow& row : queue.Rows())
        letters += "qrdfsk"[row.State];
    return letters;
}

// Joins ids with commas, so 1 and 2 become "1,2" and an empty list becomes an empty string.
std::string Ids(const QList<int>& ids) {
    std::string text;
    for (int id : ids)
        text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

enum TStepKind { skAdd, skDone, skFail, skSkip, skStop, skStopAll, skRetry, skClear, skParallel, skRemove };

// One action on the queue. The defaults let steps without a row, such as skStopAll, be written
// with the kind alone, and a refused call be marked with a third value of false.
struct TStep {
    TStepKind Kind;
    int Arg = 0;          // rows to add, a row id, or the parallel count
    bool Accepted = true; // what Stop, Retry and Remove answer
};

// A script of steps and what is left after it. Started and Cancelled are in the form that Ids
// gives and list the runner's calls over the whole script, while States describes just the rows
// still in the queue at the end.
struct TQueueCase {
    const char* Id;
    int Parallel;
    std::vector<TStep> Steps;
    const char* States;
    const char* Started;
    const char* Cancelled;
};

void PrintTo(const TQueueCase& c, std::ostream* os) {
    *os << c.Id;
}

class FtpTransferQueueSteps : public ::testing::TestWithParam<TQueueCase> {};

} // namespace

TEST_P(FtpTransferQueueSteps, EndsInTheExpectedStates) {
    const TQueueCase& c = GetParam();
    TFtpTransferQueue queue;
    auto runner = std::make_shared<TFakeRunner>();
    queue.SetRunner(runner);
    queue.SetParallelCount(c.Parallel);
    // Runs on across several skAdd steps, so each file gets a name of its own and its number
    // equals the id the queue assigns.
    int added = 0;
    for (const TStep& step : c.Steps) {
        switch (step.Kind) {
        case skAdd: {
            QList<TFtpTransferRow> rows;
            // The rows are collected and added in one call, so the queue sees them as one
            // insertion and not as a series of single ones.
            for (int i = 0; i < step.Arg; ++i)
                rows.append(File(QStringLiteral("/pub/file%1").arg(++added)));
            queue.Add(rows);
            break;
        }
        // The reports come from the script in place of the runner, so a case can also send ones
        // that are late or meant for a row that has not started.
        case skDone:
            queue.ReportDone(step.Arg);
            break;
        case skFail:
            queue.ReportFailed(step.Arg, QStringLiteral("550 gone"));
            break;
        case skSkip:
            queue.ReportSkipped(step.Arg, QStringLiteral("exists"));
            break;
        case skStop:
            // The answer is checked at the step itself, because a wrongly accepted call might not
            // show in the final states.
            EXPECT_EQ(queue.Stop(step.Arg), step.Accepted) << "stop " << step.Arg;
            break;
        case skStopAll:
            queue.StopAll();
            break;
        case skRetry:
            EXPECT_EQ(queue.Retry(step.Arg), step.Accepted) << "retry " << step.Arg;
            break;
        case skClear:
            queue.ClearFinished();
            break;
        case skParallel:
            queue.SetParallelCount(step.Arg);
            break;
        case skRemove:
            EXPECT_EQ(queue.Remove(step.Arg), step.Accepted) << "remove " << step.Arg;
            break;
        }
    }
    EXPECT_EQ(States(queue), c.States);
    EXPECT_EQ(Ids(runner->Started), c.Started);
    EXPECT_EQ(Ids(runner->Cancelled), c.Cancelled);
    int running = 0;
    // Counts the running rows independently, so that a counter kept by the queue cannot drift from
    // the states unnoticed.
    for (const TFtpTransferRow& row : queue.Rows())
        running += row.State == tsRunning;
    EXPECT_EQ(queue.RunningCount(), running);
    // Holds at the end of a script, not at each moment: lowering the limit leaves running rows
    // alone, so there may be more of them than allowed until enough have finished.
    EXPECT_LE(running, queue.ParallelCount());
}

// Two cases to trace. When the count drops from 3 to 1 with rows "rrrq", finishing row 1 gives
// "drrq" and starts nothing, as two still run; finishing row 2 gives "ddrq", where row 3 fills the
// single slot and row 4 waits on. In RetryWaitsItsTurn row 2 takes the slot when row 1 fails, so
// the retried row 1 goes back to queued in its old place, giving "qr".
INSTANTIATE_TEST_SUITE_P(
    Cases, FtpTransferQueueSteps,
    ::testing::Values(
        TQueueCase{"AddStartsUpToTheParallelCount", 2, {{skAdd, 3}}, "rrq", "1,2", ""},
        TQueueCase{"DoneStartsTheNext", 1, {{skAdd, 2}, {skDone, 1}}, "dr", "1,2", ""},
        TQueueCase{"AllDone", 2, {{skAdd, 3}, {skDone, 2}, {skDone, 1}, {skDone, 3}}, "ddd", "1,2,3", ""},
        TQueueCase{"FailedRowLetsTheOthersGoOn", 1, {{skAdd, 3}, {skFail, 1}}, "frq", "1,2", ""},
        TQueueCase{"SkippedRowIsFinished", 1, {{skAdd, 2}, {skSkip, 1}}, "kr", "1,2", ""},
        TQueueCase{"RetryQueuesAFailedRowAgain",
                   1,
                   {{skAdd, 2}, {skFail, 1}, {skDone, 2}, {skRetry, 1}},
                   "rd",
                   "1,2,1",
                   ""},
        TQueueCase{"RetryWaitsItsTurn", 1, {{skAdd, 2}, {skFail, 1}, {skRetry, 1}}, "qr", "1,2", ""},
        TQueueCase{"RetryRefusedForDoneRunningAndQueued",
                   1,
                   {{skAdd, 3},
                    {skDone, 1},
                    {skRetry, 1, false},
                    {skRetry, 2, false},
                    {skRetry, 3, false},
                    {skRetry, 99, false}},
                   "drq",
                   "1,2",
                   ""},
        TQueueCase{"StopOneRunningRowCancelsOnlyIt", 2, {{skAdd, 3}, {skStop, 1}}, "srr", "1,2,3", "1"},
        TQueueCase{"StoppedQueuedRowNeverStarts", 1, {{skAdd, 2}, {skStop, 2}, {skDone, 1}}, "ds", "1", ""},
        TQueueCase{"StopRefusedForFinishedRows",
                   1,
                   {{skAdd, 2}, {skDone, 1}, {skSkip, 2}, {skStop, 1, false}, {skStop, 2, false}},
                   "dk",
                   "1,2",
                   ""},
        TQueueCase{"StopAllStopsRunningAndQueued", 2, {{skAdd, 4}, {skStopAll}}, "ssss", "1,2", "1,2"},
        TQueueCase{"StopAllLeavesFinishedRows", 1, {{skAdd, 3}, {skDone, 1}, {skStopAll}}, "dss", "1,2", "2"},
        TQueueCase{"RetryAfterStopAll", 2, {{skAdd, 3}, {skStopAll}, {skRetry, 3}}, "ssr", "1,2,3", "1,2"},
        TQueueCase{"LateReportsOfAStoppedRowAreIgnored",
                   1,
                   {{skAdd, 2}, {skStop, 1}, {skDone, 1}, {skFail, 1}},
                   "sr",
                   "1,2",
                   "1"},
        TQueueCase{
            "ReportsForQueuedRowsAreIgnored", 1, {{skAdd, 2}, {skDone, 2}, {skFail, 2}}, "rq", "1", ""},
        TQueueCase{"ClearRemovesDoneAndSkippedOnly",
                   4,
                   {{skAdd, 5}, {skDone, 1}, {skFail, 2}, {skSkip, 3}, {skStop, 4}, {skClear}},
                   "fsr",
                   "1,2,3,4,5",
                   "4"},
        TQueueCase{"ClearThenAddStartsTheNewRow",
                   1,
                   {{skAdd, 1}, {skDone, 1}, {skClear}, {skAdd, 1}},
                   "r",
                   "1,2",
                   ""},
        TQueueCase{"RaisingTheCountStartsWaitingRows", 1, {{skAdd, 3}, {skParallel, 3}}, "rrr", "1,2,3", ""},
        TQueueCase{"LoweringTheCountLetsRunningRowsFinish",
                   3,
                   {{skAdd, 4}, {skParallel, 1}, {skDone, 1}, {skDone, 2}},
                   "ddrq",
                   "1,2,3",
                   ""},
        TQueueCase{"CountIsClampedToOneAtLeast", 0, {{skAdd, 2}}, "rq", "1", ""},
        TQueueCase{
            "RemoveRefusedWhileRunning", 1, {{skAdd, 2}, {skRemove, 1, false}, {skRemove, 2}}, "r", "1", ""}),
    [](const ::testing::TestParamInfo<TQueueCase>& info) { return std::string(info.param.Id); });

// Rows wait while there is no runner and start when one is set.
TEST(FtpTransferQueue, RowsWaitForARunner) {
    TFtpTransferQueue queue;
    queue.SetParallelCount(2);
    queue.Add({File(QStringLiteral("/a")), File(QStringLiteral("/b")), File(QStringLiteral("/c"))});
    EXPECT_EQ(States(queue), "qqq");
    auto runner = std::make_shared<TFakeRunner>();
    // Setting the runner is itself what starts the waiting rows, up to the limit set earlier; no
    // further call is needed.
    queue.SetRunner(runner);
    EXPECT_EQ(States(queue), "rrq");
    EXPECT_EQ(Ids(runner->Started), "1,2");
}

// A runner may report from inside Start (a file that fails at once): the queue still runs
// every row once, in order, never more at a time than allowed.
TEST(FtpTransferQueue, ReportsFromInsideStartRunEveryRowOnce) {
    TFtpTransferQueue queue;
    auto runner = std::make_shared<TFakeRunner>();
    int deepest = 0;
    runner->ReportAtOnce = [&](int rowId) {
        // Measured before the report, while this row still counts as running, so the lowest
        // possible reading is 1.
        deepest = std::max(deepest, queue.RunningCount());
        // Odd ids fail and even ids succeed, which gives the alternating "fdfdfd" and shows that a
        // failure does not hold up the rows behind it.
        if (rowId % 2)
            queue.ReportFailed(rowId, QStringLiteral("refused"));
        else
            queue.ReportDone(rowId);
    };
    queue.SetRunner(runner);
    queue.SetParallelCount(3);
    int batches = 0;
    queue.OnBatchFinished = [&] { ++batches; };
    QList<TFtpTransferRow> rows;
    for (int i = 0; i < 6; ++i)
        rows.append(File(QStringLiteral("/f%1").arg(i)));
    queue.Add(rows);
    EXPECT_EQ(States(queue), "fdfdfd");
    EXPECT_EQ(Ids(runner->Started), "1,2,3,4,5,6");
    // Three rows may run at once, but each one finishes inside its own Start, before the next is
    // begun.
    EXPECT_EQ(deepest, 1);
    // Between two rows nothing is running for a moment. The batch still must not end there,
    // because other rows are queued, so the event comes once after the sixth.
    EXPECT_EQ(batches, 1);
}

// Sizes, progress and speeds add up for the status bar; a done row counts its whole size, a
// skipped row counts nothing.
TEST(FtpTransferQueue, TotalsSumTheRows) {
    TFtpTransferQueue queue;
    auto runner = std::make_shared<TFakeRunner>();
    queue.SetRunner(runner);
    queue.SetParallelCount(3);
    // With three slots /a, /b and /c run at first while /d and /e wait. The ids 1 to 5 used below
    // follow this order.
    queue.Add({File(QStringLiteral("/a"), 1000), File(QStringLiteral("/b"), 500),
               File(QStringLiteral("/c"), -1), File(QStringLiteral("/d"), 70),
               File(QStringLiteral("/e"), 30)});
    // The arguments are the row id, the bytes moved so far and the speed.
    queue.ReportProgress(1, 400, 4000);
    queue.ReportProgress(2, 100, 1000);
    // Replaces the unknown size of /c, which is why SizesUnknown is 0 in the totals.
    queue.ReportSize(3, 2000);
    queue.ReportProgress(3, 50, 500);
    queue.ReportDone(2);                              // starts /d
    queue.ReportSkipped(4, QStringLiteral("exists")); // starts /e
    const TFtpQueueTotals totals = queue.Totals();
    // The skipped /d is still one of the five files, although its 70 bytes are missing from the
    // sum of sizes below.
    EXPECT_EQ(totals.Files, 5);
    EXPECT_EQ(totals.FilesDone, 1);
    EXPECT_EQ(totals.FilesRunning, 3);
    EXPECT_EQ(totals.FilesQueued, 0);
    EXPECT_EQ(totals.Bytes, 1000 + 500 + 2000 + 30);
    // /b adds its full 500 bytes although its last progress report said 100, because it is done.
    EXPECT_EQ(totals.BytesDone, 400 + 500 + 50);
    // /a and /c alone: the speed of /b has to go when it finishes, or the total would stay too
    // high.
    EXPECT_EQ(totals.BytesPerSecond, 4000 + 500);
    EXPECT_EQ(totals.SizesUnknown, 0);
    // At takes an index, not an id, so this is /b, the row with id 2.
    EXPECT_EQ(queue.At(1).BytesPerSecond, 0);
}

// A delete or rename asks when a queued or running row of the same server moves that path
// or something below it; finished, failed and stopped rows and other servers do not count.
TEST(FtpTransferQueue, RemotePathInUseByQueuedAndRunningRows) {
    TFtpTransferQueue queue;
    auto runner = std::make_shared<TFakeRunner>();
    queue.SetRunner(runner);
    queue.Add({File(QStringLiteral("/pub/run.bin")), File(QStringLiteral("/pub/deep/wait.bin")),
               File(QStringLiteral("/old/failed.bin")), File(QStringLiteral("/old/stopped.bin"))});
    queue.SetParallelCount(3);                    // 1, 2, 3 run
    queue.ReportFailed(3, QStringLiteral("550")); // starts 4
    // Stopped after it had started, so the list ends with a failed and a stopped row below /old
    // while both rows below /pub are still running.
    queue.Stop(4);
    EXPECT_EQ(States(queue), "rrfs");
    // Paths are compared by whole segments. "/pub" covers "/pub/run.bin", with or without a slash
    // at its end, but "/pu" and "/pub/run" do not, although they are plain text prefixes of it. An
    // empty path matches nothing, while "/" matches each active row. The last two rows ask for a
    // path that is in use, but with another login or another host.
    const struct {
        QString Path;
        TFtpServerIdentity Server;
        bool InUse;
    } cases[] = {
        {QStringLiteral("/pub/run.bin"), Server(), true},
        {QStringLiteral("/pub/deep/wait.bin"), Server(), true},
        {QStringLiteral("/pub"), Server(), true},
        {QStringLiteral("/pub/"), Server(), true},
        {QStringLiteral("/pub/deep"), Server(), true},
        {QStringLiteral("/"), Server(), true},
        {QStringLiteral("/pu"), Server(), false},
        {QStringLiteral("/pub/run"), Server(), false},
        {QStringLiteral("/pub/run.bin.part"), Server(), false},
        {QStringLiteral("/old"), Server(), false},
        {QStringLiteral("/old/failed.bin"), Server(), false},
        {QStringLiteral("/old/stopped.bin"), Server(), false},
        {QString(), Server(), false},
        {QStringLiteral("/pub/run.bin"), Server(QStringLiteral("bob")), false},
        {QStringLiteral("/pub/run.bin"),
         TFtpServerIdentity{QStringLiteral("::1"), 2121, QStringLiteral("ann")}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(queue.RemotePathInUse(c.Server, c.Path), c.InUse) << c.Path.toStdString();
}

// Answers "for all" hold for one batch: once nothing is queued or running, the next file
// asks again.
TEST(FtpTransferQueue, BatchEndForgetsAnswersForAll) {
    class TAnswersOverwriteForAll : public IFtpTargetExistsDelegate {
    public:
        TFtpTargetExistsAnswer AskTargetExists(const TFtpTargetExistsQuestion&) override {
            ++Asked;
            return {taOverwrite, true};
        }
        int Asked = 0;
    };
    TFtpTransferQueue queue;
    auto delegate = std::make_shared<TAnswersOverwriteForAll>();
    // Sets the delegate on the decider inside the queue, the one the queue clears when a batch
    // ends.
    queue.TargetExists().SetDelegate(delegate);
    auto runner = std::make_shared<TFakeRunner>();
    queue.SetRunner(runner);
    int batches = 0;
    queue.OnBatchFinished = [&] { ++batches; };
    // Asks as a transfer would on meeting an existing file. Direction keeps its default, and no
    // name counts as taken.
    const auto ask = [&] {
        TFtpTargetExistsQuestion question;
        question.TargetPath = QStringLiteral("/tmp/x");
        return queue.TargetExists().Decide(question, [](const QString&) { return false; }).Step;
    };
    queue.Add({File(QStringLiteral("/a")), File(QStringLiteral("/b"))});
    EXPECT_EQ(ask(), tpOverwrite);
    queue.ReportDone(1);
    EXPECT_EQ(ask(), tpOverwrite);
    // The second file was answered from memory, as row 2 kept the batch going after row 1 was
    // done.
    EXPECT_EQ(delegate->Asked, 1);
    EXPECT_EQ(batches, 0);
    // The last unfinished row: this ends the batch, fires the event and drops the remembered
    // answer.
    queue.ReportDone(2);
    EXPECT_EQ(batches, 1);
    EXPECT_FALSE(queue.TargetExists().RememberedAnswer(tdDownload));
    queue.Add(File(QStringLiteral("/c")));
    EXPECT_EQ(ask(), tpOverwrite);
    // The new row begins a new batch, so the same delegate is asked a second time.
    EXPECT_EQ(delegate->Asked, 2);
}

// The row events come in the order a model needs, with indexes that are right at each
// moment: before an insert the rows are not there yet, after it they are.
TEST(FtpTransferQueue, RowEventsMatchTheRows) {
    TFtpTransferQueue queue;
    std::vector<std::string> events;
    queue.OnBeforeRowsInserted = [&](int first, int last) {
        // New rows go to the end, so the first new index equals the count before the insertion.
        EXPECT_EQ(queue.Count(), first);
        events.push_back("+" + std::to_string(first) + "-" + std::to_string(last));
    };
    queue.OnRowsInserted = [&](int, int last) { EXPECT_EQ(queue.Count(), last + 1); };
    queue.OnBeforeRowsRemoved = [&](int first, int last) {
        // Reads the rows about to go, which works because the event comes while they are still in
        // the list and the indexes still point at them.
        EXPECT_TRUE(queue.At(first).Finished());
        EXPECT_TRUE(queue.At(last).Finished());
        events.push_back("-" + std::to_string(first) + "-" + std::to_string(last));
    };
    queue.OnRowChanged = [&](int index) { events.push_back("c" + std::to_string(index)); };
    auto runner = std::make_shared<TFakeRunner>();
    queue.SetRunner(runner);
    queue.SetParallelCount(5);
    queue.Add({File(QStringLiteral("/a")), File(QStringLiteral("/b")), File(QStringLiteral("/c")),
               File(QStringLiteral("/d")), File(QStringLiteral("/e"))});
    queue.ReportDone(1);
    queue.ReportDone(2);
    queue.ReportDone(4);
    queue.ReportProgress(5, 10, 10);
    queue.ClearFinished();
    // The insertion comes first, then one change for each of the five starts. The three finished
    // rows and the progress report follow as c0, c1, c3 and c4, which are indexes and not ids.
    // Clearing removes adjacent rows as one range and works from the back: taking out 3 first
    // leaves 0 and 1 where they were, so each range is right when it is announced.
    const std::vector<std::string> expected = {"+0-4", "c0", "c1", "c2", "c3",   "c4",
                                               "c0",   "c1", "c3", "c4", "-3-3", "-0-1"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(States(queue), "rr");
    // Ids stay with their rows while indexes shift: row 5 moves from index 4 to 1. An id that was
    // removed gives -1.
    EXPECT_EQ(queue.IndexOf(5), 1);
    EXPECT_EQ(queue.IndexOf(1), -1);
    // Reports go by id, so this one still finds the row after the removal has moved it.
    queue.ReportDone(5);
    EXPECT_EQ(States(queue), "rd");
}

// Stopping several rows at once stops the waiting ones first: none of them starts in the slot
// a stopped running row leaves.
TEST(FtpTransferQueue, StopRowsNeverStartsOneOfThem) {
    TFtpTransferQueue queue;
    auto runner = std::make_shared<TFakeRunner>();
    queue.SetRunner(runner);
    queue.SetParallelCount(2);
    queue.Add({File(QStringLiteral("/a")), File(QStringLiteral("/b")), File(QStringLiteral("/c")),
               File(QStringLiteral("/d"))});
    // Rows 1 and 2 run, 3 and 4 wait. Row 3 is stopped first, so the slot that row 1 gives up goes
    // to row 4. The unknown id 99 is passed over and not counted, which makes the result 2.
    EXPECT_EQ(queue.StopRows({1, 3, 99}), 2);
    EXPECT_EQ(States(queue), "srsr");
    EXPECT_EQ(Ids(runner->Started), "1,2,4");
    // Row 3 was still waiting and had no transfer to cancel, so the runner hears about row 1
    // alone.
    EXPECT_EQ(Ids(runner->Cancelled), "1");
}
