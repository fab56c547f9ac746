#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QVBoxLayout>

#include "platform/gui/PromptService.h"
#include "view/FtpGuiParts.h"
#include "view/FtpListView.h"

TEST(DirectoryPanel, HistoryIgnoresLetterCaseAndKeepsTheFirstSpelling) {
    QWidget owner;
    TDirectoryPanel panel(&owner);
    EXPECT_EQ(panel.parentWidget(), &owner);
    panel.SetDirectory("/pub");
    panel.SetDirectory("/PUB");
    EXPECT_EQ(panel.GetDirectory(), "/PUB");
    panel.SetDirectory("/pub/sub");
    panel.SetDirectory("/pub/sub");
    panel.SetDirectory("/");
    EXPECT_EQ(panel.History(), (QStringList{"/pub", "/pub/sub", "/"}));
    EXPECT_EQ(panel.GetDirectory(), "/");

    panel.SetDirectory(""); // clears the text, keeps the history
    EXPECT_EQ(panel.GetDirectory(), "");
    EXPECT_EQ(panel.History().size(), 3);
}

TEST(DirectoryPanel, AssigningTheHistoryKeepsTheShownText) {
    QWidget owner;
    TDirectoryPanel panel(&owner);
    panel.SetDirectory("/home/user");
    panel.AssignHistory({});
    EXPECT_TRUE(panel.History().isEmpty());
    EXPECT_EQ(panel.GetDirectory(), "/home/user");

    panel.AssignHistory({"/a", "/b"});
    EXPECT_EQ(panel.History(), (QStringList{"/a", "/b"}));
    EXPECT_EQ(panel.GetDirectory(), "/home/user");
    panel.SetDirectory("/A");
    EXPECT_EQ(panel.History(), (QStringList{"/a", "/b"}));
}

namespace {

// A shown, active window whose directory box holds the keyboard focus; keys go to
// QApplication::focusWidget(), where a user's keyboard sends them.
class FocusedDirectoryPanel : public ::testing::Test {
protected:
    void SetUp() override {
        FOwner.resize(400, 60);
        FOwner.show();
        FOwner.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FOwner));
        FPanel.DirectoryBox()->setFocus();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        FPanel.SetKeyUpHandler([this](int key, Qt::KeyboardModifiers) {
            FKeys.append(key);
            FTextAtKey.append(FPanel.GetDirectory());
        });
    }
    void Type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    void Press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

    QWidget FOwner;
    TDirectoryPanel FPanel{&FOwner};
    QList<int> FKeys;
    QStringList FTextAtKey;
};

} // namespace

TEST_F(FocusedDirectoryPanel, EnterAndUpReachTheHandlerOnce) {
    Press(Qt::Key_Return);
    Press(Qt::Key_Enter);
    Press(Qt::Key_Up);
    EXPECT_EQ(FKeys, (QList<int>{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Up}));
}

TEST_F(FocusedDirectoryPanel, TheTypedPathIsUsedExactlyAsTyped) {
    FPanel.SetDirectory("/pub");
    FPanel.SetDirectory("/pub/incoming");
    FPanel.DirectoryBox()->clearEditText();
    Type("/PUB");
    EXPECT_EQ(FPanel.GetDirectory(), "/PUB"); // no inline completion from the history
    Press(Qt::Key_Return);
    EXPECT_EQ(FKeys.value(FKeys.size() - 1), int(Qt::Key_Return));
    EXPECT_EQ(FTextAtKey.value(FTextAtKey.size() - 1), "/PUB"); // not the history's "/pub"
    EXPECT_EQ(FPanel.GetDirectory(), "/PUB");

    FPanel.DirectoryBox()->clearEditText();
    Type("/p");
    EXPECT_EQ(FPanel.GetDirectory(), "/p");
    EXPECT_EQ(FPanel.History(), (QStringList{"/pub", "/pub/incoming"}));
}

TEST(DirectoryPanel, BoxFollowsThePanelsWidth) {
    QWidget owner;
    TDirectoryPanel panel(&owner);
    owner.show();
    panel.resize(300, panel.height());
    EXPECT_EQ(panel.DirectoryBox()->width(), 300);
    panel.resize(640, panel.height());
    EXPECT_EQ(panel.DirectoryBox()->width(), 640);
    EXPECT_EQ(panel.height(), panel.DirectoryBox()->sizeHint().height() + 1);
}

