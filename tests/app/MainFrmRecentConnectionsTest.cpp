// The "File" menu's recent connections: the settings files loaded or saved last, kept in
// skerry.ini, chosen with the menu's keys as a person's keyboard sends them.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "app/ConnectionSettings.h"
#include "app/MainFrm.h"
#include "app/RecentConnections.h"
#include "tests/app/support/MainFormFixture.h"

namespace {

class TRecentPrompts : public IPromptService {
public:
    QString SaveAnswer;
    QStringList OpenAnswer;
    QStringList Errors;

    bool AskYesNo(QWidget*, const QString&) override { return false; }
    void ShowError(QWidget*, const QString& message) override { Errors << message; }
    bool InputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return SaveAnswer; }
    QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override {
        return OpenAnswer;
    }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

class MainFrmRecentTest : public TMainFormFixture<TRecentPrompts> {
protected:
    // A settings file naming its server.
    void WriteSite(const QString& name) {
        WriteFile(name, "[CONNECTION]\nSERVERNAME=" + name.toUtf8() + "-host\n");
    }
    void Load(TMainForm& form, const QString& name) {
        Prompts->OpenAnswer = {QStringLiteral("./") + name};
        form.ActionLoad()->trigger();
    }
    static QStringList MenuTexts(const TMainForm& form) {
        QStringList texts;
        for (const QAction* action : form.RecentFileActions())
            texts << action->text();
        return texts;
    }
    // A key press and release handed to the window, as the keyboard sends them.
    static void PressKey(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        ASSERT_NE(window, nullptr);
        QTest::keyClick(window, key, modifiers);
    }
};

} // namespace

