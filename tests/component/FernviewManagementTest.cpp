// File management commands of TMwFernview against a real server (delete, rename, new
// folder), the keys and the mouse of the list, and the enabled states of the actions as
// selection, busy state, privileges and the directory change.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "tests/component/support/FernviewIdle.h"
#include "component/FernviewCommandRules.h"
#include "engine/FtpFileCollector.h"
#include "engine/FtpFileDeleter.h"
#include "platform/FileTypes.h"
#include "tests/component/support/FernviewTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "view/FtpListView.h"

namespace {

// Both fixtures start with this full set, so an action found disabled is disabled by the
// selection, the busy state or the connection. Tests about a missing privilege replace the set on
// the view.
const TFtpPrivileges AllPrivileges{cpAllowDelete, cpAllowDownload, cpAllowNewFolder,
                                   cpAllowUpload, cpAllowRename,   cpSwitchTransferType};

// Root: a.txt, docs/ (f1.txt, f2.txt, sub/), target/keep.txt.
class Management : public ::testing::Test {
protected:
    // The files must exist before Connect, because the root folder is listed then and the tests
    // select from that listing. Resetting last drops what connecting recorded, so the tests can
    // compare whole logs, events and command lists for equality.
    void SetUp() override {
        WriteSizedFile(Server.Root() + QStringLiteral("/a.txt"), 5);
        WriteSizedFile(Server.Root() + QStringLiteral("/docs/f1.txt"), 1);
        WriteSizedFile(Server.Root() + QStringLiteral("/docs/f2.txt"), 2);
        QDir().mkpath(Server.Root() + QStringLiteral("/docs/sub"));
        WriteSizedFile(Server.Root() + QStringLiteral("/target/keep.txt"), 3);
        // If the view holds some other kind of deleter, the cast gives null and this step is
        // simply skipped.
        if (auto deleter = std::dynamic_pointer_cast<TFtpFileDeleter>(Probe.View->Deleter()))
            deleter->SetSleep([](std::uint32_t) {}); // no pauses between the steps
        Probe.Target(Server);
        Probe.Connect();
        Reset();
    }

    // Clears what was recorded, not the state: the selection, the connection and the prepared
    // prompt answers stay, so a test may set YesNoAnswer before or after it.
    void Reset() {
        Probe.ClearLog();
        Probe.Events.clear();
        Probe.Prompts->Calls.clear();
        Server.ClearCommands();
    }

    // The index is a position in the current listing, so it must be looked up again after a
    // refresh or a directory change. A caption that is not listed gives -1, which Select passes on
    // unchecked.
    int ItemOf(const QString& caption) {
        TFtpListView* list = Probe.View->ListView();
        for (int i = 0; i < list->ItemCount(); ++i)
            if (list->ItemCaption(i) == caption)
                return i;
        return -1;
    }

    // Clearing first makes the selection exactly the given captions, whatever an earlier step left
    // selected.
    void Select(const QStringList& captions) {
        TFtpListView* list = Probe.View->ListView();
        list->ClearSelection();
        for (const QString& caption : captions)
            list->SetItemSelected(ItemOf(caption), true);
    }

    // Commands that reached the server, without listings and directory queries.
    QStringList Changes() const {
        // Only the first word of each line is compared, so "CWD docs" is dropped while "RNFR
        // a.txt" stays, with its argument and in the order sent. A directory walk therefore leaves
        // no trace here, and the result can be compared with the expected changes alone.
        QStringList result;
        for (const QString& line : WireCommands(Server.Commands()))
            if (!QStringList({"PWD", "MLSD", "LIST", "CWD", "CDUP"}).contains(line.section(u' ', 0, 0)))
                result << line;
        return result;
    }

    bool Enabled(TFernviewCommand command) { return Probe.View->CommandAction(command)->isEnabled(); }

    // Keys go where the user's would: to the focus widget of the shown window.
    void Press(QWidget* target, Qt::Key key) {
        Probe.Host->show();
        Probe.Host->activateWindow();
        target->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([target] { return target->hasFocus(); }));
        QTest::keyClick(QApplication::focusWidget(), key);
        WaitUntilIdle(*Probe.View); // a command the key started has ended
    }

    QWidget* ListWidget() { return Probe.View->ListView()->CurrentView(); }

    // Declared before Probe, so it is destroyed after it: the client side goes away while its
    // server still exists.
    TFtpTestServer Server;
    TFernviewProbe Probe{[](TMwFernview& view) { view.SetFtpClientPrivileges(AllPrivileges); }};
};

} // namespace

