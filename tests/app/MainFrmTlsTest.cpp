// The main window's "Use TLS (FTPS)" box: its place and tab order, the "TLS" key of the
// connection file, and a connect through the window to a TLS server whose self-signed
// certificate the user trusts always, kept beside the default settings file.
#include <QApplication>
#include <QCheckBox>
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

TEST_F(MainFrmTls, BoxSitsBelowPassiveModeAndFollowsItInTabOrder) {
    auto form = ShownForm();
    QCheckBox* passive = form->CheckBox1();
    QCheckBox* tls = form->CheckBoxTls();
    ASSERT_NE(tls, nullptr);
    EXPECT_EQ(tls->text(), QStringLiteral("Use TLS (FTPS)"));
    EXPECT_FALSE(tls->isChecked());
    EXPECT_EQ(tls->parentWidget(), passive->parentWidget());
    EXPECT_EQ(tls->x(), passive->x());
    EXPECT_EQ(tls->height(), passive->height());
    // QRect::bottom() is the last row inside the box, hence the 1: with a top of 100 and a height
    // of 20 it gives 119, and a TLS box at 124 leaves a gap of 4.
    const int gap = tls->y() - (passive->geometry().bottom() + 1);
    EXPECT_GE(gap, 2);
    EXPECT_LE(gap, 10);
    EXPECT_LE(tls->geometry().right(), form->ConnectionPanel()->width());
    EXPECT_TRUE(tls->isVisible());

    form->EditDir()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // This stops the test on failure because the next key goes to whichever widget has the focus;
    // with a wrong one, the later checks would mean nothing.
    ASSERT_EQ(QApplication::focusWidget(), passive);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tls);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(tls->isChecked());
}

// The key follows the rules of the other Booleans; a file without it leaves the box unticked.
TEST_P(MainFrmTlsKey, ReadLikeTheOtherBooleans) {
    // Both files must exist before the window is made: DEFAULT in skerry.ini names the connection
    // file that is loaded at start.
    WriteFile(QStringLiteral("site.ini"), GetParam().Content);
    WriteFile(QStringLiteral("skerry.ini"), "[CONNECTIONS]\nDEFAULT=./site.ini\n");
    auto form = ShownForm();
    EXPECT_EQ(form->CheckBoxTls()->isChecked(), GetParam().Ticked);
    // Only the first case writes PASSIVE, so the others also show that a missing PASSIVE means
    // ticked, the opposite of a missing TLS.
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
        form->CheckBoxTls()->setChecked(true);
        Prompts->SaveAnswer = QStringLiteral("./secure.ini");
        form->ActionSave()->trigger();
    }
    // The whole content is compared, which fixes the order of the keys and shows that no password
    // is written. Only the server and the TLS box were set here; the other values are the form's
    // own defaults.
    EXPECT_EQ(
        ContentOf(QStringLiteral("secure.ini")),
        QByteArray("[CONNECTION]\nSERVERNAME=secure\nUSERNAME=anonymous\nHOMEDIR=\nPASSIVE=1\nTLS=1\n"));
    // Nothing is set on this window and the test writes no settings file, so the tick shows that
    // saving also made secure.ini the file loaded at the next start.
    auto next = ShownForm();
    EXPECT_TRUE(next->CheckBoxTls()->isChecked());
    next->CheckBoxTls()->setChecked(false);
    Prompts->SaveAnswer = QStringLiteral("./secure.ini");
    next->ActionSave()->trigger();
    // An unticked box is written as 0, not left out.
    EXPECT_TRUE(ContentOf(QStringLiteral("secure.ini")).endsWith("PASSIVE=1\nTLS=0\n"));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}

// The ticked box reaches the component at connect; the certificate trusted always is kept in
// "trusted-certificates" of the user's configuration folder (never the password), not in the
// working folder, and is not asked about again. A trust file planted in the working folder
// is not read.
TEST_F(MainFrmTls, ConnectWithTlsKeepsTheTrustedCertificateInTheUsersConfigFolder) {
    const TTestCertificate certificate = TTestCertificates::Get().SelfSigned();
    TFtpTestServerOptions options;
    options.TlsCertificate = certificate.Certificate;
    options.TlsKey = certificate.Key;
    TFtpTestServer server(options);
    // This is the very line that the window stores for this server, fingerprint and host without
    // the port. If the planted file were read, no question would be asked and the count below
    // would be 0 instead of 1.
    const QByteArray planted =
        (TTestCertificates::Fingerprint(certificate.Certificate) + QStringLiteral(" 127.0.0.1\n")).toLatin1();
    WriteFile(QStringLiteral("trusted-certificates"), planted);
    auto form = ShownForm();
    form->EditServer()->setText(QStringLiteral("%1:%2").arg(server.Host()).arg(server.Port()));
    form->EditUser()->setText(server.Username());
    form->EditPass()->setText(server.Password());
    form->CheckBoxTls()->setChecked(true);
    Prompts->TrustAnswer = tcTrustAlways;
    QToolBar* toolBar = form->ToolBar();
    QWidget* connectButton = toolBar->widgetForAction(form->ActionConnect());

    QTest::mouseClick(connectButton, Qt::LeftButton);
    // Checked right after the click without waiting, so the connect, including the trust question,
    // has to finish inside the click handler.
    ASSERT_TRUE(form->FtpComponent()->FtpConnected()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(Prompts->TrustQuestions.size(), 1);
    // AUTH TLS must come before USER, or the login would travel in clear text.
    EXPECT_EQ(server.Commands().mid(0, 2), QStringList({"AUTH TLS", "USER user"}));
    const QString log = form->FtpComponent()->LogPanel()->LogMemo()->toPlainText();
    // The minor version is left open, as it depends on what both sides negotiate.
    EXPECT_TRUE(log.contains(QStringLiteral("\nTLS: TLSv1."))) << log.toStdString();
    const QString trustFile = TMainForm::TrustedCertificatesFile();
    // The added slash keeps a sibling folder whose name merely begins like the configuration
    // folder from matching.
    EXPECT_TRUE(trustFile.startsWith(ConfigHome() + QStringLiteral("/"))) << trustFile.toStdString();
    EXPECT_TRUE(trustFile.endsWith(QStringLiteral("/trusted-certificates")));
    QFile kept(trustFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), planted);
    // Qt reports the owner's and the current user's rights as separate flags, so both pairs are
    // masked out. Mode 0600 leaves 0; mode 0644 would leave the read flags of group and others.
    EXPECT_EQ(kept.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ReadUser | QFileDevice::WriteUser),
              0);
    // The folder is tested for forbidden flags instead, since its owner needs the execute right to
    // enter it: 0700 passes, 0755 fails.
    EXPECT_EQ(QFileInfo(QFileInfo(trustFile).absolutePath()).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                   QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              0);

    QTest::mouseClick(connectButton, Qt::LeftButton); // disconnects
    // With refusal as the answer, a second question would both raise the count to 2 and prevent
    // the connection, so the checks below pass only if the earlier trust is remembered.
    Prompts->TrustAnswer = tcDoNotTrust;
    QTest::mouseClick(connectButton, Qt::LeftButton);
    EXPECT_TRUE(form->FtpComponent()->FtpConnected());
    EXPECT_EQ(Prompts->TrustQuestions.size(), 1);
    EXPECT_TRUE(FilesContaining(server.Password().toUtf8()).isEmpty());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
}
