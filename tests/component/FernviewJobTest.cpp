// The window's own input starts its command's job and returns at once: the job runs on the
// session's thread while the window stays free, and its end (the listing, the events) follows
// once it is over. Stop from the keyboard ends such a job; a published function called
// meanwhile waits for that command and then runs; the component may be destroyed while a job
// runs. Input goes to the top-level window, as a window system delivers it.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "component/FernviewCommandRules.h"
#include "tests/component/support/FernviewIdle.h"
#include "tests/component/support/FernviewTestKit.h"
#include "tests/support/ScriptedFtpServer.h"
#include "view/FtpGuiParts.h"
#include "view/FtpListView.h"

namespace {

constexpr int SlowReplyMs = 1500;

class FernviewJobs : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(Probe.Host.get());
        HostBox = new QLineEdit;
        layout->addWidget(Probe.View);
        layout->addWidget(HostBox);
        Probe.Host->resize(500, 400);
        Probe.Host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Probe.Host.get()));
        Probe.Target(Server);
        Probe.Connect();
        Probe.ClearLog();
        Probe.Events.clear();
        Probe.View->OnStopped = [this](QObject*) { Probe.Events.append(QStringLiteral("stopped")); };
    }

    QWindow* Window() const { return Probe.Host->windowHandle(); }

    // Gives the widget the focus in the active window.
    void Focus(QWidget* widget) {
        Probe.Host->activateWindow();
        widget->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([widget] { return widget->hasFocus(); }));
    }

    // Enter in the directory bar, with the server slow to answer the change of folder.
    void OpenTypedSlowly(const QString& folder) {
        TScriptedAction slow;
        slow.DelayMs = SlowReplyMs;
        Server.On(QStringLiteral("CWD"), slow);
        QLineEdit* edit = Probe.View->DirectoryPanel()->DirectoryBox()->lineEdit();
        edit->setText(folder);
        Focus(edit);
        QTest::keyClick(Window(), Qt::Key_Return);
    }

    TScriptedFtpServer Server;
    TFernviewProbe Probe;
    QLineEdit* HostBox = nullptr;
};

TEST_F(FernviewJobs, WindowInputReturnsWhileItsJobRunsAndTheWindowStaysFree) {
    OpenTypedSlowly(QStringLiteral("/pub"));
    ASSERT_FALSE(HasFailure());
    // The key has returned; the server has not answered yet.
    EXPECT_TRUE(Probe.View->JobRunning());
    EXPECT_TRUE(Probe.View->CommandRunning());
    EXPECT_TRUE(Probe.Events.isEmpty());
    // Keys typed elsewhere in the window arrive meanwhile.
    Focus(HostBox);
    QTest::keyClick(Window(), Qt::Key_A);
    QTest::keyClick(Window(), Qt::Key_B);
    EXPECT_EQ(HostBox->text(), QStringLiteral("ab"));
    EXPECT_TRUE(Probe.View->JobRunning()) << "the keys waited for the server";

    WaitUntilIdle(*Probe.View);
    EXPECT_EQ(Probe.Events, QStringList({"change", "afterchangedir"}));
    EXPECT_FALSE(Probe.View->Busy());
    EXPECT_TRUE(Probe.View->ListView()->isEnabled());
    EXPECT_TRUE(Probe.UncaughtErrors.isEmpty()) << Probe.UncaughtErrors.join(u'\n').toStdString();
}

// The host's call waits for the window's command instead of being refused, and its own events
// follow that command's.
TEST_F(FernviewJobs, APublishedFunctionDuringAWindowCommandWaitsForItAndThenRuns) {
    OpenTypedSlowly(QStringLiteral("/pub"));
    ASSERT_TRUE(Probe.View->JobRunning());
    Probe.View->RefreshListing();
    EXPECT_FALSE(Probe.View->JobRunning());
    EXPECT_EQ(Probe.Events, QStringList({"change", "afterchangedir", "change"}));
    EXPECT_TRUE(Probe.Lines().filter(QStringLiteral("was not started")).isEmpty())
        << Probe.Lines().join(u'\n').toStdString();
    EXPECT_EQ(WireCommands(Server.Commands()).filter(QStringLiteral("CWD")), QStringList({"CWD /pub"}));
}

