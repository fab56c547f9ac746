// The "Language" menu: "Deutsch", picked with the keyboard as a person's keys reach the
// window, turns every text of the window and its component German at once, keeps it for the
// next start in skerry.ini, and "English" turns it back. Log lines already written stay.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QToolBar>
#include <QWindow>
#include <gtest/gtest.h>

#include "app/IniFile.h"
#include "app/LanguageSwitch.h"
#include "app/MainFrm.h"
#include "component/Fernview.h"
#include "tests/app/support/MainFormFixture.h"
#include "view/FtpGuiParts.h"
#include "view/FtpListView.h"

namespace {

// Switches the window's language through its menu and compares what the window shows before and
// after. WindowTexts takes a snapshot keyed by object, so a text can be matched with its
// translation after PickFromMenu has sent the keys and waited for the change to spread. The choice
// is read back from the ini file, and a second test starts from a prepared one. Another checks
// that types, dates and numbers follow the language and that the default locale returns
// afterwards. The prompts answer without a dialog and record errors, so a test can check that none
// were shown.
class TQuietPrompts : public IPromptService {
public:
    QStringList Errors;

    bool AskYesNo(QWidget*, const QString&) override { return false; }
    void ShowError(QWidget*, const QString& message) override { Errors << message; }
    bool InputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    // An empty name is also what Qt's file dialogs return when cancelled.
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

// Texts that read the same in both languages: names of languages and protocols, words German
// shares, and what is never translated.
const QSet<QString> SameInBothLanguages = {
    QStringLiteral("&English"), QStringLiteral("English"), QStringLiteral("&Deutsch"),
    QStringLiteral("Deutsch"),  QStringLiteral("F&TP"),    QStringLiteral("FTP"),
    QStringLiteral("Server"),   QStringLiteral("Name"),    QStringLiteral("Details"),
    QStringLiteral("ASCII"),    QStringLiteral("Binary"),  QStringLiteral("(runtime)")};

// Every text the window shows or holds ready (captions, titles, labels, tooltips, status
// tips, column captions), by the object it belongs to. The recent-file entries are made anew
// with each language and are checked on their own.
QMap<QString, QString> WindowTexts(TMainForm& form) {
    // The key is the object's address in hex and the kind of text, such as ".../toolTip". It lets
    // two snapshots of the same form be compared as long as the objects live; an object made anew
    // has a new key.
    QMap<QString, QString> texts;
    const auto add = [&texts](const QObject* object, const char* what, const QString& text) {
        if (!text.isEmpty())
            texts.insert(QString::number(quintptr(object), 16) + u'/' + QLatin1String(what), text);
    };
    // findChildren searches the whole tree below the form, so actions owned by nested widgets are
    // included.
    for (const QAction* action : form.findChildren<QAction*>()) {
        if (action->objectName().startsWith(QStringLiteral("ActionRecent")))
            continue;
        add(action, "text", action->text());
        add(action, "toolTip", action->toolTip());
        add(action, "statusTip", action->statusTip());
    }
    for (const QMenu* menu : form.findChildren<QMenu*>())
        add(menu, "title", menu->title());
    for (const QLabel* label : form.findChildren<QLabel*>())
        add(label, "text", label->text());
    for (const QAbstractButton* button : form.findChildren<QAbstractButton*>())
        add(button, "text", button->text());
    for (const QWidget* widget : form.findChildren<QWidget*>())
        add(widget, "widgetToolTip", widget->toolTip());
    add(form.ToolBar(), "windowTitle", form.ToolBar()->windowTitle());
    const TFtpListView& list = *form.FtpComponent()->ListView();
    // The number in the key keeps the columns apart, as they all belong to the one list object.
    for (int column = 0; column < TFtpListModel::ColumnCount; ++column)
        add(&list, QStringLiteral("column%1").arg(column).toLatin1().constData(), list.ColumnCaption(column));
    return texts;
}

// Hidden actions are left out and separators become "|", so a menu can be compared as one line,
// groups included.
QStringList ActionTexts(const QList<QAction*>& actions) {
    QStringList texts;
    for (const QAction* action : actions)
        if (action->isVisible())
            texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

// "title: item, item, ..." for each menu of the menu bar.
QStringList MenuBarTexts(TMainForm& form) {
    QStringList menus;
    // Expects entries that open a menu, because the submenu's actions are read straight from each
    // one.
    for (QAction* menu : form.menuBar()->actions())
        menus << menu->text() + QStringLiteral(": ") +
                     ActionTexts(menu->menu()->actions()).join(QStringLiteral(", "));
    return menus;
}

// The letters marked with "&" that clash within one list of commands.
QStringList AcceleratorClashes(const QList<QAction*>& actions) {
    QStringList clashes;
    QSet<QChar> taken;
    for (const QAction* action : actions) {
        const QString text = action->text();
        // Finds an "&" with another character after it: in "F&TP" it stands at 1, and the letter
        // is "t". Without a match the result is -1 and the text is skipped.
        const qsizetype at = text.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
        if (action->isSeparator() || !action->isVisible() || at < 0)
            continue;
        // Lower case, since accelerators do not depend on case. The index is valid because the
        // pattern needs a character after the "&".
        const QChar letter = text[at + 1].toLower();
        // Reports the later of two texts that share a letter; the first one has claimed it.
        if (taken.contains(letter))
            clashes << text;
        taken.insert(letter);
    }
    return clashes;
}

// The bar's titles form one list and each menu another, so the same letter may occur in two
// different menus.
void ExpectNoAcceleratorClash(TMainForm& form) {
    EXPECT_EQ(AcceleratorClashes(form.menuBar()->actions()), QStringList());
    for (QAction* menu : form.menuBar()->actions())
        EXPECT_EQ(AcceleratorClashes(menu->menu()->actions()), QStringList()) << menu->text().toStdString();
}

// Reads the panel's text as shown, one string per line; an empty panel gives a list with one empty
// string.
QStringList LogLines(TMainForm& form) {
    return form.FtpComponent()->LogPanel()->LogMemo()->toPlainText().split(u'\n');
}

// SizeAvail goes with Size: it marks the size as known.
TFtpListItem File(const QString& name) {
    TFtpListItem entry;
    entry.FileName = name;
    entry.Size = 10;
    entry.SizeAvail = true;
    return entry;
}

QStringList Captions(TFtpListView& list) {
    QStringList captions;
    for (int item = 0; item < list.ItemCount(); ++item)
        captions << list.ItemCaption(item);
    return captions;
}

// The key helpers send their keys to native windows, as the shortcuts and menu letters under test
// depend on Qt's routing. Their ASSERTs leave the helper and not the test, so a menu that did not
// open also shows in the checks that follow.
class MainFrmLanguageTest : public TMainFormFixture<TQuietPrompts> {
protected:
    static void PressKey(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        ASSERT_NE(window, nullptr);
        QTest::keyClick(window, key, modifiers);
    }
    // Opens the menu with Alt and its letter, then picks the item with its letter.
    static void PickFromMenu(TMainForm& form, Qt::Key menuKey, Qt::Key itemKey) {
        PressKey(form.windowHandle(), menuKey, Qt::AltModifier);
        // The popup may appear after the key call has returned, so this waits up to 5 seconds for
        // it.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
        // An open menu is a window of its own, and the item's letter has to go there and not to
        // the main form.
        PressKey(QApplication::activePopupWidget()->windowHandle(), itemKey);
        // The new texts arrive with the LanguageChange events Qt posts to every widget.
        QTest::qWait(50);
    }
    QString StoredLanguage() const {
        return TIniFile(Dir.filePath(QStringLiteral("skerry.ini")))
            .ReadString(QStringLiteral("OPTIONS"), QStringLiteral("LANGUAGE"), QStringLiteral("<none>"));
    }
};

} // namespace

TEST_F(MainFrmLanguageTest, DeutschTurnsEveryTextGermanAtOnce) {
    auto form = ShownForm();
    TMwFernview& component = *form->FtpComponent();
    TFtpListView& list = *component.ListView();
    // Host and user are set without connecting; FtpDisconnect() puts them into the log lines
    // checked further down.
    component.Ftp()->SetHost(QStringLiteral("ftp.example.org"));
    component.Ftp()->SetUsername(QStringLiteral("anna"));
    component.FtpDisconnect(); // empties the list, so the entries come after it
    list.AddListingItem(File(QStringLiteral("Makefile")));
    list.AddListingItem(File(QStringLiteral("x.eeqz")));
    // Sorting by type makes the order depend on translated words. In English "x.eeqz", an "EEQZ
    // File", comes first; in German "Datei" sorts before "EEQZ-Datei", so "Makefile" has to move
    // up.
    component.SortOrderItem()->actions().at(3)->trigger(); // "by Type"
    ASSERT_EQ(Captions(list), QStringList({QStringLiteral("x.eeqz"), QStringLiteral("Makefile")}));
    EXPECT_EQ(list.SubItemText(0, 2), QStringLiteral("EEQZ File"));
    // Kept to prove later that the switch did not rewrite lines already in the log.
    const QStringList englishLog = LogLines(*form);
    ASSERT_TRUE(englishLog.contains(QStringLiteral("Disconnecting from ftp.example.org")));
    EXPECT_TRUE(form->ActionEnglish()->isChecked());
    ExpectNoAcceleratorClash(*form);
    // Has to be taken before the switch, as it is the text each German one is compared with.
    const QMap<QString, QString> english = WindowTexts(*form);

    // Alt+L is the letter of "&Language" and D that of "&Deutsch"; both are read from the English
    // menu.
    PickFromMenu(*form, Qt::Key_L, Qt::Key_D);

    EXPECT_EQ(form->LanguageSwitch()->Language(), TLanguageSwitch::German);
    EXPECT_TRUE(form->ActionGerman()->isChecked());
    EXPECT_FALSE(form->ActionEnglish()->isChecked());
    // Checked while the form is still open: the choice is written when it is made and not when the
    // window closes.
    EXPECT_EQ(StoredLanguage(), QStringLiteral("de"));
    EXPECT_EQ(MenuBarTexts(*form),
              QStringList(
                  {QStringLiteral("&Datei: &Beenden"),
                   QStringLiteral("&Einstellungen: Einstellungen &laden..., Einstellungen &speichern..., |, "
                                  "&Dateibefehle erlauben"),
                   QStringLiteral("F&TP: &Verbinden"), QStringLiteral("&Sprache: &English, &Deutsch")}));
    ExpectNoAcceleratorClash(*form);
    // The tool bar is compared separately from the menus, with its separators in place.
    EXPECT_EQ(ActionTexts(form->ToolBar()->actions()),
              QStringList({QStringLiteral("&Beenden"), QStringLiteral("|"), QStringLiteral("&Verbinden"),
                           QStringLiteral("|"), QStringLiteral("Einstellungen &laden..."),
                           QStringLiteral("Einstellungen &speichern...")}));
    QStringList commands;
    // Command numbers 0 to 6, in the order of the texts expected below.
    for (int command = 0; command < 7; ++command)
        commands << component.CommandAction(command)->text();
    EXPECT_EQ(commands, QStringList({QStringLiteral("Datei herunterladen"), QStringLiteral("Herunterladen"),
                                     QStringLiteral("Löschen"), QStringLiteral("Umbenennen"),
                                     QStringLiteral("Neuer Ordner"), QStringLiteral("Aktualisieren"),
                                     QStringLiteral("Zurück")}));
    EXPECT_EQ(ActionTexts(component.SortOrderItem()->actions()),
              QStringList({QStringLiteral("nach Name"), QStringLiteral("nach Größe"),
                           QStringLiteral("nach Datum"), QStringLiteral("nach Typ")}));
    EXPECT_EQ(component.StopAction()->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(form->CheckBox1()->text(), QStringLiteral("Passiver Modus"));
    EXPECT_EQ(list.ColumnCaption(TFtpListModel::SizeColumn), QStringLiteral("Größe"));

    // Nothing was left in English.
    const QMap<QString, QString> german = WindowTexts(*form);
    // Counts the pairs really compared, as the loop may skip entries.
    int compared = 0;
    for (auto text = english.cbegin(); text != english.cend(); ++text) {
        // Leaves out words that are the same in German and keys that have no text in the second
        // snapshot.
        if (SameInBothLanguages.contains(text.value()) || !german.contains(text.key()))
            continue;
        ++compared;
        EXPECT_NE(german.value(text.key()), text.value()) << text.key().toStdString();
    }
    // Guards the loop above: if the keys no longer matched, it would skip everything and pass
    // without having compared a single text.
    EXPECT_GT(compared, 60);

    // The listed entries' own type texts, in type order anew.
    EXPECT_EQ(Captions(list), QStringList({QStringLiteral("Makefile"), QStringLiteral("x.eeqz")}));
    // Row 0 is now "Makefile": the type texts and the order have both followed the language,
    // without the entries being added again.
    EXPECT_EQ(list.SubItemText(0, 2), QStringLiteral("Datei"));
    EXPECT_EQ(list.SubItemText(1, 2), QStringLiteral("EEQZ-Datei"));

    // Lines written before stay; new ones are German; Qt's own dialogs speak German too.
    component.FtpDisconnect();
    const QStringList log = LogLines(*form);
    // The disconnect must have added lines; otherwise the search for German ones below would have
    // nothing new to find.
    ASSERT_GT(log.size(), englishLog.size());
    // The old log has to be the unchanged beginning of the new one.
    EXPECT_EQ(log.mid(0, englishLog.size()), englishLog);
    EXPECT_TRUE(log.contains(QStringLiteral("Trenne die Verbindung zu ftp.example.org")));
    EXPECT_TRUE(log.contains(QStringLiteral("Benutzer anna ist von ftp.example.org getrennt")));
    // Asks for a text from Qt's own catalogue and not the program's, so it passes when Qt's German
    // translation is installed as well.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Ja"));
    EXPECT_TRUE(Prompts->Errors.isEmpty()) << Prompts->Errors.join(u'\n').toStdString();
}

// The stored choice counts from the start; "English" turns the window back and is stored.
TEST_F(MainFrmLanguageTest, TheStoredLanguageComesBackAndEnglishReturns) {
    // Both files must exist before ShownForm(), because the stored language and the recent-file
    // list are checked as the form comes up.
    WriteFile(QStringLiteral("skerry.ini"), "[OPTIONS]\nLANGUAGE=de\n[RECENT]\nFILE1=./site.ini\n");
    WriteFile(QStringLiteral("site.ini"), "[CONNECTION]\nSERVERNAME=site\n");
    auto form = ShownForm();
    EXPECT_TRUE(form->ActionGerman()->isChecked());
    // A recent file stands ahead of Quit with a number as its letter and a separator after it.
    EXPECT_EQ(MenuBarTexts(*form).first(), QStringLiteral("&Datei: &1 ./site.ini, |, &Beenden"));
    // Ends the test unless there is exactly one entry, as element 0 is read next.
    ASSERT_EQ(form->RecentFileActions().size(), 1);
    EXPECT_EQ(form->RecentFileActions()[0]->statusTip(),
              QStringLiteral("Die Verbindungseinstellungen aus ./site.ini laden"));
    EXPECT_EQ(form->FtpComponent()->CommandAction(1)->toolTip(),
              QStringLiteral("Den ausgewählten Ordner herunterladen"));

    // The window is German now, so the menu opens with S, where the English one takes L.
    PickFromMenu(*form, Qt::Key_S, Qt::Key_E); // "&Sprache", "&English"

    EXPECT_EQ(form->LanguageSwitch()->Language(), TLanguageSwitch::English);
    EXPECT_EQ(StoredLanguage(), QStringLiteral("en"));
    EXPECT_EQ(MenuBarTexts(*form),
              QStringList(
                  {QStringLiteral("&File: &1 ./site.ini, |, &Quit"),
                   QStringLiteral("&Settings: &Load settings..., &Save settings..., |, Allow &file commands"),
                   QStringLiteral("F&TP: &Connect"), QStringLiteral("&Language: &English, &Deutsch")}));
    // The list is asked for again instead of keeping a pointer from before, since the switch
    // replaces these actions. The file name inside the text stays as it is.
    EXPECT_EQ(form->RecentFileActions()[0]->statusTip(),
              QStringLiteral("Load the connection settings of ./site.ini"));
    EXPECT_EQ(form->FtpComponent()->CommandAction(1)->toolTip(),
              QStringLiteral("Download the selected folder"));
    EXPECT_TRUE(Prompts->Errors.isEmpty()) << Prompts->Errors.join(u'\n').toStdString();
}

// Type texts, dates and numbers of the list and the log take the language's formats at once;
// the formats in use before come back when the window goes.
TEST_F(MainFrmLanguageTest, DeutschFormatsTypesDatesAndNumbers) {
    // A default-made QLocale is a copy of the application's current default, kept for the
    // comparison at the end.
    const QLocale before;
    {
        // The form lives in an inner block, so it is destroyed, and the locale put back, before
        // the last check.
        auto form = ShownForm();
        TMwFernview& component = *form->FtpComponent();
        TFtpListView& list = *component.ListView();
        // Empties the list before the two entries are added.
        component.FtpDisconnect();
        TFtpListItem folder;
        folder.FileName = QStringLiteral("docs");
        folder.ItemType = litDirectory;
        TFtpListItem file = File(QStringLiteral("big.zzq"));
        // 2048 * 1024 is 2097152 bytes, shown as 2048 KB. Four digits are needed for the thousands
        // separator to appear: "2,048" in English, "2.048" in German.
        file.Size = 2048 * 1024;
        file.ModifiedDate = QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15));
        list.AddListingItem(folder);
        list.AddListingItem(file);
        ASSERT_EQ(Captions(list), QStringList({QStringLiteral("docs"), QStringLiteral("big.zzq")}));
        EXPECT_EQ(list.SubItemText(0, 2), QStringLiteral("folder"));
        // SubItemText counts from the first column after the name: 0 is the size, 1 the date and 2
        // the type.
        EXPECT_EQ(list.SubItemText(1, 0), QStringLiteral("2,048 KB"));
        EXPECT_EQ(list.SubItemText(1, 1), QStringLiteral("3/5/24 2:30:15 PM"));

        PickFromMenu(*form, Qt::Key_L, Qt::Key_D);

        EXPECT_EQ(list.SubItemText(0, 2), QStringLiteral("Ordner"));
        EXPECT_EQ(list.SubItemText(1, 0), QStringLiteral("2.048 KB"));
        EXPECT_EQ(list.SubItemText(1, 1), QStringLiteral("05.03.24 14:30:15"));
        // The model counts its columns by its own constants; asked directly, it must give the same
        // text as the view's accessor.
        EXPECT_EQ(list.Model()->data(list.Model()->index(1, TFtpListModel::DateColumn), Qt::DisplayRole).toString(),
                  QStringLiteral("05.03.24 14:30:15"));
        // A QLocale made here without arguments takes the default, which shows that the switch
        // changed it for the application and not just for the list.
        EXPECT_EQ(QLocale().toString(1048576), QStringLiteral("1.048.576")); // the log's byte counts

        PickFromMenu(*form, Qt::Key_S, Qt::Key_E); // "&Sprache", "&English"
        EXPECT_EQ(list.SubItemText(0, 2), QStringLiteral("folder"));
        EXPECT_EQ(list.SubItemText(1, 0), QStringLiteral("2,048 KB"));
    }
    // Holds after the window is gone: the default that was set for it must not reach later code in
    // the same process.
    EXPECT_EQ(QLocale(), before);
}

// Without a stored choice the window speaks the desktop's language when it is one of ours.
TEST(LanguageSwitch, TheDesktopLanguageIsTheFirstOfOurs) {
    // The region after "-" or "_" does not matter, and unknown languages are passed over: "fr-FR",
    // "de-CH", "en" gives "de", as French is skipped and German comes before English. With "en-GB"
    // ahead of "de" the result is "en". A list with no known language, or an empty one, also gives
    // "en".
    const struct {
        QStringList Desktop;
        QString Expected;
    } cases[] = {
        {{QStringLiteral("de-DE")}, QStringLiteral("de")},
        {{QStringLiteral("de_AT"), QStringLiteral("en")}, QStringLiteral("de")},
        {{QStringLiteral("fr-FR"), QStringLiteral("de-CH"), QStringLiteral("en")}, QStringLiteral("de")},
        {{QStringLiteral("en-GB"), QStringLiteral("de")}, QStringLiteral("en")},
        {{QStringLiteral("fr-FR")}, QStringLiteral("en")},
        {{}, QStringLiteral("en")},
    };
    // Tests the choice as a plain function of the list, without a form; a failure prints the
    // desktop languages of its row.
    for (const auto& each : cases)
        EXPECT_EQ(TLanguageSwitch::FirstKnownLanguage(each.Desktop), each.Expected)
            << each.Desktop.join(u',').toStdString();
}
