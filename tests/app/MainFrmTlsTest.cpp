// The main window's protocol choice: its place and tab order, the "TLS" key of older
// connection files and the "PROTOCOL" key, an address typed into the Server box, and a connect
// through the window to a TLS server whose self-signed certificate the user trusts always,
// kept in the user's configuration folder.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include "app/MainFrm.h"
#include "component/Fernview.h"
#include "platform/gui/ErrorHandler.h"
#include "platform/gui/PromptService.h"
#include "tests/app/support/MainFormFixture.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/TestCertificates.h"
#include "view/FtpGuiParts.h"

namespace {

// Opens the chosen settings file, saves to the chosen name, trusts as told, and records the
// certificate questions.
class TTlsFormPrompts : public IPromptService {
public:
    QString SaveAnswer;
    QStringList OpenAnswer;
    // Refusal is the default, so a test that needs a connection to a self-signed server has to set
    // another answer first.
    TTrustChoice TrustAnswer = tcDoNotTrust;
    // One entry for each question asked, so its size tells how often the user was bothered.
    QStringList TrustQuestions;

    bool AskYesNo(QWidget*, const QString&) override { return false; }
    void ShowError(QWidget*, const QString&) override {}
    bool InputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    // The message is recorded whatever the answer is, so a refused question counts as well.
    TTrustChoice AskTrust(QWidget*, const QString&, const QString& message) override {
        TrustQuestions << message;
        return TrustAnswer;
    }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return SaveAnswer;
    }
    QStringList OpenFileNames(QWidget*, const QString&, const QString&, const QString&) override {
        return OpenAnswer;
    }
    QString FolderName(QWidget*, const QString&, const QString&) override { return {}; }
};

using MainFrmTls = TMainFormFixture<TTlsFormPrompts>;

// Id ends up in the name of the generated test, so it must be unique among the cases and hold only
// letters, digits and underscores.
struct TTlsKeyCase {
    const char* Id;
    QByteArray Content;
    bool Ticked;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TTlsKeyCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TTlsKeyCase& c, std::ostream* os) {
    *os << c.Id;
}

// The fixture already brings the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class MainFrmTlsKey : public MainFrmTls, public testing::WithParamInterface<TTlsKeyCase> {};

} // namespace

TEST_F(MainFrmTls, ProtocolChoiceSitsBelowPassiveModeAndFollowsItInTabOrder) {
    auto form = ShownForm();
    QCheckBox* passive = form->CheckBox1();
    QComboBox* protocol = form->ComboProtocol();
    ASSERT_NE(protocol, nullptr);
    ASSERT_EQ(protocol->count(), 3);
    EXPECT_EQ(protocol->itemText(0), QStringLiteral("FTP"));
    EXPECT_EQ(protocol->itemText(1), QStringLiteral("FTP over TLS"));
    EXPECT_EQ(protocol->itemText(2), QStringLiteral("SFTP"));
    EXPECT_EQ(form->ChosenProtocol(), fpFtp);
    EXPECT_EQ(protocol->parentWidget(), passive->parentWidget());
    EXPECT_EQ(protocol->x(), passive->x());
    const int gap = protocol->y() - (passive->geometry().bottom() + 1);
    EXPECT_GE(gap, 2);
    EXPECT_LE(gap, 10);
    EXPECT_LE(protocol->geometry().right(), form->ConnectionPanel()->width());
    EXPECT_TRUE(protocol->isVisible());

    form->EditDir()->setFocus();
    QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), passive);
    QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), protocol);
    QTest::keyClick(form->windowHandle(), Qt::Key_Down);
    EXPECT_EQ(form->ChosenProtocol(), fpFtpTls);
    EXPECT_TRUE(passive->isEnabled());
    QTest::keyClick(form->windowHandle(), Qt::Key_Down);
    EXPECT_EQ(form->ChosenProtocol(), fpSftp);
    EXPECT_FALSE(passive->isEnabled()) << "passive mode is FTP's alone";
}