TEST_F(MainFrmRecentTest, LoadedAndSavedFilesAreListedNewestFirstAndKept) {
    for (const char* name : {"a.ini", "b.ini", "c.ini"})
        WriteSite(QString::fromLatin1(name));
    {
        auto form = ShownForm();
        EXPECT_TRUE(form->RecentFileActions().isEmpty());
        Load(*form, "a.ini");
        Load(*form, "b.ini");
        form->EditServer()->setText(QStringLiteral("saved-host"));
        Prompts->SaveAnswer = QStringLiteral("./saved.ini");
        form->ActionSave()->trigger();
        Load(*form, "a.ini"); // again: it moves to the top, once
        EXPECT_EQ(MenuTexts(*form), (QStringList{"&1 ./a.ini", "&2 ./saved.ini", "&3 ./b.ini"}));
        const QList<QAction*> fileMenu = form->FileMenu()->actions();
        ASSERT_EQ(fileMenu.size(), 5);
        EXPECT_TRUE(fileMenu[3]->isSeparator());
        EXPECT_EQ(fileMenu[4], form->FileExit1());
        EXPECT_EQ(form->RecentFileActions()[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_2));
    }
    EXPECT_EQ(TRecentConnections::Read(Dir.filePath("skerry.ini")),
              (QStringList{"./a.ini", "./saved.ini", "./b.ini"}));
    EXPECT_EQ(ReadDefaultSettingsFileName(Dir.filePath("skerry.ini")), QStringLiteral("./saved.ini"))
        << "loading leaves the file loaded at start as it was";

    // The next start shows the same list; at most eight files are kept.
    auto next = ShownForm();
    EXPECT_EQ(next->RecentFiles(), (QStringList{"./a.ini", "./saved.ini", "./b.ini"}));
    for (int i = 0; i < 9; ++i) {
        const QString name = QStringLiteral("more%1.ini").arg(i);
        WriteSite(name);
        Load(*next, name);
    }
    ASSERT_EQ(next->RecentFiles().size(), 8);
    EXPECT_EQ(next->RecentFiles().first(), QStringLiteral("./more8.ini"));
    EXPECT_EQ(next->RecentFiles().last(), QStringLiteral("./more1.ini"));
    EXPECT_EQ(MenuTexts(*next).last(), QStringLiteral("&8 ./more1.ini"));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// Ctrl+1 to Ctrl+8, and the menu's own keys (Alt+F, then the digit), reach the window as a
// person's keyboard sends them and load the file of that place.
TEST_F(MainFrmRecentTest, TheKeysOneToEightLoadTheirFile) {
    for (const char* name : {"one.ini", "two.ini", "three.ini"})
        WriteSite(QString::fromLatin1(name));
    auto form = ShownForm();
    for (const char* name : {"one.ini", "two.ini", "three.ini"})
        Load(*form, QString::fromLatin1(name));
    ASSERT_EQ(form->RecentFiles(), (QStringList{"./three.ini", "./two.ini", "./one.ini"}));

    PressKey(form->windowHandle(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(form->EditServer()->text(), QStringLiteral("one.ini-host"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Skerry - ./one.ini"));
    EXPECT_EQ(form->RecentFiles().first(), QStringLiteral("./one.ini"));

    PressKey(form->windowHandle(), Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_EQ(menu, form->FileMenu());
    PressKey(menu->windowHandle(), Qt::Key_2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->EditServer()->text() == QStringLiteral("three.ini-host"); }, 5000))
        << form->EditServer()->text().toStdString();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // A digit alone is text for the box that has the focus, never a menu command.
    form->EditDir()->setFocus();
    PressKey(form->windowHandle(), Qt::Key_1);
    EXPECT_EQ(form->EditDir()->text(), QStringLiteral("1"));
    EXPECT_EQ(form->EditServer()->text(), QStringLiteral("three.ini-host"));
}

TEST_F(MainFrmRecentTest, AFileThatNoLongerExistsIsTakenOffWithAMessage) {
    WriteSite(QStringLiteral("kept.ini"));
    WriteSite(QStringLiteral("gone.ini"));
    auto form = ShownForm();
    Load(*form, "kept.ini");
    Load(*form, "gone.ini");
    ASSERT_TRUE(QFile::remove(Dir.filePath("gone.ini")));
    const QString before = form->EditServer()->text();

    PressKey(form->windowHandle(), Qt::Key_1, Qt::ControlModifier);
    ASSERT_EQ(Prompts->Errors.size(), 1);
    EXPECT_TRUE(Prompts->Errors.first().contains(QStringLiteral("./gone.ini")));
    EXPECT_TRUE(Prompts->Errors.first().contains(QStringLiteral("no longer exists")));
    EXPECT_EQ(form->RecentFiles(), QStringList{QStringLiteral("./kept.ini")});
    EXPECT_EQ(MenuTexts(*form), QStringList{QStringLiteral("&1 ./kept.ini")});
    EXPECT_EQ(TRecentConnections::Read(Dir.filePath("skerry.ini")), QStringList{QStringLiteral("./kept.ini")});
    EXPECT_EQ(form->EditServer()->text(), before) << "the boxes stay as they were";
}

// A recent connection brings its protocol back with the rest of its boxes.
TEST_F(MainFrmRecentTest, ARecentConnectionKeepsItsProtocol) {
    WriteFile(QStringLiteral("ssh.ini"), "[CONNECTION]\nSERVERNAME=ssh-host:2222\nPROTOCOL=SFTP\n");
    WriteFile(QStringLiteral("secure.ini"), "[CONNECTION]\nSERVERNAME=tls-host\nTLS=1\n");
    WriteSite(QStringLiteral("plain.ini"));
    auto form = ShownForm();
    for (const char* name : {"ssh.ini", "secure.ini", "plain.ini"})
        Load(*form, QString::fromLatin1(name));
    ASSERT_EQ(form->ChosenProtocol(), fpFtp);

    PressKey(form->windowHandle(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(form->EditServer()->text(), QStringLiteral("ssh-host:2222"));
    EXPECT_EQ(form->ChosenProtocol(), fpSftp);
    PressKey(form->windowHandle(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(form->EditServer()->text(), QStringLiteral("tls-host"));
    EXPECT_EQ(form->ChosenProtocol(), fpFtpTls);
}
