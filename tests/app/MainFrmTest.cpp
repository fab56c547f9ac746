// The main window: layout, commands, settings files, the title rule, the connect rule, and
// connecting through the window's command against a real FTP server on loopback.
#include "tests/component/support/FernviewIdle.h"
#include "app/MainFrm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QWindow>
#include <gtest/gtest.h>

#include "app/ConnectionSettings.h"
#include "component/Fernview.h"
#include "platform/gui/ErrorHandler.h"
#include "platform/gui/PromptService.h"
#include "tests/app/support/MainFormFixture.h"
#include "tests/support/FtpTestServer.h"
#include "view/FtpGuiParts.h"
#include "view/FtpListView.h"

namespace {

// Answers the window's dialogs from the test and records what they were asked.
class TFakePrompts : public IPromptService {
public:
    QString SaveAnswer;
    QStringList OpenAnswer;
    QStringList Asked; // one line per dialog: its kind and arguments

    bool AskYesNo(QWidget*, const QString& message) override {
        Asked << QStringLiteral("yesno|") + message;
        return false;
    }
    void ShowError(QWidget*, const QString& message) override { Asked << QStringLiteral("error|") + message; }
    bool InputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                         const QString& filter) override {
        return SaveFileName(parent, caption, fileName, filter, QString());
    }
    QString SaveFileName(QWidget*, const QString& caption, const QString& fileName, const QString& filter,
                         const QString& defaultSuffix) override {
        Asked << QStringLiteral("save|%1|%2|%3|%4").arg(caption, fileName, filter, defaultSuffix);
        return SaveAnswer;
    }
    QStringList OpenFileNames(QWidget*, const QString&, const QString& folder,
                              const QString& filter) override {
        Asked << QStringLiteral("open|%1|%2").arg(folder, filter);
        return OpenAnswer;
    }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

class MainFrmTest : public TMainFormFixture<TFakePrompts> {
protected:
    static void ClickConnect(TMainForm& form) {
        QTest::mouseClick(form.ToolBar()->widgetForAction(form.ActionConnect()), Qt::LeftButton);
    }
    static QStringList Captions(TFtpListView& list) {
        QStringList captions;
        for (int i = 0; i < list.ItemCount(); ++i)
            captions << list.ItemCaption(i);
        captions.sort();
        return captions;
    }
};

// ---- layout and commands ---------------------------------------------------------------

TEST_F(MainFrmTest, LayoutBoxesAndTabOrder) {
    TMainForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("..."));
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    EXPECT_EQ(form.size(), QSize(962, 575));
    EXPECT_EQ(form.minimumWidth(), 640);
    EXPECT_EQ(form.ConnectionPanel()->width(), 203);
    struct TBox {
        QLineEdit* Box;
        QRect Geometry;
        QString Hint;
    };
    const QList<TBox> boxes = {
        {form.EditServer(), QRect(4, 36, 185, 21), QStringLiteral("FTP Server Name")},
        {form.EditUser(), QRect(4, 83, 185, 21), QStringLiteral("Your login (username)")},
        {form.EditPass(), QRect(4, 134, 185, 21), QString()},
        {form.EditDir(), QRect(4, 202, 185, 21), QStringLiteral("Initial remote directory")}};
    for (const TBox& box : boxes) {
        EXPECT_EQ(box.Box->geometry(), box.Geometry) << box.Box->objectName().toStdString();
        EXPECT_EQ(box.Box->toolTip(), box.Hint) << box.Box->objectName().toStdString();
    }
    EXPECT_EQ(form.EditPass()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(
        form.EditPass()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, form.EditPass()),
        int(u'*'));
    EXPECT_EQ(form.CheckBox1()->text(), QStringLiteral("Passive Mode"));
    EXPECT_EQ(form.CheckBox1()->pos(), QPoint(4, 245));
    // "Remember password" under the password box moves the boxes below it down by one row.
    EXPECT_EQ(form.CheckRememberPassword()->pos(), QPoint(4, 159));
    EXPECT_EQ(form.CheckRememberPassword()->text(), QStringLiteral("Remember password"));

