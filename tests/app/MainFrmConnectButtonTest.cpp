// The Connect command behaves like a button: pressed exactly while connected, so a failed
// connect leaves it unpressed and the next press connects; Stop (Escape handed to the window,
// as a window system delivers it) ends a connect in progress at every step; a stopped refresh
// keeps the listing the window had.
#include <QAction>
#include <QApplication>
#include <QTreeView>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/MainFrm.h"
#include "component/Fernview.h"
#include "tests/app/support/MainFormFixture.h"
#include "tests/app/support/RecordingPrompts.h"
#include "tests/support/ScriptedFtpServer.h"
#include "view/FtpListView.h"

namespace {

// Drives the real main form against a scripted FTP server and checks the Connect command's pressed
// state, the log and the listing. The fixture shows the form, fills in the connection boxes and
// copies log lines into Lines. A test scripts the server's replies first, then triggers a command,
// which has ended when the call returns. To stop a command midway, RunWithEscape sends the key
// from a timer that fires during the command's own event passes. The parametrised test delays one
// reply per connect step, stops there and then connects again.
constexpr int SlowReplyMs = 4000;
// Lies far enough below SlowReplyMs to tell a real stop from waiting the reply out: with Escape at
// about 300 ms, a 4000 ms reply is still some 3700 ms away, well over this bound.
constexpr int StopBoundMs = 1500;

class TButtonFixture : public TMainFormFixture<TDecliningPrompts> {
protected:
    void SetUp() override {
        TMainFormFixture::SetUp();
        Form = ShownForm();
        View = Form->FtpComponent();
        TLogger* logger = View->FtpLogger();
        // Taken before OnLog is replaced, so the log panel still gets its lines through the new
        // handler.
        const TLogEvent toPanel = logger->OnLog;
        logger->OnLog = [this, toPanel](QObject* sender, TLogLevel level, const QString& message) {
            Lines << message;
            if (toPanel)
                toPanel(sender, level, message);
        };
        Form->EditServer()->setText(Server.Host() + u':' + QString::number(Server.Port()));
        Form->EditUser()->setText(QStringLiteral("tester"));
        Form->EditPass()->setText(QStringLiteral("secret"));
    }
    // Runs the command; once reached() holds during one of its event passes, Escape goes to
    // the window. Returns the milliseconds from Escape to the command's end (-1: never given).
    qint64 RunWithEscape(const std::function<void()>& command, const std::function<bool()>& reached) {
        // Tells a command that ended by itself from one that got the key, which decides the return
        // value.
        bool given = false;
        QElapsedTimer sinceEscape;
        QTimer poll;
        // An interval of 0 fires on each pass of the event loop. This works because the command
        // handles events inside its own call; one that blocked without doing so would never let
        // the timer run, and the result would be -1.
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (given || !reached())
                return;
            // Set before the key is sent, so a timer pass during its delivery cannot send a second
            // Escape.
            given = true;
            sinceEscape.start();
            QTest::keyClick(Form->windowHandle(), Qt::Key_Escape);
        });
        poll.start();
        command();
        poll.stop();
        return given ? sinceEscape.elapsed() : -1;
    }
    QString Log() const { return Lines.join(u'\n'); }
    QStringList Captions() const {
        QStringList captions;
        TFtpListView* list = View->ListView();
        for (int i = 0; i < list->ItemCount(); ++i)
            captions << list->ItemCaption(i);
        return captions;
    }

    // Declared before Form and so destroyed after it: the form's connection does not lose its
    // server first.
    TScriptedFtpServer Server;
    std::unique_ptr<TMainForm> Form;
    TMwFernview* View = nullptr;
    // Log lines since the fixture began or since the last clear(); tests clear it to look at one
    // press alone.
    QStringList Lines;
};

