// Navigation and listing of TMwFernview: RefreshListing, ChangeDir, ChangeToParent, the
// directory bar's keys and F5 in the list, and what failures leave behind.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "tests/component/support/FernviewIdle.h"
#include "tests/component/support/FernviewTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "view/FtpGuiParts.h"
#include "view/FtpListView.h"

namespace {

// Root: docs/ (with inner.txt), big.bin (1,234,567 bytes), small.txt (10 bytes).
class Navigation : public ::testing::Test {
protected:
    void SetUp() override {
        WriteSizedFile(Server.Root() + QStringLiteral("/big.bin"), 1234567);
        WriteSizedFile(Server.Root() + QStringLiteral("/small.txt"), 10);
        WriteSizedFile(Server.Root() + QStringLiteral("/docs/inner.txt"), 3);
        Probe.Target(Server);
        Probe.Connect();
        Probe.ClearLog();
        Probe.Events.clear();
        Server.ClearCommands();
    }

    // Key presses go where the user's would: to the focus widget of the shown window.
    void FocusAndPress(QWidget* target, Qt::Key key) {
        Probe.Host->show();
        Probe.Host->activateWindow();
        target->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([target] { return target->hasFocus(); }));
        QTest::keyClick(QApplication::focusWidget(), key);
        WaitUntilIdle(*Probe.View); // a command the key started has ended
    }

    TFtpTestServer Server;
    TFernviewProbe Probe;
};

} // namespace

// One PWD names the folder for the directory bar, the log line and the ".." entry; it is
// remembered, so changes of selection and the popup ask the server nothing.
TEST_F(Navigation, RefreshAsksOnceForTheDirectoryThenLists) {
    Probe.View->RefreshListing();

    EXPECT_EQ(WireCommands(Server.Commands()), QStringList({"PWD", "MLSD"}));
    EXPECT_EQ(Probe.View->ListedDir(), QStringLiteral("/"));
    Server.ClearCommands();
    for (int i = 0; i < 3; ++i)
        Probe.View->ListView()->SetItemSelected(i, true);
    Probe.View->ListView()->ClearSelection();
    Probe.View->ActionListUpdate(); // as before the popup opens
    EXPECT_TRUE(Server.Commands().isEmpty()) << Server.Commands().join(u'|').toStdString();
    EXPECT_EQ(Probe.Captions(), QStringList({"big.bin", "docs", "small.txt"})); // no ".." in "/"
    EXPECT_EQ(Probe.Lines(),
              QStringList({"Transferring data for /",
                           "Transfer completed (1,234,577 bytes in 2 files and 1 directories)"}));
    EXPECT_EQ(Probe.Events, QStringList({"change"}));
    EXPECT_FALSE(Probe.View->Busy());
    EXPECT_TRUE(Probe.View->ListView()->isEnabled());

    Probe.View->FtpDisconnect();
    Probe.ClearLog();
    Probe.Events.clear();
    Probe.View->RefreshListing(); // not connected: nothing at all
    EXPECT_TRUE(Probe.Lines().isEmpty());
    EXPECT_TRUE(Probe.Events.isEmpty());
}

TEST_F(Navigation, ChangeDirListsTheFolderThenRaisesAfterChangeDir) {
    Probe.View->ChangeDir(QStringLiteral("docs"));

    EXPECT_EQ(WireCommands(Server.Commands()), QStringList({"CWD docs", "PWD", "MLSD"}));
    EXPECT_EQ(Probe.Captions(), QStringList({"..", "inner.txt"}));
    EXPECT_EQ(Probe.View->ListView()->ItemCaption(0), "..");
    EXPECT_EQ(Probe.Lines(), QStringList({"Setting working directory to docs", "Transferring data for /docs",
                                          "Transfer completed (3 bytes in 1 files and 0 directories)"}));
    EXPECT_EQ(Probe.Events, QStringList({"change", "afterchangedir"}));

    Server.ClearCommands();
    Probe.View->ChangeToParent();
    EXPECT_EQ(WireCommands(Server.Commands()).value(0), "CWD ..");
    EXPECT_EQ(Probe.Captions(), QStringList({"big.bin", "docs", "small.txt"}));
    EXPECT_EQ(Probe.View->FtpHistory(), QStringList({"/", "/docs"}));
}

TEST_F(Navigation, RefusedChangeDirLeavesTheListAndRaisesNothing) {
    const QStringList before = Probe.Captions();

    Probe.View->ChangeDir(QStringLiteral("missing"));

    EXPECT_EQ(WireCommands(Server.Commands()), QStringList({"CWD missing"}));
    EXPECT_EQ(Probe.Captions(), before);
    EXPECT_TRUE(Probe.Events.isEmpty());
    EXPECT_EQ(Probe.LinesAt(logError), QStringList({"Could not change to directory missing"}));
    EXPECT_TRUE(Probe.Prompts->Errors.isEmpty()); // ShowErrorDialog is off
}

TEST_F(Navigation, HistoryKeepsTheFirstSpellingOfADirectory) {
    QDir(Server.Root()).mkdir(QStringLiteral("DOCS"));
    Probe.View->ChangeDir(QStringLiteral("/docs"));
    Probe.View->ChangeDir(QStringLiteral("/DOCS"));
    Probe.View->ChangeDir(QStringLiteral("/docs"));
    EXPECT_EQ(Probe.View->FtpHistory(), QStringList({"/", "/docs"}));
    Probe.View->FtpDisconnect();
    EXPECT_TRUE(Probe.View->FtpHistory().isEmpty());
}

