// The queue panel driven as a person drives it: rows selected and buttons pressed by mouse
// clicks handed to the panel's top-level QWindow, as a window system delivers them.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include "view/FtpQueueModel.h"
#include "view/FtpQueuePanel.h"

namespace {

class TRecordingRunner : public IFtpTransferRunner {
public:
    void Start(const TFtpTransferRow& row) override { Started.append(row.Id); }
    void Cancel(int rowId) override { Cancelled.append(rowId); }
    QList<int> Started;
    QList<int> Cancelled;
};

TFtpTransferRow File(const QString& name, qint64 size = 1000, TFtpTransferDirection direction = tdDownload) {
    TFtpTransferRow row;
    row.Name = name;
    row.Direction = direction;
    row.RemotePath = QStringLiteral("/pub/") + name;
    row.LocalPath = QStringLiteral("/home/ann/") + name;
    row.Size = size;
    row.Server = {QStringLiteral("127.0.0.1"), 2121, QStringLiteral("ann"), QStringLiteral("ftp")};
    return row;
}

class FtpQueuePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Queue.SetRunner(Runner);
        Panel = std::make_unique<TFtpQueuePanel>(Queue);
        Tester = std::make_unique<QAbstractItemModelTester>(
            Panel->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override {
        Tester.reset();
        Panel.reset();
    }

    void ShowActive() {
        Panel->resize(700, 300);
        Panel->show();
        Panel->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Panel.get()));
        Window = Panel->windowHandle();
        ASSERT_NE(Window, nullptr);
    }
    // A click at the centre of a widget, given to the window.
    void Click(QWidget* widget, Qt::KeyboardModifiers modifiers = {}) {
        const QPoint at = widget->mapTo(Panel.get(), widget->rect().center());
        QTest::mouseMove(Window, at);
        QTest::mouseClick(Window, Qt::LeftButton, modifiers, at);
    }
    // A click on a row of the list (its name cell), given to the window.
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTreeView* list = Panel->List();
        const QRect cell = list->visualRect(Panel->Model()->index(row, TFtpQueueModel::colName));
        ASSERT_TRUE(cell.isValid()) << "row " << row << " is not shown";
        const QPoint at = list->viewport()->mapTo(Panel.get(), cell.center());
        QTest::mouseMove(Window, at);
        QTest::mouseClick(Window, Qt::LeftButton, modifiers, at);
    }
    QString Cell(int row, int column) const { return Panel->Model()->index(row, column).data().toString(); }
    std::string States() const {
        std::string letters;
        for (const TFtpTransferRow& row : Queue.Rows())
            letters += "qrdfsk"[row.State];
        return letters;
    }

    TFtpTransferQueue Queue;
    std::shared_ptr<TRecordingRunner> Runner = std::make_shared<TRecordingRunner>();
    std::unique_ptr<TFtpQueuePanel> Panel;
    std::unique_ptr<QAbstractItemModelTester> Tester;
    QWindow* Window = nullptr;
};

} // namespace

// Stop on one row stops only that row; the next waiting row takes its place.
TEST_F(FtpQueuePanelTest, StopOnOneRowStopsOnlyThatRow) {
    Queue.SetParallelCount(2);
    Queue.Add({File(QStringLiteral("a")), File(QStringLiteral("b")), File(QStringLiteral("c"))});
    ShowActive();
    EXPECT_FALSE(Panel->StopButton()->isEnabled()); // nothing selected
    ClickRow(1);
    ASSERT_EQ(Panel->SelectedIds(), QList<int>{2});
    ASSERT_TRUE(Panel->StopButton()->isEnabled());
    Click(Panel->StopButton());
    EXPECT_EQ(States(), "rsr");
    EXPECT_EQ(Runner->Cancelled, QList<int>{2});
    EXPECT_EQ(Cell(1, TFtpQueueModel::colState), QStringLiteral("Stopped"));
    EXPECT_FALSE(Panel->StopButton()->isEnabled());
    EXPECT_TRUE(Panel->RetryButton()->isEnabled());
}

