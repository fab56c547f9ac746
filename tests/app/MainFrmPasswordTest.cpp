// "Remember password": the password goes to a real secret service (gnome-keyring-daemon on a
// private session bus that the test starts), is there at the next start, goes when the box is
// unticked, and never reaches a file or a command line. Without a secret service the box is
// disabled and says why.
#include <QCheckBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "app/MainFrm.h"
#include "app/PasswordStore.h"
#include "tests/app/support/MainFormFixture.h"
#include "tests/app/support/TestSecretService.h"

namespace {

class TQuietPrompts : public IPromptService {
public:
    bool AskYesNo(QWidget*, const QString&) override { return false; }
    void ShowError(QWidget*, const QString&) override {}
    bool InputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

constexpr int AnswerTimeoutMs = 15000;

// A click handed to the window at the check box's indicator, as the mouse sends it.
void ClickBox(TMainForm& form) {
    QCheckBox* box = form.CheckRememberPassword();
    const QPoint inWindow = box->mapTo(&form, QPoint(6, box->height() / 2));
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, inWindow);
}

// The password as the store holds it now: empty when nothing is stored.
QString Stored(TPasswordStore& store, const QString& server, const QString& login,
               TFtpProtocol protocol = fpFtp) {
    bool answered = false;
    QString password;
    store.Read(server, login, protocol, [&](TPasswordStore::TFound, const QString& found) {
        password = found;
        answered = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, AnswerTimeoutMs));
    return password;
}

// Every file below folder whose bytes contain text.
QStringList FilesHolding(const QString& folder, const QByteArray& text) {
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << file.fileName();
    }
    return found;
}

// Processes whose command line holds text.
QStringList CommandLinesHolding(const QByteArray& text) {
    QStringList found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text))
            found << pid;
    }
    return found;
}

class MainFrmPasswordTest : public TMainFormFixture<TQuietPrompts> {
protected:
    void SetUp() override {
        TMainFormFixture::SetUp();
        WriteFile(QStringLiteral("site.ini"), "[CONNECTION]\nSERVERNAME=ftp.example.test\nUSERNAME=alice\n");
        WriteFile(QStringLiteral("skerry.ini"), "[CONNECTIONS]\nDEFAULT=./site.ini\n");
    }
    static bool WaitForEnabledBox(TMainForm& form) {
        return QTest::qWaitFor([&] { return form.CheckRememberPassword()->isEnabled(); }, AnswerTimeoutMs);
    }
};

} // namespace

TEST_F(MainFrmPasswordTest, ARememberedPasswordIsThereAtTheNextStartUntilUnticked) {
    TTestSecretService service;
    ASSERT_TRUE(service.Started());
    const QString password = QStringLiteral("pw-%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
    {
        auto form = ShownForm();
        ASSERT_TRUE(WaitForEnabledBox(*form)) << form->CheckRememberPassword()->toolTip().toStdString();
        EXPECT_FALSE(form->CheckRememberPassword()->isChecked());
        EXPECT_TRUE(form->EditPass()->text().isEmpty());
        form->EditPass()->setFocus();
        for (const QChar c : password)
            QTest::keyClick(form->windowHandle(), c.toLatin1());
        ASSERT_EQ(form->EditPass()->text(), password);
        ClickBox(*form);
        ASSERT_TRUE(form->CheckRememberPassword()->isChecked());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Stored(*form->PasswordStore(), "ftp.example.test", "alice") == password; }, AnswerTimeoutMs));
    }
    {
        auto form = ShownForm();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->EditPass()->text() == password; }, AnswerTimeoutMs));
        EXPECT_TRUE(form->CheckRememberPassword()->isChecked());
        // Another login on the same server has no password of its own.
        EXPECT_TRUE(Stored(*form->PasswordStore(), "ftp.example.test", "bob").isEmpty());
        // Nor has the SFTP login of that name (another account), while FTP over TLS shares it.
        EXPECT_TRUE(Stored(*form->PasswordStore(), "ftp.example.test", "alice", fpSftp).isEmpty());
        EXPECT_EQ(Stored(*form->PasswordStore(), "ftp.example.test", "alice", fpFtpTls), password);

        ClickBox(*form);
        EXPECT_FALSE(form->CheckRememberPassword()->isChecked());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Stored(*form->PasswordStore(), "ftp.example.test", "alice").isEmpty(); }, AnswerTimeoutMs));
    }
    {
        auto form = ShownForm();
        ASSERT_TRUE(WaitForEnabledBox(*form));
        QTest::qWait(300); // the answer to the start's question has arrived
        EXPECT_TRUE(form->EditPass()->text().isEmpty());
        EXPECT_FALSE(form->CheckRememberPassword()->isChecked());
    }
    EXPECT_TRUE(FilesHolding(Dir.path(), password.toUtf8()).isEmpty());
    EXPECT_TRUE(FilesHolding(service.Home(), password.toUtf8()).isEmpty()) << "the keyring is stored encrypted";
    EXPECT_TRUE(CommandLinesHolding(password.toUtf8()).isEmpty());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

TEST_F(MainFrmPasswordTest, WithoutASecretServiceTheBoxIsDisabledAndSaysWhy) {
    QTemporaryDir nowhere;
    ASSERT_TRUE(nowhere.isValid());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(nowhere.filePath("no-bus")));
    auto form = ShownForm();
    QCheckBox* box = form->CheckRememberPassword();
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->toolTip().contains(QStringLiteral("cannot be remembered")); },
                                AnswerTimeoutMs))
        << box->toolTip().toStdString();
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    ClickBox(*form);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(form->PasswordStore()->State(), TPasswordStore::psUnavailable);
    EXPECT_FALSE(form->PasswordStore()->UnavailableReason().isEmpty());
}

// With SFTP chosen the password goes to the SFTP entry of that server and login, apart from
// the FTP one, and comes back when the SFTP settings are loaded again.
TEST_F(MainFrmPasswordTest, AnSftpPasswordIsKeptApartFromTheFtpOne) {
    TTestSecretService service;
    ASSERT_TRUE(service.Started());
    WriteFile(QStringLiteral("site.ini"),
              "[CONNECTION]\nSERVERNAME=ftp.example.test\nUSERNAME=alice\nPROTOCOL=SFTP\n");
    const QString password = QStringLiteral("ssh-%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
    {
        auto form = ShownForm();
        ASSERT_EQ(form->ChosenProtocol(), fpSftp);
        ASSERT_TRUE(WaitForEnabledBox(*form));
        form->EditPass()->setFocus();
        for (const QChar c : password)
            QTest::keyClick(form->windowHandle(), c.toLatin1());
        ClickBox(*form);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Stored(*form->PasswordStore(), "ftp.example.test", "alice", fpSftp) == password; },
            AnswerTimeoutMs));
        EXPECT_TRUE(Stored(*form->PasswordStore(), "ftp.example.test", "alice", fpFtp).isEmpty());
    }
    auto form = ShownForm();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->EditPass()->text() == password; }, AnswerTimeoutMs));
    EXPECT_TRUE(form->CheckRememberPassword()->isChecked());
    EXPECT_EQ(TPasswordStore::KeyOf("ftp.example.test", "alice", fpSftp),
              QStringLiteral("sftp://alice@ftp.example.test"));
    EXPECT_EQ(TPasswordStore::KeyOf("ftp.example.test", "alice", fpFtpTls),
              QStringLiteral("alice@ftp.example.test"));
}