// The key of older files follows the rules of the other Booleans; a file without it chooses FTP.
TEST_P(MainFrmTlsKey, ReadLikeTheOtherBooleans) {
    WriteFile(QStringLiteral("site.ini"), GetParam().Content);
    WriteFile(QStringLiteral("skerry.ini"), "[CONNECTIONS]\nDEFAULT=./site.ini\n");
    auto form = ShownForm();
    EXPECT_EQ(form->ChosenProtocol(), GetParam().Ticked ? fpFtpTls : fpFtp);
    EXPECT_TRUE(form->CheckBox1()->isChecked());
}

// Section and key names match in either case, blanks around the equals sign are ignored, and 0x1
// is read as a number. Quotes are dropped and a nonzero value such as 5 ticks the box, while "yes"
// is no number and counts as a missing key.
INSTANTIATE_TEST_SUITE_P(
    Values, MainFrmTlsKey,
    testing::Values(TTlsKeyCase{"Missing", "[CONNECTION]\nSERVERNAME=s\nPASSIVE=1\n", false},
                    TTlsKeyCase{"One", "[CONNECTION]\nTLS=1\n", true},
                    TTlsKeyCase{"Zero", "[CONNECTION]\nTLS=0\n", false},
                    TTlsKeyCase{"HexLowerCaseName", "[connection]\ntls = 0x1\n", true},
                    TTlsKeyCase{"Quoted", "[CONNECTION]\nTLS=\"5\"\n", true},
                    TTlsKeyCase{"NotANumber", "[CONNECTION]\nTLS=yes\n", false}),
    [](const testing::TestParamInfo<TTlsKeyCase>& info) { return std::string(info.param.Id); });

TEST_F(MainFrmTls, SavedAndLoadedAgainAtTheNextStart) {
    {
        auto form = ShownForm();
        form->EditServer()->setText(QStringLiteral("secure"));
        form->ChooseProtocol(fpFtpTls);
        Prompts->SaveAnswer = QStringLiteral("./secure.ini");
        form->ActionSave()->trigger();
    }
    EXPECT_EQ(ContentOf(QStringLiteral("secure.ini")),
              QByteArray("[CONNECTION]\nSERVERNAME=secure\nUSERNAME=anonymous\nHOMEDIR=\nPASSIVE=1\nTLS=1\n"
                         "PROTOCOL=FTPS\n"));
    {
        auto next = ShownForm();
        EXPECT_EQ(next->ChosenProtocol(), fpFtpTls);
        next->ChooseProtocol(fpSftp);
        Prompts->SaveAnswer = QStringLiteral("./secure.ini");
        next->ActionSave()->trigger();
    }
    EXPECT_TRUE(ContentOf(QStringLiteral("secure.ini")).endsWith("PASSIVE=1\nTLS=0\nPROTOCOL=SFTP\n"));
    auto last = ShownForm();
    EXPECT_EQ(last->ChosenProtocol(), fpSftp);
    EXPECT_FALSE(last->CheckBox1()->isEnabled());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// The chosen protocol reaches the component at connect; the certificate trusted always is kept in
// "trusted-certificates" of the user's configuration folder (never the password), not in the
// working folder, and is not asked about again. A trust file planted in the working folder
// is not read.
TEST_F(MainFrmTls, ConnectWithTlsKeepsTheTrustedCertificateInTheUsersConfigFolder) {
    const TTestCertificate certificate = TTestCertificates::Get().SelfSigned();
    TFtpTestServerOptions options;
    options.TlsCertificate = certificate.Certificate;
    options.TlsKey = certificate.Key;
    TFtpTestServer server(options);
    const QByteArray planted =
        (TTestCertificates::Fingerprint(certificate.Certificate) + QStringLiteral(" 127.0.0.1\n")).toLatin1();
    WriteFile(QStringLiteral("trusted-certificates"), planted);
    auto form = ShownForm();
    form->EditServer()->setText(QStringLiteral("%1:%2").arg(server.Host()).arg(server.Port()));
    form->EditUser()->setText(server.Username());
    form->EditPass()->setText(server.Password());
    form->ChooseProtocol(fpFtpTls);
    Prompts->TrustAnswer = tcTrustAlways;
    QToolBar* toolBar = form->ToolBar();
    QWidget* connectButton = toolBar->widgetForAction(form->ActionConnect());

    QTest::mouseClick(connectButton, Qt::LeftButton);
    ASSERT_TRUE(form->FtpComponent()->FtpConnected()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(Prompts->TrustQuestions.size(), 1);
    EXPECT_EQ(server.Commands().mid(0, 2), QStringList({"AUTH TLS", "USER user"}));
    const QString log = form->FtpComponent()->LogPanel()->LogMemo()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("\nTLS: TLSv1."))) << log.toStdString();
    const QString trustFile = TMainForm::TrustedCertificatesFile();
    EXPECT_TRUE(trustFile.startsWith(ConfigHome() + QStringLiteral("/"))) << trustFile.toStdString();
    EXPECT_TRUE(trustFile.endsWith(QStringLiteral("/trusted-certificates")));
    QFile kept(trustFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), planted);
    EXPECT_EQ(kept.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ReadUser | QFileDevice::WriteUser),
              0);
    EXPECT_EQ(QFileInfo(QFileInfo(trustFile).absolutePath()).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                   QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              0);

    QTest::mouseClick(connectButton, Qt::LeftButton); // disconnects
    Prompts->TrustAnswer = tcDoNotTrust;
    QTest::mouseClick(connectButton, Qt::LeftButton);
    EXPECT_TRUE(form->FtpComponent()->FtpConnected());
    EXPECT_EQ(Prompts->TrustQuestions.size(), 1);
    EXPECT_TRUE(FilesContaining(server.Password().toUtf8()).isEmpty());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// An address typed into the Server box and ended with Enter chooses FTP over TLS, fills the