// Stop all stops every queued and running row, and then has nothing more to stop.
TEST_F(FtpQueuePanelTest, StopAllStopsEveryRow) {
    Queue.SetParallelCount(2);
    Queue.Add({File(QStringLiteral("a")), File(QStringLiteral("b")), File(QStringLiteral("c"))});
    Queue.ReportDone(1);
    ShowActive();
    ASSERT_TRUE(Panel->StopAllButton()->isEnabled());
    Click(Panel->StopAllButton());
    EXPECT_EQ(States(), "dss");
    EXPECT_EQ(Runner->Cancelled, (QList<int>{2, 3}));
    EXPECT_FALSE(Panel->StopAllButton()->isEnabled());
}

// Retry is offered for a failed row and queues it again; the row shows why it failed.
TEST_F(FtpQueuePanelTest, RetryOnAFailedRow) {
    Queue.Add({File(QStringLiteral("a")), File(QStringLiteral("b"))});
    Queue.ReportFailed(1, QStringLiteral("550 Permission denied"));
    ShowActive();
    EXPECT_EQ(Cell(0, TFtpQueueModel::colState), QStringLiteral("Failed: 550 Permission denied"));
    ClickRow(1); // running: nothing to retry
    EXPECT_FALSE(Panel->RetryButton()->isEnabled());
    ClickRow(0);
    ASSERT_TRUE(Panel->RetryButton()->isEnabled());
    Click(Panel->RetryButton());
    EXPECT_EQ(States(), "qr");
    EXPECT_EQ(Cell(0, TFtpQueueModel::colState), QStringLiteral("Queued"));
    EXPECT_FALSE(Panel->RetryButton()->isEnabled());
    Queue.ReportDone(2);
    EXPECT_EQ(States(), "rd");
    EXPECT_EQ(Runner->Started, (QList<int>{1, 2, 1}));
}

// Several rows selected with Ctrl: Stop stops each of them; a selected waiting row never starts
// in the place of a stopped one.
TEST_F(FtpQueuePanelTest, StopOnSeveralSelectedRows) {
    Queue.SetParallelCount(3);
    Queue.Add({File(QStringLiteral("a")), File(QStringLiteral("b")), File(QStringLiteral("c")),
               File(QStringLiteral("d"))});
    ShowActive();
    ClickRow(0);
    ClickRow(3, Qt::ControlModifier);
    ASSERT_EQ(Panel->SelectedIds(), (QList<int>{1, 4}));
    Click(Panel->StopButton());
    EXPECT_EQ(States(), "srrs");
    EXPECT_EQ(Runner->Cancelled, QList<int>{1});
    EXPECT_EQ(Runner->Started, (QList<int>{1, 2, 3}));
}

// Clear finished takes away done and skipped rows only, and is offered only when there are.
TEST_F(FtpQueuePanelTest, ClearFinishedRemovesDoneAndSkippedRows) {
    Queue.SetParallelCount(4);
    Queue.Add({File(QStringLiteral("a")), File(QStringLiteral("b")), File(QStringLiteral("c")),
               File(QStringLiteral("d"))});
    ShowActive();
    EXPECT_FALSE(Panel->ClearButton()->isEnabled());
    Queue.ReportDone(1);
    Queue.ReportFailed(2, QStringLiteral("426"));
    Queue.ReportSkipped(3, QStringLiteral("exists"));
    ASSERT_TRUE(Panel->ClearButton()->isEnabled());
    Click(Panel->ClearButton());
    EXPECT_EQ(States(), "fr");
    EXPECT_EQ(Panel->Model()->rowCount(), 2);
    EXPECT_EQ(Cell(0, TFtpQueueModel::colName), QStringLiteral("b"));
    EXPECT_EQ(Cell(1, TFtpQueueModel::colName), QStringLiteral("d"));
    EXPECT_FALSE(Panel->ClearButton()->isEnabled());
}

