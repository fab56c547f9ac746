// The window's transfer queue, with input handed to the window's QWindow as a window system
// delivers it: a slow download runs in the queue while the user opens folders and renames a
// file on the session's connection; Stop on one row stops that row alone; closing asks while
// the queue works; after a restart the unfinished row is offered again and completes.
#include <QAbstractItemView>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

#include "tests/component/support/FernviewIdle.h"
#include "app/MainFrm.h"
#include "component/Fernview.h"
#include "engine/FtpQueueKeeper.h"
#include "engine/FtpQueueStore.h"
#include "tests/app/support/MainFormFixture.h"
#include "tests/app/support/RecordingPrompts.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/TestFiles.h"
#include "view/FtpListView.h"
#include "view/FtpQueueModel.h"
#include "view/FtpQueuePanel.h"

namespace {

QByteArray Pattern(qsizetype size, char seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 + i / 4093);
    return bytes;
}

// Each data connection moves this many bytes a second: the big file takes about 16 s.
constexpr int Rate = 512 * 1024;

class MainFrmQueueTest : public TMainFormFixture<TRecordingPrompts> {
protected:
    MainFrmQueueTest() : Server(Options()) {}
    static TFtpTestServerOptions Options() {
        TFtpTestServerOptions options;
        options.Rate = Rate;
        return options;
    }
    void SetUp() override {
        TMainFormFixture::SetUp();
        ASSERT_TRUE(Local.isValid());
        Prompts->Local = Local.path();
        WriteFile(QStringLiteral("skerry.ini"), "[OPTIONS]\nFILECOMMANDS=1\n");
        Big = Pattern(8 * 1024 * 1024, 'a');
        ::WriteFile(Server.Root() + QStringLiteral("/big.bin"), Big);
        ::WriteFile(Server.Root() + QStringLiteral("/small.bin"), Pattern(20000, 'b'));
        ::WriteFile(Server.Root() + QStringLiteral("/rename-me.txt"), "text");
        ::WriteFile(Server.Root() + QStringLiteral("/sub/inner.txt"), "inner");
        ::WriteFile(Server.Root() + QStringLiteral("/sub/deeper/x.txt"), "x");
    }

    void OpenWindow() {
        Form = ShownForm();
        View = Form->FtpComponent();
        Form->EditServer()->setText(Server.Host() + u':' + QString::number(Server.Port()));
        Form->EditUser()->setText(Server.Username());
        Form->EditPass()->setText(Server.Password());
        Form->ActionConnect()->trigger();
        ASSERT_TRUE(View->FtpConnected());
    }

    QAbstractItemView* ListView() const { return qobject_cast<QAbstractItemView*>(View->ListView()->CurrentView()); }
    int ItemOf(const QString& caption) const {
        for (int i = 0; i < View->ListView()->ItemCount(); ++i)
            if (View->ListView()->ItemCaption(i) == caption)
                return i;
        return -1;
    }
    // A double click on a list entry, given to the window as a window system gives it.
    void DoubleClickEntry(const QString& caption) {
        const int item = ItemOf(caption);
        ASSERT_GE(item, 0) << caption.toStdString();
        QAbstractItemView* view = ListView();
        const QPoint inView = view->visualRect(view->model()->index(item, 0)).center();
        const QPoint at = view->viewport()->mapTo(Form.get(), inView);
        QWindow* window = Form->windowHandle();
        QTest::mouseMove(window, at);
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        QTest::mouseDClick(window, Qt::LeftButton, {}, at);
        WaitUntilIdle(*View); // the command it started has ended
    }
    void ClickInWindow(QWidget* widget) {
        const QPoint at = widget->mapTo(Form.get(), widget->rect().center());
        QTest::mouseMove(Form->windowHandle(), at);
        QTest::mouseClick(Form->windowHandle(), Qt::LeftButton, {}, at);
    }
    TFtpTransferQueue& Queue() const { return View->TransferQueue(); }
    const TFtpTransferRow& RowNamed(const QString& name) const {
        for (const TFtpTransferRow& row : Queue().Rows())
            if (row.Name == name)
                return row;
        static const TFtpTransferRow none;
        return none;
    }
    // Selects a row of the queue's panel by a click, as a person would.
    void ClickQueueRow(const QString& name) {
        QTreeView* list = Form->QueuePanel()->List();
        const int index = Queue().IndexOf(RowNamed(name).Id);
        ASSERT_GE(index, 0);
        const QPoint inView = list->visualRect(list->model()->index(index, 0)).center();
        const QPoint at = list->viewport()->mapTo(Form.get(), inView);
        QTest::mouseMove(Form->windowHandle(), at);
        QTest::mouseClick(Form->windowHandle(), Qt::LeftButton, {}, at);
    }

