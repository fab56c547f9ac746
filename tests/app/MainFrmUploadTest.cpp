// The "Upload..." command: with the file commands allowed it stands in the tool bar, the "FTP"
// menu and the list's popup, asks the prompt service for files or folders and uploads them as a
// drop does; without them it is nowhere.
#include <QAction>
#include <QApplication>
#include <QTreeView>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include "app/MainFrm.h"
#include "component/Fernview.h"
#include "tests/app/support/MainFormFixture.h"
#include "tests/support/FtpTestServer.h"
#include "view/FtpListView.h"

namespace {

class TUploadPrompts : public IPromptService {
public:
    QStringList Sources; // the answer of the upload dialog
    QStringList Asked;
    bool AskYesNo(QWidget*, const QString& message) override {
        Asked << message;
        return true;
    }
    void ShowError(QWidget*, const QString& message) override { Asked << QStringLiteral("error ") + message; }
    bool InputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
    QStringList UploadSources(QWidget*, const QString& caption, const QString&) override {
        Asked << QStringLiteral("upload ") + caption;
        return Sources;
    }
};

class MainFrmUpload : public TMainFormFixture<TUploadPrompts> {
protected:
    void WriteLocal(const QString& name, const QByteArray& content) {
        QFile file(Local.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    std::unique_ptr<TMainForm> ConnectedForm() {
        auto form = ShownForm();
        form->EditServer()->setText(Server.Host() + u':' + QString::number(Server.Port()));
        form->EditUser()->setText(Server.Username());
        form->EditPass()->setText(Server.Password());
        form->ActionConnect()->trigger();
        EXPECT_TRUE(form->FtpComponent()->FtpConnected());
        return form;
    }

    TFtpTestServer Server;
    QTemporaryDir Local;
};

TEST_F(MainFrmUpload, PicksFilesAndFoldersAndUploadsThemAsADropDoes) {
    WriteFile(QStringLiteral("skerry.ini"), "[OPTIONS]\nFILECOMMANDS=1\n");
    ASSERT_TRUE(QDir(Local.path()).mkpath(QStringLiteral("photos/2024")));
    WriteLocal(QStringLiteral("notes.txt"), "some notes\n");
    WriteLocal(QStringLiteral("photos/2024/one.jpg"), "jpeg");
    auto form = ConnectedForm();
    ASSERT_FALSE(HasFailure());
    TMwFernview& component = *form->FtpComponent();
    QAction* upload = component.UploadAction();
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->text(), QStringLiteral("&Upload..."));
    EXPECT_TRUE(upload->isVisible());
    EXPECT_TRUE(upload->isEnabled());
    EXPECT_TRUE(form->ToolBar()->actions().contains(upload));
    EXPECT_TRUE(component.PopupMenu()->actions().contains(upload));
    bool inFtpMenu = false;
    for (QAction* menu : form->menuBar()->actions())
        if (menu->menu() && menu->menu()->actions().contains(form->ActionConnect()))
            inFtpMenu = menu->menu()->actions().contains(upload);
    EXPECT_TRUE(inFtpMenu);

    Prompts->Sources = {Local.filePath(QStringLiteral("notes.txt")), Local.filePath(QStringLiteral("photos"))};
    QWidget* list = component.ListView()->DetailsView();
    list->setFocus();
    upload->trigger();
    EXPECT_EQ(QApplication::focusWidget(), list); // as after a drop: the focus stays in the list

    EXPECT_EQ(Prompts->Asked, QStringList({QStringLiteral("upload Upload to /")}));
    QFile notes(Server.Root() + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), QByteArray("some notes\n"));
    EXPECT_TRUE(QFile::exists(Server.Root() + QStringLiteral("/photos/2024/one.jpg")));
    QStringList captions;
    for (int i = 0; i < component.ListView()->ItemCount(); ++i)
        captions << component.ListView()->ItemCaption(i);
    EXPECT_EQ(captions, QStringList({QStringLiteral("photos"), QStringLiteral("notes.txt")}));

    // Cancelled: nothing happens.
    Prompts->Sources.clear();
    Prompts->Asked.clear();
    upload->trigger();
    EXPECT_EQ(Prompts->Asked.size(), 1);
    EXPECT_FALSE(component.CommandRunning());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(MainFrmUpload, WithoutFileCommandsThereIsNoUpload) {
    auto form = ConnectedForm();
    ASSERT_FALSE(HasFailure());
    QAction* upload = form->FtpComponent()->UploadAction();
    ASSERT_NE(upload, nullptr);
    EXPECT_FALSE(upload->isVisible());
    EXPECT_FALSE(upload->isEnabled());
    EXPECT_FALSE(form->ToolBar()->actions().contains(upload));
    Prompts->Sources = {QStringLiteral("/etc/hostname")};
    form->FtpComponent()->UploadChosen();
    EXPECT_TRUE(Prompts->Asked.isEmpty());
    EXPECT_FALSE(QFile::exists(Server.Root() + QStringLiteral("/hostname")));
}

} // namespace
