// The window's transfer display, fed through the component's own progress indicators with
// a test clock: hidden at rest, the file's percentage, speed and time left, "file n of m"
// for a batch, refreshed on the display's timer, and at rest again after completion.
#include "app/TransferStatus.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/MainFrm.h"
#include "component/Fernview.h"
#include "ftp/FtpClient.h"
#include "platform/TickCount.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/QtPrinters.h"

namespace {

class TransferStatusTest : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString PreviousDir = QDir::currentPath();
    std::unique_ptr<TMainForm> Form;
    TProgressIndicator* File = nullptr;
    TProgressIndicator* Files = nullptr;
    TTransferStatus* Status = nullptr;
    std::uint32_t Now = 5000;

    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        QDir::setCurrent(Dir.path());
        Form = std::make_unique<TMainForm>();
        File = dynamic_cast<TProgressIndicator*>(Form->FtpComponent()->FileProgress().get());
        Files = dynamic_cast<TProgressIndicator*>(Form->FtpComponent()->FilesProgress().get());
        ASSERT_NE(File, nullptr);
        ASSERT_NE(Files, nullptr);
        File->TickSource = [this] { return Now; };
        Files->TickSource = [this] { return Now; };
        Status = Form->TransferStatus();
    }
    void TearDown() override {
        Form.reset();
        QDir::setCurrent(PreviousDir);
    }

    bool Shown() const { return Status->isVisibleTo(Form.get()); }
    QString FileText() const { return Status->FileLabel()->text(); }
    QString FilesText() const {
        return Status->FilesLabel()->isVisibleTo(Form.get()) ? Status->FilesLabel()->text() : QString();
    }
    // Steps the display's timer until it rests; the number of steps taken.
    int StepsUntilRest() {
        int steps = 0;
        while (!Status->Resting() && steps < 1000) {
            Status->Tick();
            ++steps;
        }
        return steps;
    }
};

TEST_F(TransferStatusTest, OneFileFromStartToRest) {
    EXPECT_FALSE(Shown());

    // A listing (no size) shows nothing.
    File->SetMaximum(0);
    File->Start();
    File->SetPosition(1200);
    File->SetPosition(0);
    EXPECT_FALSE(Shown());

    File->SetMaximum(4194304);
    File->Start();
    Now += 2000;
    File->SetPosition(1048576); // the first event shows at once
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Status->Bar()->value(), 25);
    EXPECT_EQ(FileText(), QStringLiteral("25% at 512.7 KB/sec, 0:00:06 left"));
    EXPECT_EQ(FilesText(), QString());

    Now += 1000;
    File->SetPosition(2097152);
    EXPECT_EQ(FileText(), QStringLiteral("25% at 512.7 KB/sec, 0:00:06 left")) << "until the next refresh";
    Status->Tick();
    EXPECT_EQ(Status->Bar()->value(), 50);
    EXPECT_EQ(FileText(), QStringLiteral("50% at 683.6 KB/sec, 0:00:03 left"));

    Now += 3000;
    File->SetPosition(4194304);
    Status->Tick();
    EXPECT_EQ(FileText(), QStringLiteral("100% at 683.6 KB/sec, 0:00:00 left"));
    EXPECT_TRUE(Shown()) << "the end stays in sight for a moment";
    EXPECT_EQ(StepsUntilRest(), TTransferStatus::RestTicks - 1);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(File->LastPercent(), 0) << "the component's indicator is left alone";
}

TEST_F(TransferStatusTest, ABatchCountsItsFiles) {
    Files->SetMaximum(3);
    Files->Start();
    for (int n = 1; n <= 3; ++n) {
        File->SetMaximum(1000);
        File->Start();
        Now += 100;
        File->SetPosition(500);
        Status->Tick();
        ASSERT_TRUE(Shown()) << n;
        EXPECT_EQ(FilesText(), QStringLiteral("file %1 of 3").arg(n));
        EXPECT_EQ(FileText(), QStringLiteral("50% at 4.9 KB/sec, 0:00:01 left"));
        File->SetPosition(1000);
        Files->SetPosition(n);
        Status->Tick();
        if (n < 3) { // between two files of a batch the display stays
            for (int step = 0; step < TTransferStatus::RestTicks; ++step)
                Status->Tick();
            EXPECT_TRUE(Shown()) << n;
        }
    }
    EXPECT_EQ(FilesText(), QStringLiteral("file 3 of 3"));
    StepsUntilRest();
    EXPECT_FALSE(Shown());

    // The downloader reports positions only: the old total no longer counts.
    Files->SetPosition(1);
    File->SetMaximum(800);
    File->Start();
    Now += 100;
    File->SetPosition(400);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(FilesText(), QStringLiteral("1 file done"));

    // A listing that starts next is no part of that batch: its figures are dropped at once.
    File->SetPosition(800);
    Files->SetPosition(302);
    Status->Tick();
    EXPECT_EQ(FilesText(), QStringLiteral("302 files done"));
    Status->ForgetBatch();
    EXPECT_EQ(FilesText(), QString());
    File->SetMaximum(0);
    File->Start();
    File->SetPosition(4000); // the listing's bytes, of no known size
    Status->Tick();
    EXPECT_EQ(FilesText(), QString());
}

