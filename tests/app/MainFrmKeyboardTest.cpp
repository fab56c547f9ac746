// The main window driven by the keyboard alone, with every key handed to the window's QWindow
// as a window system delivers it: each row of the table says where the focus is, which key is
// pressed and what must follow (the folder listed, the connection, where the focus is after).
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

#include "tests/component/support/FernviewIdle.h"
#include "app/MainFrm.h"
#include "component/Fernview.h"
#include "component/FernviewCommandRules.h"
#include "tests/app/support/MainFormFixture.h"
#include "tests/app/support/RecordingPrompts.h"
#include "tests/support/FtpTestServer.h"
#include "view/FtpGuiParts.h"
#include "view/FtpListView.h"

namespace {

// Presses keys in the shown main form while it talks to a local FTP server that holds a small
// folder tree, and checks the folder listed, the number of listings run and the focus. The fixture
// builds the tree before the form is shown and copies log lines into Lines. A table row is played
// in a fixed order: connect if asked, walk to the starting folder, select, set the focus, clear
// Lines, press. Press returns when the component is idle again, so the checks see the finished
// result. Two further tests use the same fixture for the drop-down and the menu shortcuts.
enum TFocus { fcList, fcPassword, fcServer, fcDirectoryBar };

class TKeyboardFixture : public TMainFormFixture<TDecliningPrompts> {
protected:
    void SetUp() override {
        TMainFormFixture::SetUp();
        // mkpath makes "docs" on the way to "docs/inner". It must come before the files are
        // written, because QFile does not create missing folders.
        ASSERT_TRUE(QDir(Server.Root()).mkpath(QStringLiteral("docs/inner")));
        ASSERT_TRUE(QDir(Server.Root()).mkpath(QStringLiteral("pub")));
        WriteServerFile(QStringLiteral("alpha.txt"));
        WriteServerFile(QStringLiteral("docs/readme.txt"));
        Form = ShownForm();
        View = Form->FtpComponent();
        TLogger* logger = View->FtpLogger();
        // The panel's handler is kept and called from the new one, so recording the lines does not
        // take them from the panel.
        const TLogEvent toPanel = logger->OnLog;
        logger->OnLog = [this, toPanel](QObject* sender, TLogLevel level, const QString& message) {
            Lines << message;
            if (toPanel)
                toPanel(sender, level, message);
        };
        Form->EditServer()->setText(Server.Host() + u':' + QString::number(Server.Port()));
        Form->EditUser()->setText(Server.Username());
        Form->EditPass()->setText(Server.Password());
    }
    // A failed ASSERT leaves this helper alone; the failure is recorded, but SetUp goes on.
    void WriteServerFile(const QString& name) {
        QFile file(Server.Root() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text\n");
    }
    // ASSERT_TRUE returns from this helper and not from the test, so callers follow it with
    // ASSERT_FALSE(HasFailure()).
    void Connect() {
        Form->ActionConnect()->trigger();
        ASSERT_TRUE(View->FtpConnected()) << Lines.join(u'\n').toStdString();
    }
    // Sets both the selection and the view's current index, as keys in an item view start from the
    // current index. A caption that is not listed leaves the selection empty.
    void Select(const QString& caption) {
        TFtpListView* list = View->ListView();
        list->ClearSelection();
        for (int i = 0; i < list->ItemCount(); ++i)
            if (list->ItemCaption(i) == caption) {
                list->SetItemSelected(i, true);
                list->DetailsView()->setCurrentIndex(list->Model()->index(i, 0));
            }
    }
    QWidget* FocusTarget(TFocus focus) const {
        switch (focus) {
        case fcList:
            return View->ListView()->DetailsView();
        case fcPassword:
            return Form->EditPass();
        case fcServer:
            return Form->EditServer();
        case fcDirectoryBar:
            return View->DirectoryPanel()->DirectoryBox();
        }
        // Reached only by a value outside the enum; the switch handles its four names.
        return nullptr;
    }
    // The key goes to the window and not to a widget, so Qt's own focus and shortcut handling
    // decides who gets it.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Form->windowHandle(), key, modifiers);
        WaitUntilIdle(*View); // a command the key started has ended
    }
    // Compares beginnings, so lines that go on with details, such as a folder's name, count too.
    int CountOf(const QString& beginning) const {
        int count = 0;
        for (const QString& line : Lines)
            count += line.startsWith(beginning) ? 1 : 0;
        return count;
    }

