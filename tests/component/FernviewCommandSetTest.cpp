// The command set of TMwFernview: the enabling rules as a table, the actions and the popup
// menu as Loaded builds them, the "Transfer type" menu and the requirement on ActionImages.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPixmap>

#include "component/FernviewCommandRules.h"
#include "engine/FtpExtraFileData.h"
#include "tests/component/support/FernviewTestKit.h"
#include "view/FtpListView.h"

namespace {

// What is selected: "unset" (flags never computed), "none", "file", "folder", "parent",
// "file+folder".
TFtpSelectionState SelectionOf(const std::string& what) {
    // A default-constructed state stands for flags that were never computed. It differs from the
    // state Of() gives for an empty selection: the table expects "NFB" for "unset" but "DXNFB" for
    // "none", so Download and Delete tell the two apart.
    if (what == "unset")
        return {};
    TExtraFileData file;
    file.Name = QStringLiteral("a.txt");
    TExtraFileData folder;
    folder.Name = QStringLiteral("docs");
    folder.IsDirectory = true;
    TExtraFileData parent;
    parent.Name = QStringLiteral("..");
    parent.IsDirectory = true;
    // Holds the addresses of the three locals above, which therefore have to outlive the call to
    // Of(). A word that matches none of the tests below leaves the vector empty, so a misspelt
    // Selection in the table would be tested as "none" without any failure pointing to it.
    std::vector<const TExtraFileData*> selected;
    if (what == "file" || what == "file+folder")
        selected.push_back(&file);
    if (what == "folder" || what == "file+folder")
        selected.push_back(&folder);
    if (what == "parent")
        selected.push_back(&parent);
    return TFtpSelectionState::Of(selected);
}

// With every privilege used by the table granted, a command missing from a row's result is held
// back by the connection, the selection or the root folder, not by a missing right.
const TFtpPrivileges AllPrivileges{cpAllowDelete, cpAllowDownload, cpAllowNewFolder,
                                   cpAllowUpload, cpAllowRename,   cpSwitchTransferType};

// One row of the table, filled by position. Connected and Busy are neighbouring bools, so swapping
// them in a row still compiles and tests another state.
struct TRuleCase {
    // Becomes the last part of the test's name, so it has to be unique within the table and
    // consist of letters, digits and underscores only.
    const char* Id;
    bool Connected;
    bool Busy;
    TFtpPrivileges Privileges;
    const char* Selection;
    bool AtRoot;
    // Letters of the enabled commands: O open, D download, X delete, R rename, N new folder,
    // F refresh, B back.
    const char* Enabled;
    // Compared with the caption's source text, and checked in each row, even where Open itself is
    // disabled.
    const char* OpenCaption;
};

class CommandRules : public ::testing::TestWithParam<TRuleCase> {};

} // namespace

// Builds the state from the row, asks CommandEnabled about each command in turn and joins the
// letters of those allowed. The whole string is compared, so a command enabled by mistake fails
// the row just as a missing one does.
TEST_P(CommandRules, EnableExactlyTheExpectedCommands) {
    const TRuleCase& rule = GetParam();
    TCommandState state;
    state.Connected = rule.Connected;
    state.Busy = rule.Busy;
    state.Privileges = rule.Privileges;
    state.Selection = SelectionOf(rule.Selection);
    state.AtRoot = rule.AtRoot;
    // Indexed by the command's number, so the letters have to stand in the order of
    // TFernviewCommand, and Enabled in the table has to keep that order too. The extra element is
    // for the terminating null; with fewer commands than letters the array would no longer
    // compile.
    static const char letters[FernviewCommandCount + 1] = "ODXRNFB";
    std::string enabled;
    for (int command = 0; command < FernviewCommandCount; ++command)
        if (CommandEnabled(TFernviewCommand(command), state))
            enabled += letters[command];
    EXPECT_EQ(enabled, rule.Enabled);
    EXPECT_STREQ(OpenCaption(state).Source(), rule.OpenCaption);
}