// The question, the deletion and the new listing have all finished when DeleteSelection returns,
// so the checks follow without waiting.
TEST_F(Management, DeleteAsksWithTheCollectedCountsAndRemovesTheTree) {
    Select({QStringLiteral("docs")});
    Probe.Prompts->YesNoAnswer = true;
    Probe.View->DeleteSelection();

    // The selected folder counts too: docs and docs/sub make 2 directories, f1.txt and f2.txt make
    // 2 files.
    EXPECT_EQ(Probe.Prompts->Calls, QStringList({"yesno Delete 2 files and 2 directories?"}));
    EXPECT_FALSE(QFileInfo::exists(Server.Root() + QStringLiteral("/docs")));
    EXPECT_EQ(Probe.Captions(), QStringList({"a.txt", "target"}));
    // One event for the whole tree: the folder is listed again once at the end, not after each
    // removed entry.
    EXPECT_EQ(Probe.Events, QStringList({"change"}));
    // Takes the last two log lines and looks at the first of them, so the listing of "/" has to be
    // the last but one entry.
    EXPECT_EQ(Probe.Lines().mid(Probe.Lines().size() - 2).first(), "Transferring data for /");
    EXPECT_FALSE(Probe.View->Busy());
}

TEST_F(Management, DeleteWithNothingSelectedAsksAboutNothingAndSendsNoDelete) {
    Select({QStringLiteral("a.txt")});
    Probe.View->ListView()->ClearSelection(); // a change that leaves nothing selected
    // Keeps the selection changes above out of the records; the empty selection itself stays.
    Reset();
    Probe.Prompts->YesNoAnswer = true;
    Probe.View->DeleteSelection();
    // An empty selection is not refused: the question still comes, with zero counts, and a yes
    // leads to a new listing without any deletion.
    EXPECT_EQ(Probe.Prompts->Calls, QStringList({"yesno Delete 0 files and 0 directories?"}));
    EXPECT_TRUE(Changes().isEmpty());
    EXPECT_EQ(Probe.Events, QStringList({"change"})); // listed again

    // Declined: nothing is deleted and nothing listed.
    Select({QStringLiteral("a.txt")});
    Reset();
    Probe.Prompts->YesNoAnswer = false;
    Probe.View->DeleteSelection();
    EXPECT_TRUE(Changes().isEmpty());
    EXPECT_TRUE(Probe.Events.isEmpty());
}

TEST_F(Management, DeleteRemovesALinkInsideTheFolderButNotItsTarget) {
    // Made directly in the server's folder, so docs holds a link to a folder outside the tree that
    // is about to be deleted.
    ASSERT_TRUE(
        QFile::link(Server.Root() + QStringLiteral("/target"), Server.Root() + QStringLiteral("/docs/link")));
    Probe.View->RefreshListing();
    Select({QStringLiteral("docs")});
    Probe.Prompts->YesNoAnswer = true;
    Probe.View->DeleteSelection();

    EXPECT_FALSE(QFileInfo::exists(Server.Root() + QStringLiteral("/docs")));
    // QFileInfo::exists follows links and would also be false for a link whose target is gone.
    // Asking isSymLink tests the link entry itself.
    EXPECT_FALSE(QFileInfo(Server.Root() + QStringLiteral("/docs/link")).isSymLink());
    // This file would be gone if the walk had followed the link and deleted what it found there.
    EXPECT_TRUE(QFileInfo::exists(Server.Root() + QStringLiteral("/target/keep.txt")));
}

// DeleteSelection is called directly here, past the action, so it has to test the conditions
// itself.
TEST_F(Management, DeleteOnlyUnderTheDeleteCommandsConditions) {
    Probe.Prompts->YesNoAnswer = true;
    // The entry ".." is not listed at the root, so the test needs a subfolder.
    Probe.View->ChangeDir(QStringLiteral("docs"));
    // One ".." in the selection blocks the whole deletion, even for f1.txt, which could be deleted
    // alone.
    Select({QStringLiteral(".."), QStringLiteral("f1.txt")});
    Reset();
    Probe.View->DeleteSelection();
    EXPECT_TRUE(Probe.Prompts->Calls.isEmpty());

    // The selection is now valid, so the missing cpAllowDelete is the only thing left to stop the
    // key. There is no Reset in between, so the checks below cover both attempts.
    Probe.View->SetFtpClientPrivileges({cpAllowDownload});
    Select({QStringLiteral("f1.txt")});
    Press(ListWidget(), Qt::Key_Delete);
    EXPECT_TRUE(Probe.Prompts->Calls.isEmpty());
    EXPECT_TRUE(Changes().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Server.Root() + QStringLiteral("/docs/f1.txt")));
}