TEST_F(Navigation, DirectoryBarEnterOpensTheTypedPathAndUpOpensTheParent) {
    QLineEdit* edit = Probe.View->DirectoryPanel()->DirectoryBox()->lineEdit();
    edit->setText(QStringLiteral("/docs"));
    FocusAndPress(edit, Qt::Key_Return);
    EXPECT_EQ(Probe.Captions(), QStringList({"..", "inner.txt"}));
    EXPECT_EQ(Probe.Events, QStringList({"change", "afterchangedir"}));

    FocusAndPress(edit, Qt::Key_Up);
    EXPECT_EQ(Probe.Captions(), QStringList({"big.bin", "docs", "small.txt"}));

    // While busy the bar's keys do nothing.
    Server.ClearCommands();
    Probe.View->SetBusy(true);
    edit->setText(QStringLiteral("/docs"));
    FocusAndPress(edit, Qt::Key_Return);
    Probe.View->SetBusy(false);
    EXPECT_TRUE(Server.Commands().isEmpty());
    EXPECT_TRUE(Probe.UncaughtErrors.isEmpty());
}

// The directory that a listing cannot read ends the listing by its error, which reaches the
// handler of uncaught errors, never the event loop; the busy state and the lock are left.
TEST(NavigationFaults, FailedPwdDuringF5LeavesTheBusyStateAtOnce) {
    TScriptedFtpServer server;
    TFernviewProbe probe;
    probe.Target(server);
    probe.Connect();
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("550 Cannot read the directory.\r\n"));
    probe.Events.clear();

    QWidget* list = probe.View->ListView()->CurrentView();
    probe.Host->show();
    probe.Host->activateWindow();
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    WaitUntilIdle(*probe.View);

    ASSERT_EQ(probe.UncaughtErrors.size(), 1);
    EXPECT_TRUE(probe.UncaughtErrors.first().contains("550 Cannot read the directory."))
        << probe.UncaughtErrors.first().toStdString();
    EXPECT_FALSE(probe.View->Busy());
    EXPECT_TRUE(probe.View->ListView()->isEnabled());
    EXPECT_TRUE(probe.Events.isEmpty());

    server.ClearRules(); // the next listing works: nothing was left locked
    probe.View->RefreshListing();
    EXPECT_EQ(probe.Events, QStringList({"change"}));
}

TEST(NavigationFaults, AFailedListingShowsNothingFromTheEarlierOne) {
    TScriptedFtpServer server;
    server.On(QStringLiteral("LIST"), TScriptedAction::Transfer("-rw-r--r-- 1 u g 5 Jan 01 2024 old.txt\r\n"),
              1);
    server.On(QStringLiteral("LIST"), TScriptedAction::Answer("550 Listing refused.\r\n"), 2);
    TFernviewProbe probe;
    probe.Target(server);
    probe.Connect();
    ASSERT_EQ(probe.Captions(), QStringList({"old.txt"}));
    probe.ClearLog();
    probe.Events.clear();

    probe.View->RefreshListing();

    EXPECT_TRUE(probe.Captions().isEmpty());
    const QStringList lines = probe.Lines();
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[1].contains("550 Listing refused.")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "Transfer completed (0 bytes in 0 files and 0 directories)");
    EXPECT_EQ(probe.LinesAt(logInfo), lines);
    EXPECT_EQ(probe.Events, QStringList({"change"}));
}

// A listing of many thousand entries is parsed and put in order while the window's event
// loop keeps running (a timer goes on firing after the data has arrived), and it shows in
// name order with the folder first, not in the server's order.
TEST(NavigationOfALargeFolder, TheWindowKeepsRunningAndTheListComesSorted) {
    constexpr int Files = 150000;
    TScriptedFtpServer server;
    TScriptedAction listing = TScriptedAction::Transfer("drwxr-xr-x 2 u g 4096 Jan  1  2024 zeta\r\n");
    listing.DataPattern = "-rw-r--r-- 1 u g 100 Jan  1  2024 file-%d.txt\r\n";
    listing.DataCount = Files;
    server.On(QStringLiteral("LIST"), listing);
    TFernviewProbe probe;
    probe.Target(server);
    probe.Connect();

    TFtpClient* ftp = probe.View->Ftp();
    bool dataArrived = false;
    const auto workEnd = ftp->OnWorkEnd;
    ftp->OnWorkEnd = [&](TWorkMode mode) {
        workEnd(mode);
        dataArrived = true;
    };
    int ticksAfterData = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] { ticksAfterData += dataArrived ? 1 : 0; });
    timer.start();
    probe.View->RefreshListing();
    timer.stop();

    EXPECT_GE(ticksAfterData, 3); // the event loop ran during the parse and the fill
    TFtpListView* list = probe.View->ListView();
    ASSERT_EQ(list->ItemCount(), Files + 1);
    const QStringList first = {list->ItemCaption(0), list->ItemCaption(1), list->ItemCaption(2),
                               list->ItemCaption(3)};
    EXPECT_EQ(first, QStringList({"zeta", "file-0.txt", "file-1.txt", "file-2.txt"})); // numbers as numbers
    EXPECT_EQ(list->ItemCaption(Files), QStringLiteral("file-%1.txt").arg(Files - 1));
    EXPECT_FALSE(probe.View->Busy());
}
