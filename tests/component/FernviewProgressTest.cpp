// Progress reporting of TMwFernview: the work notifications of real transfers, the progress
// line's form, and no percentages against a size that belongs to another transfer.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "component/FtpTransferProgress.h"
#include "tests/component/support/FernviewTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "view/FtpListView.h"

namespace {

// 3,158,073 bytes: large enough for many separate percentages, and not a whole number of
// mebibytes, so a transfer ends on an uneven remainder.
constexpr qint64 DownloadSize = 3 * 1024 * 1024 + 12345;

// One call of OnFileProgress, stored as it came, so that the tests can check order and values
// after the transfer has ended.
struct TProgressEvent {
    QObject* Sender;
    qint64 Position;
    qint64 Maximum;
};

// A connected component whose file indicator runs on a clock that advances 5 ms per
// reading, so every statistics request sees time pass.
class Progress : public ::testing::Test {
protected:
    // The handler is set through the callback given to Probe, because one assigned to a finished
    // component is not called (see ProgressHandlers). FileEvents is declared after Probe and so
    // does not exist yet while the callback runs: the callback may store the handler but must not
    // cause progress.
    Progress()
        : Probe([this](TMwFernview& view) {
              view.OnFileProgress = [this](QObject* sender, qint64 position, qint64 maximum) {
                  FileEvents.push_back({sender, position, maximum});
              };
          }) {}

    // The file is written before Connect so that the first listing already holds it. The log and
    // FileEvents are cleared last, because connecting lists the folder and would leave its own
    // entries in both.
    void SetUp() override {
        auto indicator = std::dynamic_pointer_cast<TProgressIndicator>(Probe.View->FileProgress());
        ASSERT_TRUE(indicator);
        // The first reading gives 1005, the next 1010. Speeds and times therefore depend on the
        // number of readings, not on how fast the machine is.
        indicator->TickSource = [this] { return Ticks += 5; };
        WriteSizedFile(Server.Root() + QStringLiteral("/big.bin"), DownloadSize);
        Probe.Target(Server);
        Probe.Connect();
        Probe.ClearLog();
        FileEvents.clear();
    }

    // Calls the client directly and announces no size, so a test decides by PrepareFileProgress
    // whether the download is measured. Binary type keeps the byte count equal to the size of the
    // file on the server.
    void Download() {
        Probe.View->Ftp()->SetTransferType(ftBinary);
        Probe.View->Ftp()->Get(QStringLiteral("big.bin"), Local.filePath(QStringLiteral("big.bin")));
    }

    // The percentages of the progress lines, in order.
    QList<int> ProgressPercents() const {
        // Allows at most one decimal and no digit grouping in the speed, and any number of hours:
        // "25% at 512.7 KB/sec. (remaining time: 0:00:06)" yields 25.
        static const QRegularExpression line(
            QStringLiteral("^(\\d+)% at \\d+(\\.\\d)? KB/sec\\. \\(remaining time: \\d+:\\d\\d:\\d\\d\\)$"));
        QList<int> percents;
        for (const QString& text : Probe.Lines()) {
            const QRegularExpressionMatch match = line.match(text);
            // A line that mentions a speed but misses the pattern fails the test; merely skipping
            // it would make a malformed line look like no line at all.
            if (match.hasMatch())
                percents.append(match.captured(1).toInt());
            else
                EXPECT_FALSE(text.contains("KB/sec")) << "malformed: " << text.toStdString();
        }
        return percents;
    }

    // Members are destroyed in reverse order, so the component goes before the server it is
    // connected to.
    TFtpTestServer Server;
    TFernviewProbe Probe;
    QTemporaryDir Local;
    std::uint32_t Ticks = 1000;
    std::vector<TProgressEvent> FileEvents;
};

} // namespace

TEST_F(Progress, ADownloadOfKnownSizeLogsRisingPercentagesUpToAHundred) {
    Probe.View->PrepareFileProgress(DownloadSize);
    Download();

    const QList<int> percents = ProgressPercents();
    ASSERT_FALSE(percents.isEmpty());
    for (int i = 1; i < percents.size(); ++i)
        EXPECT_GT(percents[i], percents[i - 1]) << "at most one line per whole percent";
    // A line for 0% would fail here: the first one is due when a whole percent has been reached.
    EXPECT_GE(percents.first(), 1);
    EXPECT_EQ(percents.last(), 100);

    ASSERT_FALSE(FileEvents.empty());
    for (size_t i = 0; i < FileEvents.size(); ++i) {
        // The sender is the indicator, not the view. The cast is needed to compare the indicator's
        // interface pointer with a QObject pointer.
        EXPECT_EQ(FileEvents[i].Sender, dynamic_cast<QObject*>(Probe.View->FileProgress().get()));
        EXPECT_EQ(FileEvents[i].Maximum, DownloadSize);
        if (i > 0) {
            EXPECT_GT(FileEvents[i].Position, FileEvents[i - 1].Position);
        }
    }
    EXPECT_EQ(FileEvents.back().Position, DownloadSize);
}