TEST_F(Management, RenameUpdatesCaptionIconAndTypeText) {
    const int item = ItemOf(QStringLiteral("a.txt"));
    Select({QStringLiteral("a.txt")});
    QString text = QStringLiteral("b.doc");
    // Calls the handler of a finished edit directly, with the new name as typed; the test with F2
    // goes through a real editor.
    Probe.View->ListViewEdited(item, text);

    EXPECT_EQ(Changes(), QStringList({"RNFR a.txt", "RNTO b.doc"}));
    EXPECT_TRUE(QFileInfo::exists(Server.Root() + QStringLiteral("/b.doc")));
    TFtpListView* list = Probe.View->ListView();
    EXPECT_EQ(list->ItemCaption(item), "b.doc"); // same place: not sorted again
    // The caption and the item's own record hold the name separately, so both are checked.
    EXPECT_EQ(list->ItemData(item)->Name, "b.doc");
    EXPECT_EQ(list->ItemData(item)->ImageIndex,
              TFileTypes::Instance().IconIndex(QStringLiteral("b.doc"), false));
    EXPECT_EQ(list->SubItemText(item, 2), TFtpListView::GetFileTypeText(QStringLiteral("b.doc"), false));
    // Without this the check above could pass on a type text that was never updated, if both
    // extensions happened to share one.
    EXPECT_NE(list->SubItemText(item, 2), TFtpListView::GetFileTypeText(QStringLiteral("a.txt"), false));

    // A folder keeps the folder icon and type text.
    const int folder = ItemOf(QStringLiteral("docs"));
    Select({QStringLiteral("docs")});
    // The folder gets a name with a file extension on purpose: icon and type text derived from the
    // name alone would turn it into a text file.
    text = QStringLiteral("papers.txt");
    Probe.View->ListViewEdited(folder, text);
    EXPECT_EQ(list->ItemCaption(folder), "papers.txt");
    EXPECT_EQ(list->ItemData(folder)->ImageIndex, TFileTypes::FolderIconIndex);
    EXPECT_EQ(list->SubItemText(folder, 2), TFtpListView::GetFileTypeText(QStringLiteral("docs"), true));

    // The unchanged name sends nothing.
    Server.ClearCommands();
    // This is the folder's current name after the rename above, so there is nothing to change and
    // no RNFR goes out.
    text = QStringLiteral("papers.txt");
    Probe.View->ListViewEdited(folder, text);
    EXPECT_TRUE(Changes().isEmpty());
}

TEST_F(Management, ARefusedRenameReportsTheServersCodeAndKeepsTheOldName) {
    // Removed behind the client's back: the list still shows a.txt, so the rename starts and the
    // server refuses it.
    QFile::remove(Server.Root() + QStringLiteral("/a.txt")); // gone after the listing
    const int item = ItemOf(QStringLiteral("a.txt"));
    Select({QStringLiteral("a.txt")});
    QString text = QStringLiteral("b.txt");
    Probe.View->ListViewEdited(item, text);

    // The refused RNFR ends the rename; RNTO is not sent after it.
    EXPECT_EQ(Changes(), QStringList({"RNFR a.txt"}));
    EXPECT_EQ(Probe.LinesAt(logError), QStringList({"Could not rename \"a.txt\" (Error 550)"}));
    EXPECT_EQ(Probe.View->ListView()->ItemCaption(item), "a.txt");
    EXPECT_EQ(Probe.View->ListView()->ItemData(item)->Name, "a.txt");
}