    TFtpTestServer Server;
    QTemporaryDir Local;
    QByteArray Big;
    std::unique_ptr<TMainForm> Form;
    TMwFernview* View = nullptr;
};

TEST_F(MainFrmQueueTest, BrowsingRenamingAndASecondDownloadWhileASlowDownloadRunsInTheQueue) {
    OpenWindow();
    ASSERT_FALSE(HasFailure());
    DoubleClickEntry(QStringLiteral("big.bin"));
    ASSERT_EQ(Queue().Count(), 1);
    EXPECT_FALSE(View->CommandRunning()) << "the double click returned while the file moves";
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowNamed(QStringLiteral("big.bin")).BytesDone > 0; }, 10000));

    // A folder opens, with its listing, while the download runs.
    DoubleClickEntry(QStringLiteral("sub"));
    EXPECT_EQ(View->ListedDir(), QStringLiteral("/sub"));
    EXPECT_GE(ItemOf(QStringLiteral("inner.txt")), 0);
    DoubleClickEntry(QStringLiteral("deeper"));
    EXPECT_EQ(View->ListedDir(), QStringLiteral("/sub/deeper"));
    EXPECT_GE(ItemOf(QStringLiteral("x.txt")), 0);
    EXPECT_EQ(RowNamed(QStringLiteral("big.bin")).State, tsRunning);

    // Back up, a rename and a second download.
    View->ChangeDir(QStringLiteral("/"));
    View->RenameItem(QStringLiteral("rename-me.txt"), QStringLiteral("renamed.txt"));
    EXPECT_TRUE(QFileInfo::exists(Server.Root() + QStringLiteral("/renamed.txt")));
    DoubleClickEntry(QStringLiteral("small.bin"));
    ASSERT_EQ(Queue().Count(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowNamed(QStringLiteral("small.bin")).State == tsDone; }, 10000));
    EXPECT_EQ(RowNamed(QStringLiteral("big.bin")).State, tsRunning) << "the small file went beside the big one";
    EXPECT_FALSE(Form->QueueTotals()->text().isEmpty());
    EXPECT_TRUE(Form->QueueTotals()->isVisible());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !Queue().Busy(); }, 40000));
    EXPECT_EQ(RowNamed(QStringLiteral("big.bin")).State, tsDone) << RowNamed(QStringLiteral("big.bin")).FailureReason.toStdString();
    EXPECT_TRUE(ReadFile(Local.filePath(QStringLiteral("big.bin"))) == Big);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(MainFrmQueueTest, StopOnOneRowStopsOnlyThatRowAndADeleteOfItsFileAsksFirst) {
    ::WriteFile(Server.Root() + QStringLiteral("/big2.bin"), Pattern(4 * 1024 * 1024, 'c'));
    OpenWindow();
    ASSERT_FALSE(HasFailure());
    DoubleClickEntry(QStringLiteral("big.bin"));
    DoubleClickEntry(QStringLiteral("big2.bin"));
    ASSERT_EQ(Queue().Count(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowNamed(QStringLiteral("big.bin")).BytesDone > 0; }, 10000));

    // A delete of the file being fetched asks; No leaves it.
    Prompts->YesNoAnswer = false;
    View->ListView()->ClearSelection();
    View->ListView()->SetItemSelected(ItemOf(QStringLiteral("big.bin")), true);
    View->DeleteSelection();
    EXPECT_TRUE(Prompts->Asked.filter(QStringLiteral("is used by the transfer queue")).size() == 1)
        << Prompts->Asked.join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(Server.Root() + QStringLiteral("/big.bin")));
    Prompts->YesNoAnswer = true;

    ClickQueueRow(QStringLiteral("big.bin"));
    ASSERT_TRUE(Form->QueuePanel()->StopButton()->isEnabled());
    ClickInWindow(Form->QueuePanel()->StopButton());
    EXPECT_EQ(RowNamed(QStringLiteral("big.bin")).State, tsStopped);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Queue().Busy(); }, 30000));
    EXPECT_EQ(RowNamed(QStringLiteral("big.bin")).State, tsStopped);
    EXPECT_EQ(RowNamed(QStringLiteral("big2.bin")).State, tsDone);
    EXPECT_FALSE(QFileInfo::exists(Local.filePath(QStringLiteral("big.bin")))) << "no partial copy under the name";
    EXPECT_TRUE(ReadFile(Local.filePath(QStringLiteral("big2.bin"))) == Pattern(4 * 1024 * 1024, 'c'));
}