// No PrepareFileProgress here: the maximum has to come from the upload itself.
TEST_F(Progress, AnUploadIsMeasuredAgainstItsOwnSize) {
    const QString local = Local.filePath(QStringLiteral("up.bin"));
    WriteSizedFile(local, DownloadSize);
    Probe.View->Ftp()->SetTransferType(ftBinary);
    Probe.View->Ftp()->Put(local, QStringLiteral("up.bin"));

    const QList<int> percents = ProgressPercents();
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.last(), 100);
    ASSERT_FALSE(FileEvents.empty());
    EXPECT_EQ(FileEvents.back().Position, DownloadSize);
    EXPECT_EQ(FileEvents.back().Maximum, DownloadSize);
    EXPECT_EQ(Probe.View->FileProgress()->GetMaximum(), 0); // gone with the transfer
}

// Without a known size nothing is measured: no line, while positions are still reported;
// a listing after a measured download is not measured against that download's size.
TEST_F(Progress, TransfersWithoutAMaximumLogNoLine) {
    Probe.View->PrepareFileProgress(DownloadSize);
    Download();
    Probe.ClearLog();
    FileEvents.clear();

    // The same file again, this time without PrepareFileProgress: the size given for the first
    // download must not serve a second one.
    Download();
    Probe.View->RefreshListing();

    EXPECT_TRUE(ProgressPercents().isEmpty()) << Probe.Lines().join(u'\n').toStdString();
    // Without this check the loop below would also pass if no position had been reported.
    ASSERT_FALSE(FileEvents.empty());
    for (const TProgressEvent& event : FileEvents)
        EXPECT_EQ(event.Maximum, 0);
}

// A get whose transfer never began (the server refused RETR) leaves no size behind for the
// listing that follows: a size stays with the transfer it belongs to.
TEST_F(Progress, AGetThatNeverBeganLeavesNoSizeForTheNextListing) {
    Probe.View->SetFtpClientPrivileges({cpAllowDownload});
    Probe.View->RefreshListing();
    // The file is listed with its 100 bytes and then removed behind the component's back, so the
    // list still offers an entry whose download the server refuses.
    WriteSizedFile(Server.Root() + QStringLiteral("/gone.bin"), 100);
    Probe.View->RefreshListing();
    QFile::remove(Server.Root() + QStringLiteral("/gone.bin"));
    const QString target = Local.filePath(QStringLiteral("gone.bin"));
    Probe.View->OnGetLocalFile = [&target](QObject*, const QString&, QString& local) { local = target; };
    TFtpListView* list = Probe.View->ListView();
    for (int i = 0; i < list->ItemCount(); ++i)
        list->SetItemSelected(i, list->ItemCaption(i) == QStringLiteral("gone.bin"));
    Probe.ClearLog();
    FileEvents.clear();

    Probe.View->OpenSelected(); // 550: no transfer
    Probe.View->RefreshListing();

    EXPECT_EQ(Probe.View->FileProgress()->GetMaximum(), 0);
    EXPECT_TRUE(ProgressPercents().isEmpty()) << Probe.Lines().join(u'\n').toStdString();
    for (const TProgressEvent& event : FileEvents)
        EXPECT_EQ(event.Maximum, 0);
}

// The notifications are called by hand, with no server: 50 of 100 bytes would be worth reporting
// to a handler that had been set in time.
TEST(ProgressHandlers, AssignedAfterLoadedAreNeverCalled) {
    TFernviewProbe probe;
    int calls = 0;
    probe.View->OnFileProgress = [&](QObject*, qint64, qint64) { ++calls; };
    probe.View->FtpWorkBegin(nullptr, wmWrite, 100);
    probe.View->FtpWork(nullptr, wmWrite, 50);
    probe.View->FtpWorkEnd(nullptr, wmWrite);
    EXPECT_EQ(calls, 0);
}

// However often transfers end, the end of one lets events through that have waited longer
// than the bound on event processing.
TEST(ProgressHandlers, TheEndOfATransferLetsWaitingEventsThrough) {
    TFernviewProbe probe;
    bool delivered = false;
    // A queued call runs only when events are processed. The test runs no event loop and msleep
    // processes nothing, so only FtpWorkEnd can deliver it.
    QMetaObject::invokeMethod(
        probe.View, [&delivered] { delivered = true; }, Qt::QueuedConnection);
    QThread::msleep(50); // well past the 10 ms bound since any earlier pass
    probe.View->FtpWorkEnd(nullptr, wmRead);
    EXPECT_TRUE(delivered);
}