// ".." stands for the parent folder: no editor opens on it, neither by the click on the
// selected item that edits other names nor otherwise, and an edit that names it renames
// nothing.
TEST_F(Management, TheParentEntryIsNeverEdited) {
    Probe.View->ChangeDir(QStringLiteral("docs"));
    Probe.Host->show();
    // The clicks below are aimed at item positions, so the window has to be on screen with its
    // layout done.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Probe.Host.get()));
    auto* view = qobject_cast<QAbstractItemView*>(ListWidget());
    ASSERT_NE(view, nullptr);
    // Each pause outlasts the double-click interval. The first keeps the two clicks from counting
    // as a double click, which would open the item; the second gives the view time to start the
    // editor, which it delays by that interval in case another click follows.
    const auto clickTwice = [view](int item) {
        const QPoint at = view->visualRect(view->model()->index(item, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(QApplication::doubleClickInterval() + 100);
    };
    // A closed editor may linger as a hidden child until the event loop deletes it, so only
    // visible ones count.
    const auto editing = [view] {
        for (const QLineEdit* editor : view->findChildren<QLineEdit*>())
            if (editor->isVisible())
                return true;
        return false;
    };
    // The same two clicks on a file open its editor.
    clickTwice(ItemOf(QStringLiteral("f1.txt")));
    // Proves that the click sequence can open an editor; without this, the negative result for
    // ".." would mean little.
    EXPECT_TRUE(editing());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&editing] { return !editing(); }));

    const int parent = ItemOf(QStringLiteral(".."));
    clickTwice(parent);
    EXPECT_FALSE(editing());
    // Asks for the editor from code, without the mouse, and is refused as well.
    EXPECT_FALSE(Probe.View->ListView()->EditItem(parent));
    EXPECT_FALSE(editing());

    Reset();
    QString text = QStringLiteral("renamed");
    // Two ways past the editor: a finished edit reported for "..", and a rename by name. Neither
    // may send RNFR.
    Probe.View->ListViewEdited(parent, text);
    Probe.View->RenameItem(QStringLiteral(".."), QStringLiteral("renamed"));
    EXPECT_TRUE(Changes().isEmpty()) << Changes().join(u'|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(Server.Root() + QStringLiteral("/docs")));
}

TEST_F(Management, F2EditsTheNameInPlaceAndEnterRenames) {
    Select({QStringLiteral("a.txt")});
    Press(ListWidget(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("renamed.txt"));
    QPointer<QLineEdit> watch(editor);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The editor commits from the event loop, as it does for the user.
    ASSERT_TRUE(QTest::qWaitFor([&watch] { return !watch || !watch->isVisible(); }));
    WaitUntilIdle(*Probe.View);
    EXPECT_EQ(Changes(), QStringList({"RNFR a.txt", "RNTO renamed.txt"}));
    EXPECT_TRUE(QFileInfo::exists(Server.Root() + QStringLiteral("/renamed.txt")));

    // F2 on ".." starts no editing.
    Probe.View->ChangeDir(QStringLiteral("docs"));
    Select({QStringLiteral("..")});
    Press(ListWidget(), Qt::Key_F2);
    EXPECT_EQ(QApplication::focusWidget(), ListWidget());
}

// F2, the new name and Enter reach the window as a window system delivers them. Many servers
// replace an existing target on RNTO, so a name the listed folder holds (or, for a path into
// another folder, the server names) is replaced only after a question: "No" leaves both
// files, "Yes" renames, and the replaced entry leaves the list.
TEST_F(Management, RenamingOntoAnExistingNameAsksFirst) {
    const auto WriteFile = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const auto ReadFile = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    WriteFile(Server.Root() + QStringLiteral("/a.txt"), "new");
    WriteFile(Server.Root() + QStringLiteral("/b.txt"), "old");
    WriteFile(Server.Root() + QStringLiteral("/c.txt"), "c");
    Probe.View->RefreshListing();
    Probe.Host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Probe.Host.get()));
    QWindow* window = Probe.Host->windowHandle();
    ASSERT_NE(window, nullptr);
    const auto renameByKeys = [&](const QString& from, const QString& to) {
        Select({from});
        ListWidget()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return ListWidget()->hasFocus(); }));
        QTest::keyClick(window, Qt::Key_F2);
        QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : to)
            QTest::keyClick(window, c.toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&editor] { return !editor || !editor->isVisible(); }));
        WaitUntilIdle(*Probe.View);
    };
    const QString question = QStringLiteral("yesno \"b.txt\" exists already. Replace it?");

    Reset();
    Probe.Prompts->YesNoAnswer = false;
    renameByKeys(QStringLiteral("a.txt"), QStringLiteral("b.txt"));
    EXPECT_EQ(Probe.Prompts->Calls, QStringList({question}));
    EXPECT_TRUE(Changes().isEmpty()) << Changes().join(u'|').toStdString();
    EXPECT_EQ(ReadFile(Server.Root() + QStringLiteral("/a.txt")), QByteArray("new"));
    EXPECT_EQ(ReadFile(Server.Root() + QStringLiteral("/b.txt")), QByteArray("old"));
    EXPECT_NE(ItemOf(QStringLiteral("a.txt")), -1);

    // A path into another folder is asked of the server.
    Reset();
    renameByKeys(QStringLiteral("c.txt"), QStringLiteral("target/keep.txt"));
    EXPECT_EQ(Probe.Prompts->Calls, QStringList({"yesno \"target/keep.txt\" exists already. Replace it?"}));
    EXPECT_EQ(Changes(), QStringList({"MLST target/keep.txt"}));
    EXPECT_EQ(ReadFile(Server.Root() + QStringLiteral("/target/keep.txt")).size(), 3);

    Reset();
    Probe.Prompts->YesNoAnswer = true;
    const int count = Probe.View->ListView()->ItemCount();
    renameByKeys(QStringLiteral("a.txt"), QStringLiteral("b.txt"));
    EXPECT_EQ(Probe.Prompts->Calls, QStringList({question}));
    EXPECT_EQ(Changes(), QStringList({"RNFR a.txt", "RNTO b.txt"}));
    EXPECT_FALSE(QFileInfo::exists(Server.Root() + QStringLiteral("/a.txt")));
    EXPECT_EQ(ReadFile(Server.Root() + QStringLiteral("/b.txt")), QByteArray("new"));
    EXPECT_EQ(Probe.Captions().count(QStringLiteral("b.txt")), 1)
        << Probe.Captions().join(u'|').toStdString();
    EXPECT_EQ(ItemOf(QStringLiteral("a.txt")), -1);
    EXPECT_EQ(Probe.View->ListView()->ItemCount(), count - 1);

    // A free name is renamed without a question.
    Reset();
    renameByKeys(QStringLiteral("c.txt"), QStringLiteral("target/c.txt"));
    EXPECT_TRUE(Probe.Prompts->Calls.isEmpty()) << Probe.Prompts->Calls.join(u'|').toStdString();
    EXPECT_EQ(Changes(), QStringList({"MLST target/c.txt", "RNFR c.txt", "RNTO target/c.txt"}));
    EXPECT_EQ(ReadFile(Server.Root() + QStringLiteral("/target/c.txt")), QByteArray("c"));
}