// A transfer that stops reporting before its end (a failure) does not leave the display up.
TEST_F(TransferStatusTest, SilenceRestsTheDisplay) {
    File->SetMaximum(1000);
    File->Start();
    Now += 10;
    File->SetPosition(10);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(StepsUntilRest(), TTransferStatus::QuietTicks);
    EXPECT_FALSE(Shown());
}

// The window's handlers reach the component's indicators: a real upload of two files shows
// the batch and ends at 100 percent, then the display rests.
TEST_F(TransferStatusTest, ARealUploadShowsItsProgress) {
    File->TickSource = &TickCount32;
    Files->TickSource = &TickCount32;
    TFtpTestServer server;
    QStringList paths;
    for (const auto& [name, size] : {std::pair{"first.bin", 3 << 20}, std::pair{"second.bin", 1 << 20}}) {
        QFile local(Dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(local.open(QIODevice::WriteOnly));
        local.write(QByteArray(size, 'x'));
        paths << local.fileName();
    }
    TMwFernview& component = *Form->FtpComponent();
    component.Ftp()->SetHost(QStringLiteral("%1:%2").arg(server.Host()).arg(server.Port()));
    component.Ftp()->SetUsername(server.Username());
    component.Ftp()->SetPassword(server.Password());
    ASSERT_TRUE(component.FtpConnect());

    ASSERT_TRUE(component.Uploader()->Upload(paths.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    EXPECT_TRUE(Shown());
    QTest::qWait(3 * TTransferStatus::RefreshMilliseconds); // the last figures reach the display
    EXPECT_EQ(FilesText(), QStringLiteral("file 2 of 2"));
    EXPECT_TRUE(FileText().startsWith(QStringLiteral("100% at "))) << FileText().toStdString();
    EXPECT_EQ(Status->Bar()->value(), 100);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Shown(); }, 5000));
}

} // namespace

namespace {

// The Stop button beside the bar: hidden at rest, shown while the component can stop its
// command (here a listing), and a click on it stops that command.
TEST_F(TransferStatusTest, StopButtonShowsWhileAStopIsPossibleAndStopsTheCommand) {
    TFtpTestServer server;
    {
        QFile file(server.Root() + QStringLiteral("/listed.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    TMwFernview* view = Form->FtpComponent();
    TFtpClient* ftp = view->Ftp();
    ftp->SetHost(server.Host());
    ftp->SetPort(server.Port());
    ftp->SetUsername(server.Username());
    ftp->SetPassword(server.Password());
    ASSERT_TRUE(view->FtpConnect());
    const auto buttonShown = [this] { return Status->StopButton()->isVisibleTo(Form.get()); };
    EXPECT_FALSE(buttonShown());
    int stopped = 0;
    view->OnStopped = [&stopped](QObject*) { ++stopped; };
    bool shownDuringListing = false;
    bool clicked = false;
    const auto work = ftp->OnWork;
    ftp->OnWork = [&, work](TWorkMode mode, qint64 count) {
        work(mode, count);
        if (clicked || !view->Busy())
            return;
        clicked = true;
        shownDuringListing =
            Shown() && buttonShown() && Status->StopButton()->text() == QStringLiteral("Stop");
        QTest::mouseClick(Status->StopButton(), Qt::LeftButton);
    };
    view->RefreshListing();
    ftp->OnWork = work;
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(shownDuringListing);
    EXPECT_EQ(stopped, 1);
    EXPECT_FALSE(buttonShown());
    EXPECT_TRUE(view->FtpConnected());
}

} // namespace