TEST(CenterPanel, TheListFillsIt) {
    QWidget owner;
    TCenterPanel center(&owner);
    TFtpListView list(&center);
    center.resize(500, 400);
    center.show();
    center.layout()->activate();
    EXPECT_EQ(list.geometry(), center.rect());
}

TEST(LogPanel, OneLinePerMessageNewestInSight) {
    QWidget owner;
    TLogPanel panel(&owner);
    EXPECT_EQ(panel.height(), TLogPanel::DefaultHeight);
    owner.resize(400, 200);
    owner.show();
    for (int i = 0; i < 200; ++i)
        panel.AddLogLine(nullptr, logInfo, QStringLiteral("line %1").arg(i));
    EXPECT_EQ(panel.LogMemo()->document()->blockCount(), 200);
    EXPECT_EQ(panel.LogMemo()->document()->firstBlock().text(), "line 0");
    EXPECT_EQ(panel.LogMemo()->document()->lastBlock().text(), "line 199");
    QScrollBar* bar = panel.LogMemo()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// Lines logged in quick succession may wait for the next pass of the event loop; they reach
// the memo in their order without anyone asking for it, the newest in sight.
TEST(LogPanel, LinesInQuickSuccessionReachTheMemoInOrder) {
    QWidget owner;
    TLogPanel panel(&owner);
    owner.resize(400, 200);
    owner.show();
    auto* memo = panel.findChild<QPlainTextEdit*>(); // the widget itself, without the panel's write
    ASSERT_TRUE(memo);
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        expected.append(QStringLiteral("line %1").arg(i));
        panel.AddLogLine(nullptr, logInfo, expected.last());
    }
    QThread::msleep(3 * TLogPanel::BatchWindowMs); // a quiet moment: the next line may go straight in
    expected.append(QStringLiteral("after a pause"));
    panel.AddLogLine(nullptr, logInfo, expected.last());
    ASSERT_TRUE(QTest::qWaitFor([&] { return memo->document()->blockCount() == expected.size(); }, 30000));
    EXPECT_EQ(memo->toPlainText(), expected.join(u'\n'));
    QScrollBar* bar = memo->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(LogPanel, NestedLinesFromTheSameThreadGoThrough) {
    QWidget owner;
    TLogPanel panel(&owner);
    bool nested = false;
    // A message raised while a line is being appended (through the document's change signal).
    QObject::connect(panel.LogMemo()->document(), &QTextDocument::contentsChanged, &panel, [&] {
        if (!nested) {
            nested = true;
            panel.AddLogLine(nullptr, logWarn, "nested");
        }
    });
    panel.AddLogLine(nullptr, logInfo, "outer");
    EXPECT_TRUE(nested);
    EXPECT_TRUE(panel.LogMemo()->toPlainText().contains("nested"));
}

TEST(LogPanel, ShowsWhatTheLoggerLetsThrough) {
    QWidget owner;
    TLogPanel panel(&owner);
    TLogger logger(&owner);
    logger.OnLog = [&panel](QObject* sender, TLogLevel level, const QString& message) {
        panel.AddLogLine(sender, level, message);
    };
    logger.Debug("hidden detail");
    logger.Info("Transferring data for /pub");
    logger.Error("Could not change to directory x");
    EXPECT_EQ(panel.LogMemo()->toPlainText(), "Transferring data for /pub\nCould not change to directory x");
}

TEST(LogPanel, EmptyMessagesKeepTheirOwnLines) {
    QWidget owner;
    TLogPanel panel(&owner);
    for (const char* message : {"", "", "Transferring data for /pub", "", "done"})
        panel.AddLogLine(nullptr, logInfo, message);
    EXPECT_EQ(panel.LogMemo()->document()->blockCount(), 5);
    EXPECT_EQ(panel.LogMemo()->toPlainText(), "\n\nTransferring data for /pub\n\ndone");
}

namespace {

// Answers the save dialog with a fixed name; remembers errors.
class TLogPrompts : public IPromptService {
public:
    QString SaveAnswer;
    QStringList Errors;
    bool AskYesNo(QWidget*, const QString&) override { return false; }
    void ShowError(QWidget*, const QString& message) override { Errors << message; }
    bool InputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return SaveAnswer; }
    QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

class LogRecord : public ::testing::Test {
protected:
    void SetUp() override {
        FOwner.resize(400, 200);
        FOwner.show();
        FOwner.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FOwner));
        for (const char* line : {"Transferring data for /pub", "25% done", "50% done", "Stopped by the user"})
            FPanel.AddLogLine(nullptr, logInfo, QString::fromLatin1(line));
        FPanel.LogMemo()->setFocus();
        FOld = SetPrompts(FPrompts);
    }
    void TearDown() override { SetPrompts(FOld); }
    // Keys as the window system gives them: to the top-level window, reaching the focus widget.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(FOwner.windowHandle(), key, modifiers);
    }
    QString Text() { return FPanel.LogMemo()->toPlainText(); }

    QWidget FOwner;
    TLogPanel FPanel{&FOwner};
    std::shared_ptr<TLogPrompts> FPrompts = std::make_shared<TLogPrompts>();
    TPromptServicePtr FOld;
    const QString FLines = QStringLiteral("Transferring data for /pub\n25% done\n50% done\nStopped by the user");
};

} // namespace