// A rename keeps the list's order: ".." stays the first row, also when the new name would
// sort before it, and a replaced entry leaves without the others moving.
TEST_F(Management, ARenameLeavesTheParentEntryAndTheFirstRowInPlace) {
    WriteSizedFile(Server.Root() + QStringLiteral("/docs/0.txt"), 4);
    Probe.View->ChangeDir(QStringLiteral("docs"));
    TFtpListView* list = Probe.View->ListView();
    ASSERT_EQ(list->ItemCaption(0), "..");
    const auto captions = [list] {
        QStringList all;
        for (int i = 0; i < list->ItemCount(); ++i)
            all << list->ItemCaption(i);
        return all;
    };
    QStringList expected = captions();

    // A folder named to sort before "..".
    Select({QStringLiteral("sub")});
    QString text = QStringLiteral("!x");
    Probe.View->ListViewEdited(ItemOf(QStringLiteral("sub")), text);
    ASSERT_TRUE(QFileInfo(Server.Root() + QStringLiteral("/docs/!x")).isDir());
    expected.replace(expected.indexOf(QStringLiteral("sub")), QStringLiteral("!x"));
    EXPECT_EQ(captions(), expected);

    // f2.txt replaces 0.txt: it keeps its row, 0.txt's row goes.
    Probe.Prompts->YesNoAnswer = true;
    Select({QStringLiteral("f2.txt")});
    text = QStringLiteral("0.txt");
    Probe.View->ListViewEdited(ItemOf(QStringLiteral("f2.txt")), text);
    EXPECT_EQ(QFileInfo(Server.Root() + QStringLiteral("/docs/0.txt")).size(), 2);
    expected.removeAt(expected.indexOf(QStringLiteral("0.txt")));
    expected.replace(expected.indexOf(QStringLiteral("f2.txt")), QStringLiteral("0.txt"));
    EXPECT_EQ(captions(), expected);
    EXPECT_EQ(list->ItemCaption(0), "..");
}