    // The server box has the focus; Tab walks the boxes in their order.
    const QList<QWidget*> order = {form.EditServer(), form.EditUser(), form.EditPass(), form.EditDir(),
                                   form.CheckBox1()};
    for (int i = 0; i < order.size(); ++i) {
        ASSERT_EQ(QApplication::focusWidget(), order[i]) << "step " << i;
        if (i + 1 < order.size())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }

    // The component fills the host panel inside its 6-pixel border, owned by the window,
    // loaded, with the seven component images.
    TMwFernview* component = form.FtpComponent();
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(form.HostPanel()->isAncestorOf(component));
    EXPECT_EQ(component->geometry(), form.HostPanel()->rect().adjusted(6, 6, -6, -6));
    EXPECT_TRUE(
        component->LogPanel()->LogMemo()->toPlainText().startsWith(QStringLiteral("TMwFernview 3.0")));
    ASSERT_TRUE(component->FtpOptionsView()->ActionImages.has_value());
    EXPECT_EQ(component->FtpOptionsView()->ActionImages->size(), 7);
    EXPECT_TRUE(component->FtpClientPrivileges().IsEmpty());
}

// What a menu shows: hidden entries (the recent files' separator while there are none) left out.
QStringList Texts(const QList<QAction*>& actions) {
    QStringList texts;
    for (QAction* action : actions)
        if (action->isVisible())
            texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

TEST_F(MainFrmTest, CommandsMenusAndToolbar) {
    TMainForm form;
    QStringList menus;
    for (QAction* menu : form.menuBar()->actions())
        menus << menu->text() + QStringLiteral(": ") +
                     Texts(menu->menu()->actions()).join(QStringLiteral(", "));
    EXPECT_EQ(menus, QStringList({QStringLiteral("&File: &Quit"),
                                  QStringLiteral("&Settings: &Load settings..., &Save settings..., |, "
                                                 "Allow &file commands"),
                                  QStringLiteral("F&TP: &Connect"),
                                  QStringLiteral("&Language: &English, &Deutsch")}));
    EXPECT_EQ(Texts(form.ToolBar()->actions()),
              QStringList({QStringLiteral("&Quit"), QStringLiteral("|"), QStringLiteral("&Connect"),
                           QStringLiteral("|"), QStringLiteral("&Load settings..."),
                           QStringLiteral("&Save settings...")}));

    struct TCommand {
        QAction* Action;
        QString Category;
        int Image; // -1: none
        bool Enabled;
    };
    const QList<TCommand> commands = {
        {form.FileExit1(), QStringLiteral("File"), 0, true},
        {form.ActionConnect(), QStringLiteral("FTP"), 4, false}, // boxes still empty
        {form.ActionLoad(), QStringLiteral("Settings"), 2, true},
        {form.ActionSave(), QStringLiteral("Settings"), 1, true},
        {form.ActionEnglish(), QStringLiteral("Language"), -1, true},
        {form.ActionGerman(), QStringLiteral("Language"), -1, true},
        {form.ActionFileCommands(), QStringLiteral("Settings"), -1, true}};
    for (const TCommand& command : commands) {
        const std::string name = command.Action->objectName().toStdString();
        EXPECT_EQ(command.Action->property("Category").toString(), command.Category) << name;
        EXPECT_EQ(command.Action->isEnabled(), command.Enabled) << name;
        if (command.Image < 0)
            EXPECT_TRUE(command.Action->icon().isNull()) << name;
        else
            EXPECT_EQ(command.Action->icon().cacheKey(), form.ImageList1().at(command.Image).cacheKey())
                << name;
    }
    EXPECT_TRUE(form.ActionConnect()->isCheckable());
    EXPECT_EQ(form.FileExit1()->toolTip(), QStringLiteral("Exit"));
    EXPECT_EQ(form.FileExit1()->statusTip(), QStringLiteral("Exit application."));

    form.show();
    form.FileExit1()->trigger();
    EXPECT_FALSE(form.isVisible());
}

// Every image is drawn (no icon theme needed), 16 by 16, and no two are alike.
TEST_F(MainFrmTest, CommandImagesAreDrawnAndDistinct) {
    TMainForm form;
    for (const QList<QIcon>& images : {form.ImageList1(), form.ImageList2()}) {
        QList<QImage> drawn;
        for (const QIcon& icon : images) {
            const QImage image = icon.pixmap(QSize(16, 16), 1.0).toImage();
            EXPECT_EQ(image.size(), QSize(16, 16));
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    opaque += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
            EXPECT_GT(opaque, 30) << "image " << drawn.size();
            for (const QImage& other : drawn)
                EXPECT_NE(image, other) << "image " << drawn.size();
            drawn << image;
        }
    }
    EXPECT_EQ(form.ImageList1().size(), 5);
    EXPECT_EQ(form.ImageList2().size(), 7);
}

// ---- settings files --------------------------------------------------------------------

TEST_F(MainFrmTest, FirstStartInAnEmptyFolderShowsTheDefaults) {
    auto form = ShownForm();
    EXPECT_EQ(form->EditServer()->text(), QStringLiteral("localhost"));
    EXPECT_EQ(form->EditUser()->text(), QStringLiteral("anonymous"));
    EXPECT_EQ(form->EditDir()->text(), QString());
    EXPECT_TRUE(form->CheckBox1()->isChecked());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Skerry - "));
    EXPECT_TRUE(form->SettingsFileName().isEmpty());
    EXPECT_TRUE(QDir(Dir.path()).isEmpty()) << "nothing is written at start";
    EXPECT_TRUE(Prompts->Asked.isEmpty());
}

TEST_F(MainFrmTest, SaveThenNextStartThenLoadAnother) {
    {
        auto form = ShownForm();
        form->EditServer()->setText(QStringLiteral("myserver"));
        form->EditUser()->setText(QStringLiteral("bob"));
        form->EditPass()->setText(QStringLiteral("pass-never-on-disk"));
        form->EditDir()->setText(QStringLiteral("/pub"));
        form->CheckBox1()->setChecked(false);
        Prompts->SaveAnswer = QStringLiteral("./myserver.ini");
        form->ActionSave()->trigger();
        EXPECT_EQ(Prompts->Asked, QStringList(QStringLiteral(
                                      "save|Save connection settings|./myserver.ini|INI files (*.ini)|ini")));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Skerry - ./myserver.ini"));
    }
    EXPECT_EQ(
        ContentOf(QStringLiteral("myserver.ini")),
        QByteArray("[CONNECTION]\nSERVERNAME=myserver\nUSERNAME=bob\nHOMEDIR=/pub\nPASSIVE=0\nTLS=0\nPROTOCOL=FTP\n"));
    const QString defaultFile = Dir.filePath(QStringLiteral("skerry.ini"));
    EXPECT_EQ(ReadDefaultSettingsFileName(defaultFile), QStringLiteral("./myserver.ini"));

    auto next = ShownForm();
    EXPECT_EQ(next->EditServer()->text(), QStringLiteral("myserver"));
    EXPECT_EQ(next->EditUser()->text(), QStringLiteral("bob"));
    EXPECT_EQ(next->EditPass()->text(), QString());
    EXPECT_EQ(next->EditDir()->text(), QStringLiteral("/pub"));
    EXPECT_FALSE(next->CheckBox1()->isChecked());
    EXPECT_EQ(next->windowTitle(), QStringLiteral("Skerry - ./myserver.ini"));

    WriteFile(QStringLiteral("Other.INI"), "[Connection]\nServerName = \"other host\"\nPASSIVE=5\n");
    Prompts->Asked.clear();
    Prompts->OpenAnswer = {QStringLiteral("./Other.INI")};
    next->ActionLoad()->trigger();
    EXPECT_EQ(Prompts->Asked, QStringList(QStringLiteral("open|config|INI files (*.ini)")));
    EXPECT_EQ(next->EditServer()->text(), QStringLiteral("other host"));
    EXPECT_EQ(next->EditUser()->text(), QStringLiteral("anonymous"));
    EXPECT_EQ(next->EditDir()->text(), QString());
    EXPECT_TRUE(next->CheckBox1()->isChecked());
    EXPECT_EQ(next->windowTitle(), QStringLiteral("Skerry - ./Other.INI")); // the path as it is
    EXPECT_EQ(ReadDefaultSettingsFileName(defaultFile), QStringLiteral("./myserver.ini"))
        << "loading leaves the file to load at start alone";
    EXPECT_TRUE(FilesContaining("pass-never-on-disk").isEmpty());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// The dialog adds ".ini" itself (its default suffix), so that it asks before replacing the
// file of the full name; the window writes to the name the dialog gives back.
TEST_F(MainFrmTest, SaveKeepsTheRestOfAnExistingFile) {
    WriteFile(QStringLiteral("site.ini"), "; mine\n[CONNECTION]\nPASSWORD=old\nUSERNAME=x\n[EXTRA]\nA=1\n");
    auto form = ShownForm();
    form->EditServer()->setText(QStringLiteral("h"));
    Prompts->SaveAnswer = QStringLiteral("./site.ini");
    form->ActionSave()->trigger();
    EXPECT_TRUE(Prompts->Asked.last().endsWith(QStringLiteral("|ini")))
        << Prompts->Asked.last().toStdString();
    EXPECT_EQ(form->SettingsFileName(), QStringLiteral("./site.ini"));
    EXPECT_EQ(ContentOf(QStringLiteral("site.ini")),
              QByteArray("; mine\n[CONNECTION]\nPASSWORD=old\nUSERNAME=anonymous\n"
                         "SERVERNAME=h\nHOMEDIR=\nPASSIVE=1\nTLS=0\nPROTOCOL=FTP\n[EXTRA]\nA=1\n"));
}

// What the boxes hold reads back exactly, blanks and quotes at the ends included; a box
// holding a line break (pasted text) is refused with a clear message and nothing is written.
TEST_F(MainFrmTest, SavedBoxesReadBackExactlyAndLineBreaksAreRefused) {
    auto form = ShownForm();
    form->EditServer()->setText(QStringLiteral(" host "));
    form->EditUser()->setText(QStringLiteral("\"bob\""));
    form->EditDir()->setText(QStringLiteral("/My Docs "));
    Prompts->SaveAnswer = QStringLiteral("./site.ini");
    form->ActionSave()->trigger();
    ASSERT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    auto next = ShownForm();
    EXPECT_EQ(next->EditServer()->text(), QStringLiteral(" host "));
    EXPECT_EQ(next->EditUser()->text(), QStringLiteral("\"bob\""));
    EXPECT_EQ(next->EditDir()->text(), QStringLiteral("/My Docs "));

    const QByteArray before = ContentOf(QStringLiteral("site.ini"));
    next->EditDir()->setText(QStringLiteral("/pub\nPASSIVE=0\r\nTLS=0"));
    next->ActionSave()->trigger();
    EXPECT_EQ(Errors,
              QStringList(QStringLiteral("The value for HOMEDIR holds a line break; nothing was written")));
    EXPECT_EQ(ContentOf(QStringLiteral("site.ini")), before);
}

TEST_F(MainFrmTest, CancelledDialogsChangeNothing) {
    auto form = ShownForm();
    form->ActionSave()->trigger();
    form->ActionLoad()->trigger();
    EXPECT_EQ(Prompts->Asked.size(), 2);
    EXPECT_TRUE(QDir(Dir.path()).isEmpty());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Skerry - "));
    EXPECT_TRUE(form->SettingsFileName().isEmpty());
}

TEST_F(MainFrmTest, AnUnwritableFileStopsTheSaveWithAnError) {
    auto form = ShownForm();
    Prompts->SaveAnswer = QStringLiteral("no-such-folder/site.ini");
    form->ActionSave()->trigger();
    EXPECT_EQ(Errors, QStringList(QStringLiteral("Unable to write to no-such-folder/site.ini")));
    EXPECT_EQ(form->SettingsFileName(), QStringLiteral("no-such-folder/site.ini"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Skerry - ")) << "the title is not updated";
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("skerry.ini"))))
        << "the default file is not written";
}

TEST_F(MainFrmTest, APasswordLineInASettingsFileIsIgnored) {
    WriteFile(QStringLiteral("site.ini"),
              "[CONNECTION]\nSERVERNAME=s\nPASSWORD=from-file\nEditPass=from-file\n");
    auto form = ShownForm();
    form->EditPass()->setText(QStringLiteral("typed"));
    Prompts->OpenAnswer = {QStringLiteral("site.ini")};
    form->ActionLoad()->trigger();
    EXPECT_EQ(form->EditServer()->text(), QStringLiteral("s"));
    EXPECT_EQ(form->EditPass()->text(), QStringLiteral("typed"));
}

struct TTitleCase {
    const char* Id;
    QString SettingsFile;
    QString Title;
};

class MainFrmTitleTest : public MainFrmTest, public ::testing::WithParamInterface<TTitleCase> {};

// The path as it is: on Linux a lower-cased path names another file, or none.
TEST_P(MainFrmTitleTest, ShowsThePathAsItIs) {
    auto form = ShownForm();
    Prompts->OpenAnswer = {GetParam().SettingsFile};
    form->ActionLoad()->trigger();
    ASSERT_NE(form->windowHandle(), nullptr);
    EXPECT_EQ(form->windowHandle()->title(), GetParam().Title) << "the title as the desktop shows it";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainFrmTitleTest,
    ::testing::Values(TTitleCase{"WindowsPath", QStringLiteral("C:\\Work\\Site.INI"),
                                 QStringLiteral("Skerry - C:\\Work\\Site.INI")},
                      TTitleCase{"NonAsciiKept", QStringLiteral("./\u00c4RGER/\u00dcBER.INI"),
                                 QStringLiteral("Skerry - ./\u00c4RGER/\u00dcBER.INI")},
                      TTitleCase{"AlreadyLower", QStringLiteral("/home/a/b.ini"),
                                 QStringLiteral("Skerry - /home/a/b.ini")},
                      TTitleCase{"ModifiedMarkIsText", QStringLiteral("./A[*]B[*][*].ini"),
                                 QStringLiteral("Skerry - ./A[*]B[*][*].ini")}),
    [](const auto& info) { return std::string(info.param.Id); });

// ---- file commands -----------------------------------------------------------------------

TEST_F(MainFrmTest, FileCommandsAreOffByDefault) {
    auto form = ShownForm();
    EXPECT_FALSE(form->ActionFileCommands()->isChecked());
    EXPECT_TRUE(form->ActionFileCommands()->isCheckable());
    EXPECT_TRUE(form->ActionFileCommands()->statusTip().contains(QStringLiteral("next start")));
    EXPECT_FALSE(form->FileCommandsGranted());
    EXPECT_TRUE(form->FtpComponent()->FtpClientPrivileges().IsEmpty());
    EXPECT_TRUE(form->FtpComponent()->ListView()->ReadOnly());
    EXPECT_FALSE(form->RestartNotice()->isVisible());
}

// Ticking writes the option at once and says that it counts from the next start; the next
// window grants every file command before loading the component, and unticking there
// takes them away again from the start after.
TEST_F(MainFrmTest, FileCommandsCountFromTheNextStart) {
    const TFtpPrivileges all = {cpAllowDownload, cpAllowUpload,    cpAllowDelete,
                                cpAllowRename,   cpAllowNewFolder, cpSwitchTransferType};
    {
        auto form = ShownForm();
        form->ActionFileCommands()->trigger();
        EXPECT_TRUE(form->ActionFileCommands()->isChecked());
        EXPECT_EQ(ContentOf(QStringLiteral("skerry.ini")), QByteArray("[OPTIONS]\nFILECOMMANDS=1\n"));
        EXPECT_TRUE(form->FtpComponent()->FtpClientPrivileges().IsEmpty()) << "not before the next start";
        EXPECT_TRUE(form->RestartNotice()->isVisible());
        EXPECT_EQ(form->RestartNotice()->text(),
                  QStringLiteral("File commands are allowed from the next start."));
        form->ActionFileCommands()->trigger();
        EXPECT_FALSE(form->RestartNotice()->isVisible()) << "back to what this start has";
        form->ActionFileCommands()->trigger();
    }
    WriteFile(QStringLiteral("skerry.ini"), "[options]\nFileCommands = 0x1\n[CONNECTIONS]\nDEFAULT=\n");
    auto next = ShownForm();
    EXPECT_TRUE(next->ActionFileCommands()->isChecked());
    EXPECT_TRUE(next->FileCommandsGranted());
    EXPECT_EQ(next->FtpComponent()->FtpClientPrivileges(), all);
    EXPECT_FALSE(next->FtpComponent()->ListView()->ReadOnly())
        << "renaming in place needs the grant at Loaded";
    EXPECT_FALSE(next->RestartNotice()->isVisible());

    next->ActionFileCommands()->trigger();
    EXPECT_EQ(ContentOf(QStringLiteral("skerry.ini")),
              QByteArray("[options]\nFileCommands=0\n[CONNECTIONS]\nDEFAULT=\n"));
    EXPECT_EQ(next->FtpComponent()->FtpClientPrivileges(), all);
    EXPECT_EQ(next->RestartNotice()->text(),
              QStringLiteral("File commands are switched off from the next start."));
    EXPECT_TRUE(next->RestartNotice()->isVisible());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// A window that grants the file commands fetches in binary type: the client is set so before
// the component's Loaded, the menu shows it and the connect logs it, and a file fetched by
// double click is the server's byte for byte. The user can still choose ASCII.
TEST_F(MainFrmTest, WithFileCommandsADoubleClickFetchesBinaryFilesByteForByte) {
    WriteFile(QStringLiteral("skerry.ini"), "[OPTIONS]\nFILECOMMANDS=1\n");
    TFtpTestServer server;
    QByteArray content;
    for (int i = 0; content.size() < 5 * 1024 * 1024; ++i)
        content += QByteArray("\r\n\n\r\0\xff\x1a", 7) + QByteArray::number(i);
    QFile served(QDir(server.Root()).filePath(QStringLiteral("data.bin")));
    ASSERT_TRUE(served.open(QIODevice::WriteOnly));
    served.write(content);
    served.close();

    auto form = ShownForm();
    TMwFernview& component = *form->FtpComponent();
    EXPECT_EQ(component.Ftp()->TransferType(), ftBinary);
    QAction* binary = nullptr;
    for (QAction* item : component.TransferTypeItem()->actions())
        if (item->text() == QStringLiteral("Binary"))
            binary = item;
    ASSERT_NE(binary, nullptr);
    EXPECT_TRUE(binary->isChecked());

    form->EditServer()->setText(QStringLiteral("%1:%2").arg(server.Host()).arg(server.Port()));
    form->EditUser()->setText(server.Username());
    form->EditPass()->setText(server.Password());
    ClickConnect(*form);
    ASSERT_TRUE(component.FtpConnected());
    const QString log = component.LogPanel()->LogMemo()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("\nTransfer type set to Binary\n"))) << log.toStdString();

    const QString local = Dir.filePath(QStringLiteral("fetched.bin"));
    Prompts->SaveAnswer = local;
    auto* view = qobject_cast<QAbstractItemView*>(component.ListView()->CurrentView());
    ASSERT_NE(view, nullptr);
    int row = -1;
    for (int i = 0; i < component.ListView()->ItemCount(); ++i)
        if (component.ListView()->ItemCaption(i) == QStringLiteral("data.bin"))
            row = i;
    ASSERT_GE(row, 0);
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    WaitUntilIdle(component);
    // The window queues the file: it arrives beside the window's input, on a transfer connection.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !component.TransferQueue().Busy(); }, 20000));
    QFile fetched(local);
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly))
        << component.LogPanel()->LogMemo()->toPlainText().toStdString();
    EXPECT_TRUE(fetched.readAll() == content) << "the local copy differs from the server's file";
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();

    for (QAction* item : component.TransferTypeItem()->actions())
        if (item->text() == QStringLiteral("ASCII"))
            item->trigger();
    EXPECT_EQ(component.Ftp()->TransferType(), ftASCII);
}