namespace {

// Id becomes part of the test's name, so it must be unique and hold only letters and digits.
struct TLineCase {
    const char* Id;
    qint32 Percent;
    qint64 SpeedKBs; // ten-thousandths
    double RemainingSeconds;
    bool Changed;
    QString Expected; // empty: no line
};

class ProgressLine : public ::testing::TestWithParam<TLineCase> {};

} // namespace

TEST_P(ProgressLine, ShowsPercentSpeedAndRemainingTime) {
    const TLineCase& c = GetParam();
    TFernviewProbe probe;
    probe.ClearLog();
    TTransferStatistics stats;
    stats.Percent = c.Percent;
    stats.SpeedKBs = c.SpeedKBs;
    // The statistics carry the time as a fraction of a day: 21,600 seconds would be 0.25.
    stats.RemainingTime = c.RemainingSeconds / 86400.0;
    stats.PercentChanged = c.Changed;

    probe.View->LogProgress(stats);

    // An empty Expected stands for an empty log, not for one blank line.
    EXPECT_EQ(probe.Lines(), c.Expected.isEmpty() ? QStringList{} : QStringList{c.Expected});
}

// In RoundedToTenths, 5127500 ten-thousandths are 512.75, shown as 512.8, and 3725 seconds are
// 1:02:05. In BeyondADay, a speed of 0.0004 shows as 0, and 108,000 seconds stay 30 hours instead
// of wrapping at 24.
INSTANTIATE_TEST_SUITE_P(Stats, ProgressLine,
                         ::testing::Values(TLineCase{"OneDecimal", 25, 5127000, 6, true,
                                                     "25% at 512.7 KB/sec. (remaining time: 0:00:06)"},
                                           TLineCase{"WholeSpeedNoGrouping", 100, 10240000, 0, true,
                                                     "100% at 1024 KB/sec. (remaining time: 0:00:00)"},
                                           TLineCase{"RoundedToTenths", 3, 5127500, 3725, true,
                                                     "3% at 512.8 KB/sec. (remaining time: 1:02:05)"},
                                           TLineCase{"BeyondADay", 1, 4, 30 * 3600, true,
                                                     "1% at 0 KB/sec. (remaining time: 30:00:00)"},
                                           TLineCase{"NegativeTimeShownAsNone", 100, 10000, -5, true,
                                                     "100% at 1 KB/sec. (remaining time: 0:00:00)"},
                                           TLineCase{"UnchangedPercent", 40, 10000, 1, false, ""}),
                         [](const auto& info) { return std::string(info.param.Id); });

// Get File of a file large enough for ranges: it comes over several connections, and the
// progress is that of one file, the sum of the ranges, rising to the file's size.
TEST_F(Progress, AGetInRangesShowsOneFile) {
    constexpr qint64 LargeSize = 33 * 1024 * 1024 + 777;
    const QString remote = Server.Root() + QStringLiteral("/large.bin");
    WriteSizedFile(remote, LargeSize);
    Probe.View->SetFtpClientPrivileges({cpAllowDownload});
    Probe.View->Ftp()->SetTransferType(ftBinary); // ranges go in binary type only
    Probe.View->SetParallelTransfers(4);          // the window's PARALLEL default
    Probe.View->RefreshListing();
    const QString target = Local.filePath(QStringLiteral("large.bin"));
    Probe.View->OnGetLocalFile = [&target](QObject*, const QString&, QString& local) { local = target; };
    TFtpListView* list = Probe.View->ListView();
    for (int i = 0; i < list->ItemCount(); ++i)
        list->SetItemSelected(i, list->ItemCaption(i) == QStringLiteral("large.bin"));
    Probe.ClearLog();
    FileEvents.clear();

    Probe.View->OpenSelected();

    const QString log = Probe.Lines().join(u'\n');
    QFile local(target);
    ASSERT_TRUE(local.open(QIODevice::ReadOnly)) << log.toStdString();
    QFile original(remote);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_TRUE(local.readAll() == original.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("in 4 ranges over up to 4 connections"))) << log.toStdString();
    ASSERT_FALSE(FileEvents.empty());
    qint64 last = 0;
    for (const TProgressEvent& event : FileEvents) {
        EXPECT_EQ(event.Maximum, LargeSize);
        EXPECT_GE(event.Position, last);
        last = event.Position;
    }
    EXPECT_EQ(last, LargeSize);
    EXPECT_EQ(ProgressPercents().last(), 100) << log.toStdString();
}