// A folder download whose walk fails deep inside the tree (at the depth limit) leaves the
// server in the folder the list shows: the next Delete removes exactly the selected file,
// never the same-named file of the folder where the walk stopped.
TEST_F(Management, ADeleteAfterAFailedFolderDownloadRemovesExactlyTheSelection) {
    QString deepest = Server.Root() + QStringLiteral("/tree");
    for (int level = 1; level < TFtpFileCollector::MaxDepth; ++level)
        deepest += QStringLiteral("/d");
    WriteSizedFile(deepest + QStringLiteral("/a.txt"), 9);
    QDir().mkpath(deepest + QStringLiteral("/d")); // one level too deep
    Probe.View->RefreshListing();
    QTemporaryDir local;
    Probe.Prompts->FolderAnswer = local.path();
    Probe.Prompts->YesNoAnswer = true;
    Select({QStringLiteral("tree")});
    Probe.View->ActionListUpdate();
    Probe.View->CommandAction(fcDownload)->trigger();
    WaitUntilIdle(*Probe.View);
    ASSERT_EQ(Probe.UncaughtErrors.size(), 1);
    EXPECT_TRUE(Probe.UncaughtErrors.first().contains(QStringLiteral("deeper than 100 levels")))
        << Probe.UncaughtErrors.first().toStdString();
    EXPECT_TRUE(Probe.View->FtpConnected());

    Select({QStringLiteral("a.txt")});
    Reset();
    Probe.View->DeleteSelection();
    EXPECT_EQ(Changes(), QStringList({"DELE /a.txt"}));
    EXPECT_FALSE(QFileInfo::exists(Server.Root() + QStringLiteral("/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(deepest + QStringLiteral("/a.txt")));
}

TEST_F(Management, NewFolderSendsTheNameUnchangedAndNothingForBlanks) {
    // Spaces and a tab only: the user is asked, but the answer counts as empty, so nothing is sent
    // or logged.
    Probe.Prompts->TextAnswer = QStringLiteral("  \t ");
    Probe.View->NewFolder();
    EXPECT_EQ(Probe.Prompts->Calls, QStringList({"text New folder|Folder name:"}));
    EXPECT_TRUE(Changes().isEmpty());
    EXPECT_TRUE(Probe.Lines().isEmpty());

    // The blank test does not trim the name: the trailing space travels in MKD and ends up in the
    // folder's name on disk.
    Probe.Prompts->TextAnswer = QStringLiteral("fresh ");
    Probe.View->NewFolder();
    EXPECT_EQ(Changes(), QStringList({"MKD fresh "}));
    EXPECT_TRUE(QFileInfo(Server.Root() + QStringLiteral("/fresh ")).isDir());
    // There was no Reset since the start, so this single event also shows that the blank name
    // caused no listing.
    EXPECT_EQ(Probe.Events, QStringList({"change"}));

    Reset();
    // The folder exists by now, so the server refuses. The caller learns it from the false result;
    // no line is logged at error level.
    EXPECT_FALSE(Probe.View->CreateFolder(QStringLiteral("fresh "))); // refused: no listing
    EXPECT_TRUE(Probe.Events.isEmpty());
    EXPECT_TRUE(Probe.LinesAt(logError).isEmpty());

    Probe.View->FtpDisconnect();
    Reset();
    EXPECT_FALSE(Probe.View->CreateFolder(QStringLiteral("other")));
    EXPECT_EQ(Probe.LinesAt(logError), QStringList({"No connection to host."}));
}

TEST_F(Management, KeysAndDoubleClickReachTheCommands) {
    Select({QStringLiteral("docs")});
    Probe.Prompts->YesNoAnswer = false;
    Press(ListWidget(), Qt::Key_Delete);
    EXPECT_EQ(Probe.Prompts->Calls, QStringList({"yesno Delete 2 files and 2 directories?"}));

    Reset();
    Press(ListWidget(), Qt::Key_F5);
    EXPECT_EQ(WireCommands(Server.Commands()).filter(QStringLiteral("MLSD")).size(), 1);

    // A double click on a folder opens it.
    const QModelIndex docs = Probe.View->ListView()->Model()->index(ItemOf(QStringLiteral("docs")), 0);
    QAbstractItemView* view = Probe.View->ListView()->CurrentView();
    const QPoint where = view->visualRect(docs).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, where);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, where);
    WaitUntilIdle(*Probe.View);
    EXPECT_EQ(Probe.Captions(), QStringList({"..", "f1.txt", "f2.txt", "sub"}));
}

TEST_F(Management, WhileBusyNothingStarts) {
    Select({QStringLiteral("docs")});
    Probe.Prompts->YesNoAnswer = true;
    QAbstractItemView* view = Probe.View->ListView()->CurrentView();
    // The position and the focus are settled before the busy state starts, so the keys and the
    // click below would reach the list if it accepted them.
    const QPoint where = view->visualRect(Probe.View->ListView()->Model()->index(ItemOf("docs"), 0)).center();
    Probe.Host->show();
    Probe.Host->activateWindow();
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->hasFocus(); }));
    Reset();
    Probe.View->SetBusy(true);
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_F2, Qt::Key_F5})
        if (QWidget* focus = QApplication::focusWidget())
            QTest::keyClick(focus, key);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, where);
    for (int command = 0; command < FernviewCommandCount; ++command)
        EXPECT_FALSE(Enabled(TFernviewCommand(command))) << command;
    EXPECT_FALSE(Probe.View->ViewStyleItem()->isEnabled());
    EXPECT_FALSE(Probe.View->SortOrderItem()->isEnabled());
    Probe.View->CommandAction(fcDelete)->trigger();
    Probe.View->SetBusy(false);
    // Checked after the busy state has ended, so input that was merely held back and run on
    // release would show up too. The list is unfiltered: not even a listing was sent.
    EXPECT_TRUE(Server.Commands().isEmpty());
    EXPECT_TRUE(Probe.Prompts->Calls.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Server.Root() + QStringLiteral("/docs")));
}