// A refused login or a refused connection: not connected, the command not pressed, and the
// next press connects again instead of disconnecting first.
TEST_F(TButtonFixture, AFailedConnectLeavesTheCommandUnpressed) {
    Server.On(QStringLiteral("PASS"), TScriptedAction::Answer("530 Login incorrect.\r\n"));
    Form->ActionConnect()->trigger();
    EXPECT_FALSE(View->FtpConnected());
    EXPECT_FALSE(Form->ActionConnect()->isChecked()) << Log().toStdString();
    // Drops the first attempt's lines, so that the next checks speak of the second press alone.
    Lines.clear();
    Form->ActionConnect()->trigger();
    EXPECT_TRUE(Log().contains(QStringLiteral("Connecting to "))) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("Disconnecting"))) << Log().toStdString();
    EXPECT_FALSE(Form->ActionConnect()->isChecked());

    Server.ClearRules(); // the password is taken now
    Form->ActionConnect()->trigger();
    EXPECT_TRUE(View->FtpConnected()) << Log().toStdString();
    EXPECT_TRUE(Form->ActionConnect()->isChecked());
}

TEST_F(TButtonFixture, ARefusedConnectionLeavesTheCommandUnpressed) {
    // Relies on nothing listening on port 1 of the local machine, so the connection itself fails
    // before any login.
    Form->EditServer()->setText(QStringLiteral("127.0.0.1:1"));
    Form->ActionConnect()->trigger();
    EXPECT_FALSE(View->FtpConnected());
    EXPECT_FALSE(Form->ActionConnect()->isChecked());
    Lines.clear();
    Form->ActionConnect()->trigger();
    EXPECT_FALSE(Log().contains(QStringLiteral("Disconnecting"))) << Log().toStdString();
}

// The values index the names in StepName, so both must keep the same order.
enum TConnectStep { csGreeting, csLogin, csTls, csUtf8Option, csInitialFolder };

class StopWhileConnecting : public TButtonFixture, public ::testing::WithParamInterface<TConnectStep> {};

TEST_P(StopWhileConnecting, EndsAtOnceUnpressedAndTheNextPressConnects) {
    TScriptedAction late;
    late.DelayMs = SlowReplyMs;
    std::function<bool()> reached;
    QElapsedTimer sinceStart;
    switch (GetParam()) {
    case csGreeting:
        late.Reply = "220 Late greeting.\r\n";
        Server.SetGreeting(late);
        // The greeting comes before any client command, so there is nothing to look for in
        // Commands(). Elapsed time stands in: 300 ms is enough to be waiting and far less than the
        // delay.
        reached = [&sinceStart] { return sinceStart.elapsed() > 300; };
        break;
    case csLogin:
        Server.On(QStringLiteral("PASS"), late);
        // The server's record shows the password masked, so this is the text to look for.
        reached = [this] { return Server.Commands().contains(QStringLiteral("PASS ****")); };
        break;
    case csTls:
        late.Reply = "534 Not now.\r\n";
        Server.On(QStringLiteral("AUTH"), late);
        Form->ChooseProtocol(fpFtpTls);
        reached = [this] { return Server.Commands().contains(QStringLiteral("AUTH TLS")); };
        break;
    case csUtf8Option:
        Server.On(QStringLiteral("OPTS"), late);
        // Looks for the verb with any argument, as the option's text does not matter here.
        reached = [this] { return !Server.Commands().filter(QStringLiteral("OPTS ")).isEmpty(); };
        break;
    case csInitialFolder:
        Server.On(QStringLiteral("CWD"), late);
        Form->EditDir()->setText(QStringLiteral("pub"));
        reached = [this] { return Server.Commands().contains(QStringLiteral("CWD pub")); };
        break;
    }
    // Started after the switch but before the command: the greeting's lambda holds this timer by
    // reference and reads it on each poll.
    sinceStart.start();
    const qint64 escapeToEnd = RunWithEscape([this] { Form->ActionConnect()->trigger(); }, reached);
    // With -1 the step was never reached, and the checks below would say nothing about stopping.
    ASSERT_GE(escapeToEnd, 0) << Log().toStdString();
    EXPECT_LT(escapeToEnd, StopBoundMs) << Log().toStdString();
    EXPECT_FALSE(View->FtpConnected());
    EXPECT_FALSE(View->CommandRunning());
    EXPECT_FALSE(Form->ActionConnect()->isChecked());
    EXPECT_EQ(Lines.count(QStringLiteral("Stopped by the user")), 1) << Log().toStdString();
    EXPECT_TRUE(Prompts->Asked.isEmpty()) << Prompts->Asked.join(u'\n').toStdString(); // no error box
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();

    // Without this the delayed reply would hold up the next connect as well. The greeting and the
    // protocol are set through calls of their own and are put back separately.
    Server.ClearRules();
    Server.SetGreeting(TScriptedAction::Answer("220 Ready.\r\n"));
    Form->ChooseProtocol(fpFtp);
    Form->ActionConnect()->trigger();
    EXPECT_TRUE(View->FtpConnected()) << Log().toStdString();
    EXPECT_TRUE(Form->ActionConnect()->isChecked());
}