    // Declared before Form, so the form is destroyed while its server still exists.
    TFtpTestServer Server;
    std::unique_ptr<TMainForm> Form;
    TMwFernview* View = nullptr;
    QStringList Lines;
};

// One row of the table. Visits, BacksFirst and Selected apply when ConnectFirst is set; without it
// they are skipped and the key itself has to bring about the connection.
struct TKeyCase {
    const char* Id;
    bool ConnectFirst;
    // Names may be relative to the folder reached so far or absolute, as in "pub" followed by
    // "/docs".
    QStringList Visits; // folders changed to before the key, in order
    int BacksFirst;     // Back steps taken after the visits
    // An empty string means no selection. It must not be null, as its first character is read.
    const char* Selected;
    TFocus Focus;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    const char* ListedAfter; // the folder the list shows afterwards
    int CommandsRun;         // listings the key caused (0: the key did nothing)
};

// GoogleTest finds this overload through the parameter's namespace and prints the row's Id in its
// messages instead of the raw bytes of the struct.
void PrintTo(const TKeyCase& c, std::ostream* out) {
    *out << c.Id;
}

class KeyTable : public TKeyboardFixture, public ::testing::WithParamInterface<TKeyCase> {};

TEST_P(KeyTable, EachKeyDoesWhatItSays) {
    const TKeyCase c = GetParam();
    if (c.ConnectFirst) {
        Connect();
        // Ends the test when Connect() failed, before folders are changed without a connection.
        ASSERT_FALSE(HasFailure());
        for (const QString& folder : c.Visits)
            View->ChangeDir(folder);
        for (int step = 0; step < c.BacksFirst; ++step)
            View->HistoryBack();
        if (*c.Selected)
            Select(QString::fromUtf8(c.Selected));
    }
    QWidget* focus = FocusTarget(c.Focus);
    focus->setFocus();
    // Proves that the focus has arrived; otherwise the key would go to another widget and the row
    // would test something else.
    ASSERT_EQ(QApplication::focusWidget(), focus);
    // The connect and the visits have logged listings of their own; after this, CountOf counts
    // what the key caused.
    Lines.clear();

    Press(c.Key, c.Modifiers);
    // Gives a second command, started late by the same key, time to show up in the count.
    QTest::qWait(20);

    const QString log = Lines.join(u'\n');
    EXPECT_TRUE(View->FtpConnected()) << log.toStdString();
    EXPECT_TRUE(Form->ActionConnect()->isChecked());
    EXPECT_EQ(View->ListedDir(), QString::fromUtf8(c.ListedAfter)) << log.toStdString();
    EXPECT_EQ(CountOf(QStringLiteral("Transfer completed")), c.CommandsRun) << log.toStdString();
    // The focus stays where the key was typed, also after the command has run.
    QWidget* after = QApplication::focusWidget();
    // On failure names the widget that has the focus by class and object name, or "none" when no
    // widget has it.
    EXPECT_EQ(after, focus) << (after ? after->metaObject()->className() + std::string(" ") +
                                            after->objectName().toStdString()
                                      : std::string("none"));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_TRUE(Prompts->Asked.isEmpty()) << Prompts->Asked.join(u'\n').toStdString();
}

const Qt::KeyboardModifiers None = Qt::NoModifier;

// The Back rows in numbers: visiting "docs" and "inner" leads from "/" through "/docs" to
// "/docs/inner". Alt+Left then lists "/docs". With BacksFirst 1 the row already starts in "/docs",
// so Alt+Left lists "/" and Alt+Right lists "/docs/inner". Where a key has nowhere to go, the
// expected count is 0 and the folder stays.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        TKeyCase{"EnterOpensTheSelectedFolder", true, {}, 0, "docs", fcList, Qt::Key_Return, None, "/docs", 1},
        TKeyCase{"KeypadEnterOpensTheSelectedFolder", true, {}, 0, "docs", fcList, Qt::Key_Enter,
                 Qt::KeypadModifier, "/docs", 1},
        TKeyCase{"EnterOnDotDotGoesUp", true, {"docs"}, 0, "..", fcList, Qt::Key_Return, None, "/", 1},
        TKeyCase{"BackspaceGoesToTheParent", true, {"docs/inner"}, 0, "", fcList, Qt::Key_Backspace, None,
                 "/docs", 1},
        TKeyCase{"AltUpGoesToTheParent", true, {"docs/inner"}, 0, "", fcList, Qt::Key_Up, Qt::AltModifier,
                 "/docs", 1},
        TKeyCase{"BackspaceAtTheRootDoesNothing", true, {}, 0, "", fcList, Qt::Key_Backspace, None, "/", 0},
        TKeyCase{"AltLeftGoesBack", true, {"docs", "inner"}, 0, "", fcList, Qt::Key_Left, Qt::AltModifier,
                 "/docs", 1},
        TKeyCase{"AltLeftTwiceBackFromThere", true, {"docs", "inner"}, 1, "", fcList, Qt::Key_Left,
                 Qt::AltModifier, "/", 1},
        TKeyCase{"AltRightGoesForward", true, {"docs", "inner"}, 1, "", fcList, Qt::Key_Right, Qt::AltModifier,
                 "/docs/inner", 1},
        TKeyCase{"AltRightWithNothingAheadDoesNothing", true, {"docs"}, 0, "", fcList, Qt::Key_Right,
                 Qt::AltModifier, "/docs", 0},
        TKeyCase{"F5RefreshesInPlace", true, {"docs"}, 0, "readme.txt", fcList, Qt::Key_F5, None, "/docs", 1},
        TKeyCase{"EnterInThePasswordBoxConnects", false, {}, 0, "", fcPassword, Qt::Key_Return, None, "/", 1},
        TKeyCase{"EnterInTheServerBoxConnects", false, {}, 0, "", fcServer, Qt::Key_Return, None, "/", 1},
        TKeyCase{"EnterInTheDirectoryBarOpensTheTypedFolder", true, {"pub", "/docs"}, 0, "", fcDirectoryBar,
                 Qt::Key_Return, None, "/docs", 1},
        TKeyCase{"UpInTheDirectoryBarGoesToTheParent", true, {"docs"}, 0, "", fcDirectoryBar, Qt::Key_Up, None,
                 "/", 1}),
    [](const ::testing::TestParamInfo<TKeyCase>& info) { return std::string(info.param.Id); });