TEST_F(Management, ActionsFollowSelectionPrivilegesAndDirectory) {
    // With nothing selected the action already carries the caption it has for files; selecting a
    // folder turns it into "Open".
    EXPECT_EQ(Probe.View->CommandAction(fcOpen)->text(), "Get File");
    // No selection has changed yet, so the listing leaves both disabled.
    EXPECT_FALSE(Enabled(fcDelete));
    EXPECT_FALSE(Enabled(fcDownload));
    EXPECT_TRUE(Enabled(fcRefresh));
    EXPECT_FALSE(Enabled(fcBack)); // at "/"
    EXPECT_TRUE(Probe.View->ViewStyleItem()->isEnabled());

    // A change that leaves nothing selected allows both, and a new listing keeps that.
    Select({QStringLiteral("a.txt")});
    Probe.View->ListView()->ClearSelection();
    EXPECT_TRUE(Enabled(fcDelete));
    EXPECT_TRUE(Enabled(fcDownload));
    Probe.View->RefreshListing();
    EXPECT_TRUE(Enabled(fcDelete));
    EXPECT_TRUE(Enabled(fcDownload));

    Select({QStringLiteral("a.txt")});
    EXPECT_TRUE(Enabled(fcOpen));
    // Download is off for a single file, which is fetched through fcOpen; for the folder below it
    // is on.
    EXPECT_FALSE(Enabled(fcDownload));
    EXPECT_TRUE(Enabled(fcRename));

    Select({QStringLiteral("docs")});
    EXPECT_EQ(Probe.View->CommandAction(fcOpen)->text(), "Open");
    EXPECT_TRUE(Enabled(fcDownload));

    Probe.View->SetFtpClientPrivileges({});
    // Opening a folder only changes the directory, so it stays possible without any privilege.
    EXPECT_TRUE(Enabled(fcOpen));
    EXPECT_FALSE(Enabled(fcDownload));
    EXPECT_FALSE(Enabled(fcDelete));
    EXPECT_FALSE(Enabled(fcNewFolder));

    Probe.View->ChangeDir(QStringLiteral("docs"));
    EXPECT_TRUE(Enabled(fcBack));
    // With all privileges back, the selected ".." is the only reason left for the three disabled
    // actions.
    Probe.View->SetFtpClientPrivileges(AllPrivileges);
    Select({QStringLiteral("..")});
    EXPECT_FALSE(Enabled(fcDelete));
    EXPECT_FALSE(Enabled(fcDownload));
    EXPECT_FALSE(Enabled(fcRename));

    // Opening the popup asks the server nothing: the rules read the listed folder.
    Server.ClearCommands();
    // Emitting the signal runs whatever prepares the menu, without showing a popup that would wait
    // for input.
    Q_EMIT Probe.View->PopupMenu()->aboutToShow();
    EXPECT_TRUE(WireCommands(Server.Commands()).isEmpty());
    EXPECT_TRUE(Enabled(fcBack));

    Probe.View->FtpDisconnect();
    for (int command = 0; command < FernviewCommandCount; ++command)
        EXPECT_FALSE(Enabled(TFernviewCommand(command))) << command;
}