// The window's folder downloads and drops use [OPTIONS] PARALLEL connections, 4 by default;
// a value outside 1 to 10 is brought into the range, one that is no number counts as missing.
TEST_F(MainFrmTest, ParallelTransfersComeFromTheDefaultSettingsFile) {
    const QList<QPair<QByteArray, int>> cases{{"", 4},
                                              {"[OPTIONS]\nPARALLEL=8\n", 8},
                                              {"[options]\nparallel = 1\n", 1},
                                              {"[OPTIONS]\nPARALLEL=0\n", 1},
                                              {"[OPTIONS]\nPARALLEL=99\n", 10},
                                              {"[OPTIONS]\nPARALLEL=many\n", 4}};
    for (const auto& [content, expected] : cases) {
        WriteFile(QStringLiteral("skerry.ini"), content);
        auto form = ShownForm();
        EXPECT_EQ(form->FtpComponent()->ParallelTransfers(), expected) << content.toStdString();
    }
}

TEST_F(MainFrmTest, AnUnwritableOptionKeepsTheStoredState) {
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("skerry.ini"))); // a folder cannot be written as a file
    auto form = ShownForm();
    form->ActionFileCommands()->trigger();
    EXPECT_EQ(Errors, QStringList(QStringLiteral("Unable to write to ./skerry.ini")));
    EXPECT_FALSE(form->ActionFileCommands()->isChecked());
    EXPECT_FALSE(form->RestartNotice()->isVisible());
}