// login and the start folder, leaves host and port in the box and connects with them.
TEST_F(MainFrmTls, AnFtpesAddressTypedIntoTheServerBoxConnectsWithTls) {
    const TTestCertificate certificate = TTestCertificates::Get().SelfSigned();
    TFtpTestServerOptions options;
    options.TlsCertificate = certificate.Certificate;
    options.TlsKey = certificate.Key;
    TFtpTestServer server(options);
    ASSERT_TRUE(QDir(server.Root()).mkdir(QStringLiteral("pub")));
    auto form = ShownForm();
    form->EditPass()->setText(server.Password());
    Prompts->TrustAnswer = tcTrustOnce;
    const QString address =
        QStringLiteral("ftpes://%1@%2:%3/pub").arg(server.Username(), server.Host()).arg(server.Port());
    form->EditServer()->setFocus();
    form->EditServer()->clear();
    for (const QChar c : address)
        QTest::keyClick(form->windowHandle(), c.toLatin1());
    ASSERT_EQ(form->EditServer()->text(), address);
    QTest::keyClick(form->windowHandle(), Qt::Key_Return);

    ASSERT_TRUE(QTest::qWaitFor([&] { return form->FtpComponent()->FtpConnected(); }, 10000))
        << Errors.join(u'\n').toStdString();
    EXPECT_EQ(form->EditServer()->text(), QStringLiteral("%1:%2").arg(server.Host()).arg(server.Port()));
    EXPECT_EQ(form->EditUser()->text(), server.Username());
    EXPECT_EQ(form->EditDir()->text(), QStringLiteral("pub"));
    EXPECT_EQ(form->ChosenProtocol(), fpFtpTls);
    EXPECT_TRUE(form->FtpComponent()->UseTLS());
    EXPECT_EQ(server.Commands().value(0), QStringLiteral("AUTH TLS"));
    EXPECT_TRUE(server.Commands().contains(QStringLiteral("CWD pub")));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// A Server box that holds an address Skerry cannot use connects nowhere and says why.
TEST_F(MainFrmTls, AnUnusableAddressIsRefusedWithItsReason) {
    auto form = ShownForm();
    form->EditServer()->setText(QStringLiteral("http://bob:hidden@example.org"));
    form->ActionConnect()->trigger();
    EXPECT_FALSE(form->FtpComponent()->FtpConnected());
    EXPECT_FALSE(form->ActionConnect()->isChecked());
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains(QStringLiteral("\"http\" is not a protocol"))) << Errors[0].toStdString();
    EXPECT_FALSE(Errors[0].contains(QStringLiteral("hidden"))) << "never quotes a password";
    EXPECT_EQ(form->EditServer()->text(), QStringLiteral("http://bob:hidden@example.org"));
}