// Neighbouring rows differ in few inputs, so that each shows one rule. One file with all
// privileges gives "OXRNFB"; with delete and rename alone it gives "XRFB": N goes with its own
// privilege, and O goes because opening a file needs the download privilege. A folder still opens
// with no privileges at all ("OFB"). Two items lose O and R, the parent entry loses O, D, X and R,
// and the root folder loses B.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandRules,
    ::testing::Values(
        TRuleCase{"NotConnected", false, false, AllPrivileges, "folder", false, "", "Open"},
        TRuleCase{"Busy", true, true, AllPrivileges, "folder", false, "", "Open"},
        TRuleCase{"FlagsNeverComputed", true, false, AllPrivileges, "unset", false, "NFB", "Get File"},
        TRuleCase{"NothingSelected", true, false, AllPrivileges, "none", false, "DXNFB", "Get File"},
        TRuleCase{"NothingSelectedNoPrivileges", true, false, {}, "none", false, "FB", "Get File"},
        TRuleCase{"OneFile", true, false, AllPrivileges, "file", false, "OXRNFB", "Get File"},
        TRuleCase{"OneFileWithoutDownload",
                  true,
                  false,
                  {cpAllowDelete, cpAllowRename},
                  "file",
                  false,
                  "XRFB",
                  "Get File"},
        TRuleCase{"OneFolderNoPrivileges", true, false, {}, "folder", false, "OFB", "Open"},
        TRuleCase{"OneFolder", true, false, AllPrivileges, "folder", false, "ODXRNFB", "Open"},
        TRuleCase{"ParentEntry", true, false, AllPrivileges, "parent", false, "NFB", "Get File"},
        TRuleCase{"TwoItems", true, false, AllPrivileges, "file+folder", false, "DXNFB", "Get File"},
        TRuleCase{"AtRoot", true, false, AllPrivileges, "none", true, "DXNF", "Get File"},
        TRuleCase{"NewFolderOnly", true, false, {cpAllowNewFolder}, "folder", true, "ONF", "Open"}),
    [](const ::testing::TestParamInfo<TRuleCase>& info) { return std::string(info.param.Id); });

TEST(CommandTable, NamesCaptionsHintsImagesAndHandlers) {
    const auto& commands = FernviewCommands();
    const char* names[] = {"OpenAction",      "DownloadAction", "DeleteAction", "RenameAction",
                           "NewFolderAction", "RefreshAction",  "BackAction"};
    const char* hints[] = {"Open folder / download selected file",
                           "Download the selected folder",
                           "Delete the selected file or folder",
                           "Rename the selected object",
                           "Create a new folder on the FTP server",
                           "Refresh the display",
                           "Back to the parent folder"};
    // The image index equals the command's number, which fixes the order in which a host has to
    // supply its images.
    for (int i = 0; i < FernviewCommandCount; ++i) {
        EXPECT_STREQ(commands[size_t(i)].ActionName, names[i]);
        EXPECT_STREQ(commands[size_t(i)].Hint.Source(), hints[i]);
        EXPECT_EQ(commands[size_t(i)].ImageIndex, i);
    }
    EXPECT_EQ(commands[fcOpen].Run, &TMwFernview::OpenSelected);
    EXPECT_EQ(commands[fcDownload].Run, &TMwFernview::DownloadSelection);
    EXPECT_EQ(commands[fcDelete].Run, &TMwFernview::DeleteSelection);
    EXPECT_EQ(commands[fcRename].Run, &TMwFernview::StartRename);
    EXPECT_EQ(commands[fcNewFolder].Run, &TMwFernview::NewFolder);
    EXPECT_EQ(commands[fcRefresh].Run, &TMwFernview::RefreshListing);
    EXPECT_EQ(commands[fcBack].Run, &TMwFernview::ChangeToParent);
}

namespace {

// The popup's entries as texts: "-" for a separator, "[title]" for a submenu, hidden ones
// in parentheses.
QStringList MenuTexts(const QMenu& menu) {
    // Only the top level is listed; the entries inside a submenu do not appear. The parentheses go
    // on last, so a hidden submenu reads "([title])".
    QStringList texts;
    for (QAction* action : menu.actions()) {
        QString text = action->isSeparator() ? QStringLiteral("-")
                       : action->menu()      ? QStringLiteral("[") + action->text() + QStringLiteral("]")
                                             : action->text();
        texts.append(action->isVisible() ? text : QStringLiteral("(") + text + QStringLiteral(")"));
    }
    return texts;
}

// Each image gets its own shade of red, 0, 30, 60 and so on, so that a single pixel tells which
// image an action received. QColor takes values up to 255, which allows nine images at most.
QList<QIcon> Images(int count) {
    QList<QIcon> images;
    for (int i = 0; i < count; ++i) {
        QPixmap pixmap(16, 16);
        pixmap.fill(QColor(i * 30, 0, 0));
        images.append(QIcon(pixmap));
    }
    return images;
}

} // namespace