// Each column shows its part of the row, following the runner's reports.
TEST_F(FtpQueuePanelTest, RowsShowNameDirectionSizeProgressSpeedAndState) {
    Queue.SetParallelCount(2);
    Queue.Add({File(QStringLiteral("big.iso"), 2'000'000), File(QStringLiteral("up.txt"), -1, tdUpload),
               File(QStringLiteral("later.bin"), 10)});
    Queue.ReportProgress(1, 500'000, 250'000);
    Queue.ReportProgress(2, 300, 0);
    EXPECT_EQ(Cell(0, TFtpQueueModel::colName), QStringLiteral("big.iso"));
    EXPECT_EQ(Cell(0, TFtpQueueModel::colDirection), QStringLiteral("Download"));
    EXPECT_EQ(Cell(0, TFtpQueueModel::colSize), QStringLiteral("1.9 MB"));
    EXPECT_EQ(Cell(0, TFtpQueueModel::colProgress), QStringLiteral("25 %"));
    EXPECT_EQ(Cell(0, TFtpQueueModel::colSpeed), QStringLiteral("244.1 kB/s"));
    EXPECT_EQ(Cell(0, TFtpQueueModel::colState), QStringLiteral("Running"));
    EXPECT_EQ(Cell(1, TFtpQueueModel::colDirection), QStringLiteral("Upload"));
    EXPECT_EQ(Cell(1, TFtpQueueModel::colSize), QString());
    EXPECT_EQ(Cell(1, TFtpQueueModel::colProgress), QStringLiteral("300 bytes"));
    EXPECT_EQ(Cell(2, TFtpQueueModel::colState), QStringLiteral("Queued"));
    EXPECT_EQ(Cell(2, TFtpQueueModel::colSpeed), QString());
    Queue.ReportDone(1);
    EXPECT_EQ(Cell(0, TFtpQueueModel::colProgress), QStringLiteral("100 %"));
    EXPECT_EQ(Cell(0, TFtpQueueModel::colSpeed), QString());
    EXPECT_EQ(Cell(0, TFtpQueueModel::colState), QStringLiteral("Done"));
    EXPECT_EQ(Panel->TotalsLabel()->text(), QStringLiteral("running: 2")) << "the sums are the status bar's";
}

// The model gives way to a panel that goes before the queue: the queue's own handlers are
// back, and the queue's events reach no dead model.
TEST_F(FtpQueuePanelTest, HandlersSetBeforeThePanelStillRun) {
    Tester.reset();
    Panel.reset();
    int changes = 0;
    Queue.OnRowChanged = [&](int) { ++changes; };
    Panel = std::make_unique<TFtpQueuePanel>(Queue);
    Queue.Add(File(QStringLiteral("a")));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Panel->Model()->rowCount(), 1);
    Panel.reset();
    Queue.ReportDone(1);
    EXPECT_EQ(changes, 2);
}

namespace {

// The status bar's sums and the panel's states, one file named as one.
struct TTotalsCase {
    const char* Name;
    TFtpQueueTotals Totals;
    const char* Sums;
    const char* States;
};

TFtpQueueTotals Totals(int files, int done, int running, int queued, int failed, int stopped = 0) {
    TFtpQueueTotals totals;
    totals.Files = files;
    totals.FilesDone = done;
    totals.FilesRunning = running;
    totals.FilesQueued = queued;
    totals.FilesFailed = failed;
    totals.FilesStopped = stopped;
    totals.Bytes = 2048;
    totals.BytesDone = 1024;
    return totals;
}

const TTotalsCase TotalsCases[] = {
    {"Empty", TFtpQueueTotals{}, "Queue empty", "Queue empty"},
    {"OneFileRunning", Totals(1, 0, 1, 0, 0), "0 of 1 file, 1.0 kB of 2.0 kB", "running: 1"},
    {"OneFileDone", Totals(1, 1, 0, 0, 0), "1 of 1 file, 1.0 kB of 2.0 kB", "All finished"},
    {"TwoFiles", Totals(2, 1, 1, 0, 0), "1 of 2 files, 1.0 kB of 2.0 kB", "running: 1"},
    {"Mixed", Totals(9, 3, 2, 2, 1, 1), "3 of 9 files, 1.0 kB of 2.0 kB, 1 failed",
     "running: 2, queued: 2, failed: 1, stopped: 1"},
};

class FtpQueueTotalsText : public ::testing::TestWithParam<TTotalsCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, FtpQueueTotalsText, ::testing::ValuesIn(TotalsCases),
                         [](const ::testing::TestParamInfo<TTotalsCase>& info) { return info.param.Name; });

} // namespace

TEST_P(FtpQueueTotalsText, SumsForTheStatusBarAndStatesForThePanel) {
    EXPECT_EQ(TFtpQueueModel::TotalsText(GetParam().Totals), QLatin1String(GetParam().Sums));
    EXPECT_EQ(TFtpQueueModel::StatesText(GetParam().Totals), QLatin1String(GetParam().States));
}