TEST_F(LogRecord, TypingUndoAndDeletingChangeNothing) {
    ASSERT_EQ(QApplication::focusWidget(), FPanel.LogMemo());
    for (const char c : {'x', 'y', 'z'})
        QTest::keyClick(FOwner.windowHandle(), c);
    Press(Qt::Key_Return);
    Press(Qt::Key_Z, Qt::ControlModifier);
    Press(Qt::Key_Z, Qt::ControlModifier);
    Press(Qt::Key_A, Qt::ControlModifier);
    Press(Qt::Key_Backspace);
    Press(Qt::Key_Delete);
    Press(Qt::Key_X, Qt::ControlModifier);
    Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), FLines);
    FPanel.AddLogLine(nullptr, logInfo, QStringLiteral("Ready."));
    EXPECT_EQ(Text(), FLines + QStringLiteral("\nReady."));
}

TEST_F(LogRecord, SelectAllAndCopyTakeEveryLine) {
    Press(Qt::Key_A, Qt::ControlModifier); // the keyboard selects
    EXPECT_TRUE(FPanel.LogMemo()->textCursor().hasSelection());
    QApplication::clipboard()->clear();
    FPanel.LogMemo()->moveCursor(QTextCursor::Start);
    QMenu* menu = FPanel.CreatePopupMenu();
    EXPECT_FALSE(FPanel.CopyAction()->isEnabled()); // nothing selected
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_EQ(texts, (QStringList{"&Copy", "Select &all", "C&lear", "&Save log as..."}));
    delete menu;
    FPanel.SelectAllAction()->trigger();
    delete FPanel.CreatePopupMenu();
    EXPECT_TRUE(FPanel.CopyAction()->isEnabled());
    FPanel.CopyAction()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), FLines);
}

TEST_F(LogRecord, ClearEmptiesAndTheNextLineStartsAgain) {
    FPanel.ClearAction()->trigger();
    EXPECT_EQ(Text(), QString());
    FPanel.AddLogLine(nullptr, logInfo, QStringLiteral("Connecting"));
    EXPECT_EQ(Text(), QStringLiteral("Connecting"));
    EXPECT_EQ(FPanel.LogMemo()->document()->blockCount(), 1);
}

TEST_F(LogRecord, SaveLogAsWritesEveryLine) {
    QTemporaryDir folder;
    FPrompts->SaveAnswer = folder.filePath(QStringLiteral("session.log"));
    FPanel.SaveAction()->trigger();
    QFile file(FPrompts->SaveAnswer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), FLines + u'\n');

    FPrompts->SaveAnswer = folder.filePath(QStringLiteral("missing/session.log"));
    FPanel.SaveAction()->trigger();
    EXPECT_EQ(FPrompts->Errors.size(), 1);
    FPrompts->SaveAnswer.clear(); // cancelled: nothing happens
    FPanel.SaveAction()->trigger();
    EXPECT_EQ(FPrompts->Errors.size(), 1);
}