TEST(CommandSet, LoadedBuildsThePopupInItsOrderAfterTheHostsItems) {
    // The host's menu is set before Loaded runs, since Loaded appends the component's entries to
    // whatever menu it finds.
    TFernviewProbe probe([](TMwFernview& view) {
        auto* hostMenu = new QMenu(&view);
        hostMenu->addAction(QStringLiteral("Host item"));
        view.SetPopupMenu(hostMenu);
    });
    ASSERT_NE(probe.View->PopupMenu(), nullptr);
    EXPECT_EQ(MenuTexts(*probe.View->PopupMenu()),
              QStringList({"Host item", "(runtime)", "-", "Download", "(&Upload...)", "Delete", "Rename",
                           "New folder", "[View]", "-", "[Order]", "-", "([Transfer type])", "Refresh", "-",
                           "Back"})); // Upload shows with cpAllowUpload only
    // The entry is the command's own QAction and not a copy, so enabling or renaming the action
    // changes the menu as well. Index 3 follows from the host item, Open and the separator before
    // it.
    EXPECT_EQ(probe.View->PopupMenu()->actions().at(3), probe.View->CommandAction(fcDownload));
    EXPECT_EQ(probe.View->ViewStyleItem(), probe.View->ListView()->ViewMenu());
    EXPECT_EQ(probe.View->SortOrderItem(), probe.View->ListView()->OrderMenu());
}

TEST(CommandSet, ActionsStartDisabledWithTheRuntimeCaptionUntilTheFirstUpdate) {
    TFernviewProbe probe;
    TMwFernview& view = *probe.View;
    // Open has only a placeholder here, because its caption depends on the selection and is first
    // set by ActionListUpdate below.
    const QStringList captions = {"(runtime)",  "Download", "Delete", "Rename",
                                  "New folder", "Refresh",  "Back"};
    ASSERT_EQ(view.ActionList()->actions().size(), FernviewCommandCount);
    for (int i = 0; i < FernviewCommandCount; ++i) {
        QAction* action = view.CommandAction(i);
        EXPECT_EQ(view.ActionList()->actions().at(i), action);
        EXPECT_EQ(action->text(), captions[i]);
        EXPECT_EQ(action->objectName(), FernviewCommands()[size_t(i)].ActionName);
        EXPECT_EQ(action->toolTip(), QString::fromUtf8(FernviewCommands()[size_t(i)].Hint.Source()));
        EXPECT_FALSE(action->isEnabled());
        EXPECT_TRUE(action->icon().isNull()); // no ActionImages: no images
        EXPECT_FALSE(action->isCheckable());
    }
    // The list's keys are shown beside their commands (the list's key handlers run them).
    const QList<QKeySequence> keys = {QKeySequence(Qt::Key_Return), QKeySequence(),
                                      QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_F2),
                                      QKeySequence(),               QKeySequence(Qt::Key_F5),
                                      QKeySequence(Qt::Key_Backspace)};
    for (int i = 0; i < FernviewCommandCount; ++i)
        EXPECT_EQ(view.CommandAction(i)->shortcut(), keys[i]) << i;
    EXPECT_EQ(view.ViewStyleItem()->menuAction()->toolTip(), "Change view style");
    EXPECT_EQ(view.SortOrderItem()->menuAction()->toolTip(), "Change order");

    view.ActionListUpdate(); // not connected: nothing is asked, everything stays disabled
    EXPECT_EQ(view.CommandAction(fcOpen)->text(), "Get File");
    for (int i = 0; i < FernviewCommandCount; ++i)
        EXPECT_FALSE(view.CommandAction(i)->isEnabled());
    EXPECT_FALSE(view.ViewStyleItem()->isEnabled());
    EXPECT_FALSE(view.SortOrderItem()->isEnabled());
}