TEST_F(MainFrmQueueTest, ClosingAsksWhileTheQueueWorksAndTheRowComesBackAfterARestart) {
    OpenWindow();
    ASSERT_FALSE(HasFailure());
    DoubleClickEntry(QStringLiteral("big.bin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowNamed(QStringLiteral("big.bin")).BytesDone > 512 * 1024; }, 10000));

    Prompts->YesNoAnswer = false;
    EXPECT_FALSE(Form->close());
    EXPECT_EQ(Prompts->Asked.filter(QStringLiteral("Stop them and quit?")).size(), 1);
    EXPECT_EQ(RowNamed(QStringLiteral("big.bin")).State, tsRunning);

    Prompts->YesNoAnswer = true;
    EXPECT_TRUE(Form->close());
    Form.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(DataHome()); }, 1000));

    // The next start: the row waits for its server and login and is offered once at connect.
    Prompts->Asked.clear();
    OpenWindow();
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(Prompts->Asked.filter(QStringLiteral("Continue them?")).size(), 1) << Prompts->Asked.join(u'\n').toStdString();
    ASSERT_EQ(Queue().Count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Queue().Busy(); }, 40000));
    EXPECT_EQ(RowNamed(QStringLiteral("big.bin")).State, tsDone) << RowNamed(QStringLiteral("big.bin")).FailureReason.toStdString();
    EXPECT_TRUE(ReadFile(Local.filePath(QStringLiteral("big.bin"))) == Big);
    EXPECT_TRUE(Server.Commands().filter(QStringLiteral("REST ")).size() >= 1) << "it continued its partial copy";
}

// Quitting with a transfer running cuts the transfer's session at once (no ABOR, no QUIT to
// wait for), closed by the window manager's close button as a window system delivers it; the
// row stays for the next start.
TEST_F(MainFrmQueueTest, QuittingCutsTheRunningTransferWithoutWindingItDown) {
    OpenWindow();
    ASSERT_FALSE(HasFailure());
    DoubleClickEntry(QStringLiteral("big.bin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowNamed(QStringLiteral("big.bin")).BytesDone > 0; }, 10000));
    Prompts->YesNoAnswer = true;
    QCloseEvent close;
    QGuiApplication::sendEvent(Form->windowHandle(), &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_EQ(RowNamed(QStringLiteral("big.bin")).State, tsStopped);
    QTest::qWait(300); // the window goes a moment later: a wind-down would have begun
    Form.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Server.Commands().filter(QStringLiteral("QUIT")).isEmpty(); }, 5000));
    QTest::qWait(100); // a late line of the transfer's session would be here now
    const QStringList commands = Server.Commands();
    EXPECT_TRUE(commands.filter(QStringLiteral("ABOR")).isEmpty()) << commands.join(u'|').toStdString();
    EXPECT_EQ(commands.filter(QStringLiteral("QUIT")).size(), 1) << "the session's own: " << commands.join(u'|').toStdString();
    const TFtpQueueLoad kept = TFtpQueueStore(TFtpQueueStore::DefaultPath()).Load();
    ASSERT_EQ(kept.Groups.size(), 1);
    ASSERT_EQ(kept.Groups.first().Rows.size(), 1);
    EXPECT_EQ(kept.Groups.first().Rows.first().Name, QStringLiteral("big.bin"));
}

} // namespace