// F5 starts a listing that the server is slow to begin; Escape, pressed as the user would,
// ends it and the window's command ends as stopped, the session still usable.
TEST_F(FernviewJobs, EscapeStopsAWindowCommand) {
    TScriptedAction late = TScriptedAction::Transfer("-rw-r--r-- 1 u g 5 Jan 01 2024 a.txt\r\n");
    late.DelayMs = SlowReplyMs;
    Server.On(QStringLiteral("LIST"), late, 2);
    Server.On(QStringLiteral("MLSD"), late, 2);
    Focus(Probe.View->ListView()->CurrentView());
    QTest::keyClick(Window(), Qt::Key_F5);
    ASSERT_TRUE(Probe.View->JobRunning());
    ASSERT_TRUE(QTest::qWaitFor([this] { return Probe.View->CanStop(); }, 5000));
    QTest::keyClick(Window(), Qt::Key_Escape);
    WaitUntilIdle(*Probe.View, SlowReplyMs * 4);
    EXPECT_EQ(Probe.Lines().count(QStringLiteral("Stopped by the user")), 1)
        << Probe.Lines().join(u'\n').toStdString();
    EXPECT_EQ(Probe.Events, QStringList({"stopped"}));
    EXPECT_TRUE(Probe.View->FtpConnected());
    Probe.View->RefreshListing();
    EXPECT_EQ(Probe.Events, QStringList({"stopped", "change"}));
}

// Destroyed while its job waits for the server: the job is ended and its thread joined; no
// event reaches the host afterwards.
TEST_F(FernviewJobs, DestroyedWhileAWindowCommandRuns) {
    OpenTypedSlowly(QStringLiteral("/pub"));
    ASSERT_TRUE(Probe.View->JobRunning());
    QPointer<TMwFernview> view = Probe.View;
    delete Probe.View;
    Probe.View = nullptr;
    EXPECT_TRUE(view.isNull());
    QTest::qWait(50); // anything still posted would arrive now
    EXPECT_TRUE(Probe.Events.isEmpty()) << Probe.Events.join(u' ').toStdString();
    EXPECT_TRUE(Probe.UncaughtErrors.isEmpty()) << Probe.UncaughtErrors.join(u'\n').toStdString();
}

// A call that was posted to the component and arrives while it is destroyed (its end answers
// the calls waiting for the GUI thread) starts nothing.
TEST_F(FernviewJobs, ACallArrivingDuringDestructionStartsNothing) {
    OpenTypedSlowly(QStringLiteral("/pub"));
    ASSERT_TRUE(Probe.View->JobRunning());
    TMwFernview* view = Probe.View;
    Server.ClearCommands();
    QMetaObject::invokeMethod(view, [view] { view->RefreshListing(); }, Qt::QueuedConnection);
    delete Probe.View;
    Probe.View = nullptr;
    QTest::qWait(50);
    EXPECT_TRUE(Probe.Events.isEmpty()) << Probe.Events.join(u' ').toStdString();
    EXPECT_TRUE(WireCommands(Server.Commands()).filter(QStringLiteral("MLSD")).isEmpty())
        << Server.Commands().join(u' ').toStdString();
    EXPECT_TRUE(WireCommands(Server.Commands()).filter(QStringLiteral("LIST")).isEmpty());
    EXPECT_TRUE(Probe.UncaughtErrors.isEmpty()) << Probe.UncaughtErrors.join(u'\n').toStdString();
}

// Runs host code while the window's dialog is open, then answers as scripted.
class TPromptsRunningHostCode : public TScriptedPrompts {
public:
    std::function<void()> DuringInput;
    bool InputText(QWidget* parent, const QString& caption, const QString& prompt, QString& value) override {
        if (DuringInput)
            DuringInput();
        return TScriptedPrompts::InputText(parent, caption, prompt, value);
    }
};

// The dialog of the window's New folder command is no input of the window: a host's call made
// meanwhile (from a timer, say) waits for its command as always.
TEST_F(FernviewJobs, AHostCallDuringTheNewFolderDialogWaitsForItsCommand) {
    Probe.View->SetFtpClientPrivileges({cpAllowNewFolder});
    auto prompts = std::make_shared<TPromptsRunningHostCode>();
    QStringList eventsWhenReturned;
    bool jobRunningWhenReturned = true;
    prompts->DuringInput = [&] {
        Probe.View->RefreshListing();
        eventsWhenReturned = Probe.Events;
        jobRunningWhenReturned = Probe.View->JobRunning();
    };
    const TPromptServicePtr previous = SetPrompts(prompts);
    QAction* newFolder = Probe.View->CommandAction(fcNewFolder);
    ASSERT_TRUE(newFolder->isEnabled());
    newFolder->trigger();
    SetPrompts(previous);
    EXPECT_EQ(eventsWhenReturned, QStringList({"change"})) << "the host's refresh returned before its listing";
    EXPECT_FALSE(jobRunningWhenReturned);
    WaitUntilIdle(*Probe.View);
    EXPECT_TRUE(Server.Commands().filter(QStringLiteral("MKD")).isEmpty()); // the dialog was cancelled
}

} // namespace