TEST(CommandSet, TransferTypeMenuFollowsThePrivilegeAtLoadedAndLogsItsChoice) {
    TFernviewProbe without;
    EXPECT_FALSE(without.View->TransferTypeItem()->menuAction()->isVisible());
    // Visibility is decided once, in Loaded; a later change of the privileges does not bring the
    // menu back.
    without.View->SetFtpClientPrivileges({cpSwitchTransferType}); // granted later: stays hidden
    EXPECT_FALSE(without.View->TransferTypeItem()->menuAction()->isVisible());

    TFernviewProbe with([](TMwFernview& view) { view.SetFtpClientPrivileges({cpSwitchTransferType}); });
    QMenu* types = with.View->TransferTypeItem();
    ASSERT_TRUE(types->menuAction()->isVisible());
    EXPECT_EQ(types->title(), "Transfer type");
    // Has to be an ASSERT, as the two at() calls below need both entries to exist.
    ASSERT_EQ(types->actions().size(), 2);
    QAction* ascii = types->actions().at(0);
    QAction* binary = types->actions().at(1);
    EXPECT_EQ(ascii->text(), "ASCII");
    EXPECT_EQ(binary->text(), "Binary");
    EXPECT_TRUE(ascii->isChecked()); // the client starts in ASCII
    EXPECT_FALSE(binary->isChecked());

    // Drops what was logged during loading, so the exact comparison below sees the line of this
    // one choice. The log is not cleared again before the second choice, hence last() there.
    with.ClearLog();
    binary->trigger();
    EXPECT_EQ(with.View->Ftp()->TransferType(), ftBinary);
    EXPECT_TRUE(binary->isChecked());
    EXPECT_FALSE(ascii->isChecked());
    EXPECT_EQ(with.Lines(), QStringList({"Transfer type set to Binary"}));
    ascii->trigger();
    EXPECT_EQ(with.View->Ftp()->TransferType(), ftASCII);
    EXPECT_TRUE(ascii->isChecked());
    EXPECT_EQ(with.Lines().last(), "Transfer type set to ASCII");

    // A client already switched before Loaded carries its own check mark.
    TFernviewProbe switched([](TMwFernview& view) {
        view.SetFtpClientPrivileges({cpSwitchTransferType});
        view.Ftp()->SetTransferType(ftBinary);
    });
    EXPECT_TRUE(switched.View->TransferTypeItem()->actions().at(1)->isChecked());
}

TEST(CommandSet, SevenImagesGoToTheActionsAndSixStopLoaded) {
    TFernviewProbe seven([](TMwFernview& view) { view.FtpOptionsView()->ActionImages = Images(7); });
    // QIcon has no comparison, so the top left pixels are compared. Images(7) makes the same
    // colours at each call: the action with index 2, Delete, has to show red 60.
    for (int i = 0; i < FernviewCommandCount; ++i)
        EXPECT_EQ(seven.View->CommandAction(i)->icon().pixmap(16, 16).toImage().pixel(0, 0),
                  Images(7)[i].pixmap(16, 16).toImage().pixel(0, 0));

    QWidget host;
    // Built by hand instead of through the probe, so that the exception from Loaded can be caught
    // here. The host widget is the parent and deletes the view.
    auto* view = new TMwFernview(&host);
    view->setObjectName(QStringLiteral("Browser"));
    view->FtpOptionsView()->ActionImages = Images(6);
    try {
        view->Loaded();
        FAIL() << "Loaded accepted six images";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Browser: FtpOptionsView.ActionImages needs at least 7 images.");
    }
    // The menu holds its items; the actions got no images, the list no popup of its own.
    EXPECT_EQ(view->CommandAction(fcBack)->text(), "Back");
    // Together with the check above, this pins the order inside Loaded: the menu items exist
    // before the images are examined, and no icon is handed out when there are too few.
    EXPECT_TRUE(view->CommandAction(fcOpen)->icon().isNull());
    EXPECT_NE(view->PopupMenu(), nullptr);

    QWidget host2;
    auto* unnamed = new TMwFernview(&host2);
    // An empty list that has been set counts as too few images, unlike ActionImages left unset,
    // with which Loaded succeeds. Without an object name the message starts at the colon.
    unnamed->FtpOptionsView()->ActionImages = Images(0);
    EXPECT_THROW(
        {
            try {
                unnamed->Loaded();
            } catch (const std::exception& error) {
                EXPECT_STREQ(error.what(), ": FtpOptionsView.ActionImages needs at least 7 images.");
                // Passes the exception on after its text has been checked; if it ended here,
                // EXPECT_THROW would see nothing thrown and fail.
                throw;
            }
        },
        std::exception);
}