// A folder picked from the directory bar's drop-down is opened at once, once; the focus stays
// in the bar.
TEST_F(TKeyboardFixture, PickingFromTheDirectoryBarOpensThatFolder) {
    Connect();
    ASSERT_FALSE(HasFailure());
    View->ChangeDir(QStringLiteral("docs"));
    View->ChangeDir(QStringLiteral("/pub"));
    QComboBox* box = View->DirectoryPanel()->DirectoryBox();
    // The click below picks row 1 for "/docs", so the order of the history has to be settled
    // first.
    ASSERT_EQ(View->FtpHistory(), (QStringList{"/", "/docs", "/pub"}));
    box->setFocus();
    Lines.clear();
    box->showPopup();
    QAbstractItemView* list = box->view();
    // The row's position is read after the popup is on screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    const QPoint entry = list->visualRect(box->model()->index(1, 0)).center(); // "/docs"
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry);
    // The release of an Enter pressed elsewhere (in the drop-down, in a dialog) is no command.
    QTest::keyRelease(Form->windowHandle(), Qt::Key_Return);
    QTest::qWait(20);
    WaitUntilIdle(*View);
    EXPECT_EQ(View->ListedDir(), QStringLiteral("/docs")) << Lines.join(u'\n').toStdString();
    // One listing and one change of folder: the click and the stray key release together must not
    // open the folder twice.
    EXPECT_EQ(CountOf(QStringLiteral("Transfer completed")), 1) << Lines.join(u'\n').toStdString();
    EXPECT_EQ(CountOf(QStringLiteral("Setting working directory")), 1) << Lines.join(u'\n').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), box);
}

// The popup shows the keys beside the commands they run.
TEST_F(TKeyboardFixture, MenusShowTheirShortcuts) {
    const auto keyOf = [this](int command) { return View->CommandAction(command)->shortcut(); };
    EXPECT_EQ(keyOf(fcOpen), QKeySequence(Qt::Key_Return));
    EXPECT_EQ(keyOf(fcDelete), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(keyOf(fcRename), QKeySequence(Qt::Key_F2));
    EXPECT_EQ(keyOf(fcRefresh), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(keyOf(fcBack), QKeySequence(Qt::Key_Backspace));
    EXPECT_EQ(View->StopAction()->shortcut(), QKeySequence(Qt::Key_Escape));
    // Compared with the platform's standard key and not with fixed letters, since these bindings
    // differ between systems.
    EXPECT_EQ(Form->FileExit1()->shortcut(), QKeySequence(QKeySequence::Quit));
    EXPECT_EQ(Form->ActionLoad()->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(Form->ActionSave()->shortcut(), QKeySequence(QKeySequence::Save));

    // Shown, not doubled: F5 once in the list runs one refresh.
    Connect();
    // HasFailure() also counts the EXPECT checks above, so a wrong shortcut ends the test here.
    ASSERT_FALSE(HasFailure());
    View->ListView()->DetailsView()->setFocus();
    Lines.clear();
    Press(Qt::Key_F5);
    EXPECT_EQ(CountOf(QStringLiteral("Transfer completed")), 1) << Lines.join(u'\n').toStdString();
}

} // namespace
