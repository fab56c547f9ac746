// The main window over SFTP against the scripted asyncssh server: an sftp:// address typed
// into the Server box, the host key asked about once, the folder listed and another opened
// with the keyboard, all through the top-level window; and a settings file that keeps SFTP.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include "app/MainFrm.h"
#include "component/Fernview.h"
#include "tests/app/support/MainFormFixture.h"
#include "tests/support/SftpTestServers.h"
#include "view/FtpListView.h"

namespace {

// Records the host key questions and answers them with "Trust once"; every other question
// is declined.
class TSftpFormPrompts : public IPromptService {
public:
    // Caption and message of each AskChoice call, joined by "|", so the test can count the
    // questions and search their text.
    QStringList HostKeyQuestions;
    QStringList Errors;
    // AskChoice returns this number whatever buttons it is offered; 1 is the "Trust once" answer.
    int ChoiceAnswer = 1;

    bool AskYesNo(QWidget*, const QString&) override { return false; }
    void ShowError(QWidget*, const QString& message) override { Errors << message; }
    bool InputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    int AskChoice(QWidget*, const QString& caption, const QString& message, const QStringList&, int,
                  const QString&, bool& checked) override {
        HostKeyQuestions << caption + u'|' + message;
        // An out parameter: it is set on each call, so the answer does not depend on what the
        // caller passed in.
        checked = false;
        return ChoiceAnswer;
    }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

class MainFrmSftp : public TMainFormFixture<TSftpFormPrompts> {
protected:
    // The keys go to the native window and not to a box, so they reach whichever widget has the
    // focus; set the focus first. toLatin1() turns a character outside Latin-1 into 0, so the text
    // has to stay within it.
    void TypeIntoWindow(TMainForm& form, const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(form.windowHandle(), c.toLatin1());
    }
    // Gives the first row whose caption matches exactly, case included, or -1 when there is none.
    // Check the result before using it as a row.
    static int RowOf(TMwFernview& view, const QString& caption) {
        TFtpListView* list = view.ListView();
        for (int row = 0; row < list->ItemCount(); ++row)
            if (list->ItemCaption(row) == caption)
                return row;
        return -1;
    }
    static QStringList Captions(TMwFernview& view) {
        QStringList captions;
        for (int row = 0; row < view.ListView()->ItemCount(); ++row)
            captions << view.ListView()->ItemCaption(row);
        return captions;
    }
};

} // namespace

TEST_F(MainFrmSftp, AnSftpAddressConnectsAsksAboutTheHostKeyOnceAndBrowses) {
    TScriptedSftpServer server;
    ASSERT_TRUE(QDir(server.Root()).mkpath(QStringLiteral("docs/inner")));
    QFile file(server.Root() + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello\n");
    file.close();
    TSftpClientHome home;
    auto form = ShownForm();
    TMwFernview* view = form->FtpComponent();
    view->Ftp()->SetSshDir(home.SshDir()); // the user's own ~/.ssh stays untouched

    // The address typed below carries the user name but no password, so the password has to be in
    // its box before Enter.
    form->EditPass()->setText(TScriptedSftpServer::Password());
    // Without the focus the keys would land elsewhere, and without the clear they would be added
    // to the text already in the box.
    form->EditServer()->setFocus();
    form->EditServer()->clear();
    TypeIntoWindow(
        *form,
        QStringLiteral("sftp://%1@127.0.0.1:%2").arg(TScriptedSftpServer::Username()).arg(server.Port()));
    QTest::keyClick(form->windowHandle(), Qt::Key_Return);

    // Enter returns before the connection is up, so the test waits until it is connected and
    // neither a command nor a job is running; the list is filled by then. On a timeout both error
    // lists are printed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->FtpConnected() && !view->CommandRunning() && !view->JobRunning(); }, 15000))
        << Errors.join(u'\n').toStdString() << Prompts->Errors.join(u'\n').toStdString();
    // The address has been taken apart: scheme and user name are gone from the box, host and port
    // stay, and the scheme now shows as the chosen protocol.
    EXPECT_EQ(form->EditServer()->text(), QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    EXPECT_EQ(form->ChosenProtocol(), fpSftp);
    EXPECT_EQ(view->Protocol(), fpSftp);
    EXPECT_TRUE(form->ActionConnect()->isChecked());
    // An assertion, because the next line reads element 0.
    ASSERT_EQ(Prompts->HostKeyQuestions.size(), 1);
    EXPECT_TRUE(Prompts->HostKeyQuestions[0].contains(QStringLiteral("Fingerprint: SHA256:")));
    EXPECT_EQ(view->ListedDir(), QStringLiteral("/"));
    EXPECT_TRUE(Captions(*view).contains(QStringLiteral("docs"))) << Captions(*view).join(u' ').toStdString();
    EXPECT_TRUE(Captions(*view).contains(QStringLiteral("notes.txt")));

    const int docs = RowOf(*view, QStringLiteral("docs"));
    ASSERT_GE(docs, 0);
    TFtpListView* list = view->ListView();
    // The window's Enter now has to open the folder, so the focus leaves the Server box, and docs
    // becomes both the selected and the current row.
    list->DetailsView()->setFocus();
    list->ClearSelection();
    list->SetItemSelected(docs, true);
    list->DetailsView()->setCurrentIndex(list->Model()->index(docs, 0));
    QTest::keyClick(form->windowHandle(), Qt::Key_Return);

    // The window's Enter starts the command and returns: its end fills the list.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->ListedDir() == QStringLiteral("/docs") && !view->JobRunning(); }, 10000));
    EXPECT_TRUE(Captions(*view).contains(QStringLiteral("inner")))
        << Captions(*view).join(u' ').toStdString();
    // Still 1 after the second listing: opening a folder raises no new question.
    EXPECT_EQ(Prompts->HostKeyQuestions.size(), 1) << "asked once";
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_TRUE(Prompts->Errors.isEmpty()) << Prompts->Errors.join(u'\n').toStdString();
    // Looks in the temporary home that was given to SetSshDir before the connect.
    EXPECT_FALSE(QFile::exists(home.KnownHosts())) << "trusted once: nothing written";
}