std::string StepName(const ::testing::TestParamInfo<TConnectStep>& info) {
    static const char* const names[] = {"Greeting", "Login", "Tls", "Utf8Option", "InitialFolder"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Steps, StopWhileConnecting,
                         ::testing::Values(csGreeting, csLogin, csTls, csUtf8Option, csInitialFolder),
                         StepName);

// Stop during a refresh: the listing shown before stays, ".." first; a stop during a change of
// folder shows the new folder, never the old one's entries.
TEST_F(TButtonFixture, AStoppedRefreshKeepsTheListing) {
    Server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/pub\" is the current directory.\r\n"));
    Server.On(QStringLiteral("LIST"), TScriptedAction::Transfer("-rw-r--r-- 1 u g 5 Jan 01 2024 a.txt\r\n"
                                                                 "drwxr-xr-x 2 u g 0 Jan 01 2024 sub\r\n"));
    Form->ActionConnect()->trigger();
    ASSERT_TRUE(View->FtpConnected()) << Log().toStdString();
    // The server sends the file before the folder and no parent entry, so the view has added ".."
    // and put "sub" ahead of "a.txt".
    const QStringList shown = {"..", "sub", "a.txt"};
    ASSERT_EQ(Captions(), shown);

    // A different file name, so entries of the late listing would show up in Captions().
    TScriptedAction late = TScriptedAction::Transfer("-rw-r--r-- 1 u g 5 Jan 01 2024 other.txt\r\n");
    late.DelayMs = SlowReplyMs;
    Server.ClearRules();
    // ClearRules() dropped this answer too; it is needed again for the refresh.
    Server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/pub\" is the current directory.\r\n"));
    Server.On(QStringLiteral("LIST"), late);
    // Otherwise the LIST sent while connecting would satisfy the condition at the first poll, and
    // Escape would come before the refresh had asked for its listing.
    Server.ClearCommands();
    QWidget* list = View->ListView()->DetailsView();
    list->setFocus();
    const qint64 escapeToEnd = RunWithEscape([this] { View->RefreshListing(); },
                                             [this] { return Server.Commands().contains(QStringLiteral("LIST")); });
    ASSERT_GE(escapeToEnd, 0);
    EXPECT_LT(escapeToEnd, StopBoundMs);
    EXPECT_EQ(Captions(), shown) << Log().toStdString();
    EXPECT_EQ(View->ListedDir(), QStringLiteral("/pub"));
    EXPECT_EQ(QApplication::focusWidget(), list); // the focus stays where it was
    EXPECT_EQ(Lines.count(QStringLiteral("Stopped by the user")), 1);
    // Stop ends the refresh alone; the session stays open.
    EXPECT_TRUE(View->FtpConnected());
}

} // namespace
