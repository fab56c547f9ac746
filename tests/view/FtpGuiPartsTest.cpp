#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QVBoxLayout>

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