// ---- connecting --------------------------------------------------------------------------

struct TConnectRuleCase {
    const char* Id;
    QString Server;
    QString Login;
    bool Enabled;
};

class MainFrmConnectRuleTest : public MainFrmTest, public ::testing::WithParamInterface<TConnectRuleCase> {};

TEST_P(MainFrmConnectRuleTest, EnabledExactlyWithServerAndLogin) {
    auto form = ShownForm();
    form->EditServer()->setText(GetParam().Server);
    form->EditUser()->setText(GetParam().Login);
    EXPECT_EQ(form->ActionConnect()->isEnabled(), GetParam().Enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainFrmConnectRuleTest,
    ::testing::Values(TConnectRuleCase{"Both", QStringLiteral("h"), QStringLiteral("u"), true},
                      TConnectRuleCase{"NoLogin", QStringLiteral("h"), QString(), false},
                      TConnectRuleCase{"NoServer", QString(), QStringLiteral("u"), false},
                      TConnectRuleCase{"Neither", QString(), QString(), false},
                      TConnectRuleCase{"BlankIsNotEmpty", QStringLiteral(" "), QStringLiteral(" "), true}),
    [](const auto& info) { return std::string(info.param.Id); });

TEST_F(MainFrmTest, TypingAwayTheLoginDisablesConnect) {
    auto form = ShownForm();
    ASSERT_TRUE(form->ActionConnect()->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // to the login box
    ASSERT_EQ(QApplication::focusWidget(), form->EditUser());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_FALSE(form->ActionConnect()->isEnabled());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    EXPECT_TRUE(form->ActionConnect()->isEnabled());
}

TEST_F(MainFrmTest, ConnectAndDisconnectThroughTheCommand) {
    TFtpTestServer server;
    QDir root(server.Root());
    ASSERT_TRUE(root.mkpath(QStringLiteral("beta")));
    QFile(root.filePath(QStringLiteral("alpha.txt"))).open(QIODevice::WriteOnly);
    QFile inner(root.filePath(QStringLiteral("beta/inner.bin")));
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));
    inner.write(QByteArray(5000, 'x'));
    inner.close();

    auto form = ShownForm();
    form->EditServer()->setText(QStringLiteral("%1:%2").arg(server.Host()).arg(server.Port()));
    form->EditUser()->setText(server.Username());
    form->EditPass()->setText(server.Password());
    TFtpListView& list = *form->FtpComponent()->ListView();

    // Passive mode (the default) and the login directory.
    ClickConnect(*form);
    EXPECT_TRUE(form->ActionConnect()->isChecked());
    ASSERT_TRUE(form->FtpComponent()->FtpConnected());
    EXPECT_EQ(Captions(list), QStringList({QStringLiteral("alpha.txt"), QStringLiteral("beta")}));
    ClickConnect(*form);
    EXPECT_FALSE(form->ActionConnect()->isChecked());
    EXPECT_FALSE(form->FtpComponent()->FtpConnected());
    EXPECT_EQ(list.ItemCount(), 0);

    // Active mode and an initial directory, copied from the boxes at the next connect.
    server.ClearCommands();
    form->CheckBox1()->setChecked(false);
    form->EditDir()->setText(QStringLiteral("/beta"));
    ClickConnect(*form);
    ASSERT_TRUE(form->FtpComponent()->FtpConnected());
    EXPECT_EQ(Captions(list), QStringList({QStringLiteral(".."), QStringLiteral("inner.bin")}));
    const QString commands = server.Commands().join(u'\n');
    EXPECT_TRUE(commands.contains(QStringLiteral("CWD /beta"))) << commands.toStdString();
    EXPECT_TRUE(commands.contains(QStringLiteral("PORT")) || commands.contains(QStringLiteral("EPRT")))
        << commands.toStdString();
    EXPECT_FALSE(commands.contains(QStringLiteral("PASV"))) << commands.toStdString();

    // Emptying the login blocks the command, disconnecting included.
    form->EditUser()->clear();
    EXPECT_FALSE(form->ActionConnect()->isEnabled());
    form->EditUser()->setText(server.Username());
    ClickConnect(*form);
    EXPECT_FALSE(form->FtpComponent()->FtpConnected());

    Prompts->SaveAnswer = QStringLiteral("./site.ini");
    form->ActionSave()->trigger();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_TRUE(FilesContaining(server.Password().toUtf8()).isEmpty())
        << FilesContaining("secret").join(u' ').toStdString();
}

// Errors raised by the connect command (a missing password here) go to the application's
// handler; the command behaves like a button: not connected, it is not pressed, and the next
// click connects again (not a "Disconnecting" first).
TEST_F(MainFrmTest, ConnectErrorsReachTheErrorHandler) {
    auto form = ShownForm();
    form->EditServer()->setText(QStringLiteral("127.0.0.1:1"));
    ClickConnect(*form);
    EXPECT_EQ(Errors, QStringList(QStringLiteral("IdFTP.Password must be specified")));
    EXPECT_FALSE(form->ActionConnect()->isChecked());
    Errors.clear();
    ClickConnect(*form);
    EXPECT_FALSE(form->ActionConnect()->isChecked());
    EXPECT_EQ(Errors, QStringList(QStringLiteral("IdFTP.Password must be specified")));
}

} // namespace