namespace {

// A server scripted for one fault, with a.txt and folder d listed at the connect.
class ManagementFaults : public ::testing::Test {
protected:
    // The LIST rule has to be in place before Connect, which lists the start folder. Afterwards
    // the list shows d and a.txt, and the log and the commands start empty.
    void SetUp() override {
        Server.On(QStringLiteral("LIST"), TScriptedAction::Transfer(Listing));
        Probe.Target(Server);
        Probe.Connect();
        Probe.ClearLog();
        Server.ClearCommands();
    }
    // Unlike the helper of the other fixture, a caption that is not listed leaves the selection
    // empty.
    void Select(const QString& caption) {
        TFtpListView* list = Probe.View->ListView();
        list->ClearSelection();
        for (int i = 0; i < list->ItemCount(); ++i)
            if (list->ItemCaption(i) == caption)
                list->SetItemSelected(i, true);
    }
    int ItemOf(const QString& caption) {
        for (int i = 0; i < Probe.View->ListView()->ItemCount(); ++i)
            if (Probe.View->ListView()->ItemCaption(i) == caption)
                return i;
        return -1;
    }

    // Two lines in the Unix style: the leading "d" of the first makes d a folder, the "-" of the
    // second makes a.txt a file of 3 bytes.
    const QByteArray Listing = "drwxr-xr-x 2 u g 0 Jan 01 2020 d\r\n-rw-r--r-- 1 u g 3 Jan 01 2020 a.txt\r\n";
    TScriptedFtpServer Server;
    TFernviewProbe Probe{[](TMwFernview& view) { view.SetFtpClientPrivileges(AllPrivileges); }};
};

} // namespace

// A walk that cannot bring the server back to the listed folder ends in a disconnect with a
// clear line: nothing is deleted in whatever folder the server is left in.
TEST_F(ManagementFaults, AWalkThatCannotReturnDisconnectsRatherThanActElsewhere) {
    // The rules from SetUp and the commands already counted at the connect must go, or the
    // occurrence numbers below would not count from the start of the walk.
    Server.ClearRules();
    Server.ResetCounts();
    Server.On(QStringLiteral("LIST"), TScriptedAction::Transfer(Listing), 1); // links in the start folder
    Server.On(QStringLiteral("LIST"), TScriptedAction::Answer("450 Busy.\r\n"), 2); // inside d
    // The first CWD enters d and has no rule here. The second, back to the start folder, is
    // refused, so the server stays inside d.
    Server.On(QStringLiteral("CWD"), TScriptedAction::Answer("550 Gone.\r\n"), 2);  // the way back
    Select(QStringLiteral("d"));
    // A yes is ready, so if the question came, the deletion would go ahead; the test relies on the
    // walk failing before that.
    Probe.Prompts->YesNoAnswer = true;
    Probe.View->DeleteSelection();
    EXPECT_FALSE(Probe.View->FtpConnected());
    EXPECT_FALSE(Probe.Prompts->Calls.join(u'|').contains(QStringLiteral("yesno")));
    const QStringList wire = WireCommands(Server.Commands());
    EXPECT_TRUE(wire.filter(QStringLiteral("DELE")).isEmpty() && wire.filter(QStringLiteral("RMD")).isEmpty())
        << wire.join(u'|').toStdString();
    ASSERT_EQ(Probe.LinesAt(logError).size(), 1) << Probe.Lines().join(u'\n').toStdString();
    EXPECT_TRUE(Probe.LinesAt(logError).first().contains(QStringLiteral("could not return to \"/\"")));
    EXPECT_TRUE(Probe.Lines().contains(
        QStringLiteral("The server is no longer in the folder the list shows: disconnecting")));
    EXPECT_TRUE(Probe.Captions().isEmpty());
}

// Only a reply to RNFR or RNTO is quoted: a rename whose connection dropped says so, never
// the code of an earlier command's reply.
TEST_F(ManagementFaults, ARenameWhoseConnectionDroppedSaysSo) {
    // The connection closes instead of a reply, so there is no code to quote, unlike the "(Error
    // 550)" of a refused rename.
    Server.On(QStringLiteral("RNFR"), TScriptedAction::Drop());
    Select(QStringLiteral("a.txt"));
    QString text = QStringLiteral("b.txt");
    Probe.View->ListViewEdited(ItemOf(QStringLiteral("a.txt")), text);
    EXPECT_EQ(Probe.LinesAt(logError),
              QStringList({"Could not rename \"a.txt\": the connection to the server was lost"}));
    // The item is looked up by its old name, so this also fails if the list was renamed or
    // emptied: the lookup would give -1.
    EXPECT_EQ(Probe.View->ListView()->ItemCaption(ItemOf(QStringLiteral("a.txt"))), "a.txt");
}
