// TMwFernview with FTP over TLS: the UseTLS property handed to the client at connect, the
// "TLS:" line after a protected login, and the question about a certificate that fails
// verification, answered through a scripted prompt service, with the trust file.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/component/support/FernviewTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/TestCertificates.h"

namespace {

TFtpTestServerOptions TlsServerOptions(const TTestCertificate& certificate) {
    TFtpTestServerOptions options;
    options.TlsCertificate = certificate.Certificate;
    options.TlsKey = certificate.Key;
    return options;
}

QStringList LinesStartingWith(const QStringList& lines, const QString& start) {
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(start))
            found << line;
    return found;
}

QByteArray ContentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The three answers to the question about a self-signed certificate, each followed by a
// second connect whose question is refused: only a certificate kept in the trust file is
// accepted then without asking.
struct TTrustCase {
    const char* Id;
    TTrustChoice Answer;
    bool WithTrustFile;
    bool Connects;
    bool Kept;
    const char* DecisionLine; // logged after the answer; nullptr: none
};

void PrintTo(const TTrustCase& c, std::ostream* os) {
    *os << c.Id;
}

class FernviewTlsTrust : public testing::TestWithParam<TTrustCase> {};

} // namespace

// Left alone, the property is off: the client is told so (even one set to TLS by hand), and
// the sequence is the plain one, without AUTH TLS and without a "TLS:" line.
TEST(FernviewTls, OffByDefaultKeepsThePlainSequence) {
    TFtpTestServer server;
    TFernviewProbe probe;
    EXPECT_FALSE(probe.View->UseTLS());
    EXPECT_EQ(probe.View->property("UseTLS"), QVariant(false));
    EXPECT_EQ(probe.View->property("TrustFile"), QVariant(QString()));
    probe.Target(server);
    probe.View->Ftp()->SetUseTLS(true);
    probe.ClearLog();

    probe.Connect();

    EXPECT_FALSE(probe.View->Ftp()->UseTLS());
    EXPECT_EQ(server.Commands().mid(0, 2), QStringList({"USER user", "PASS ****"}));
    EXPECT_TRUE(LinesStartingWith(probe.Lines(), QStringLiteral("TLS")).isEmpty())
        << probe.Lines().join(u'\n').toStdString();
    EXPECT_TRUE(probe.Prompts->Calls.isEmpty());
}

// A verified certificate: nothing is asked; the protocol and cipher follow the login line.
TEST(FernviewTls, OnProtectsTheLoginAndLogsTheSession) {
    TFtpTestServer server(TlsServerOptions(TTestCertificates::Get().Loopback()));
    TFernviewProbe probe;
    probe.Target(server);
    probe.View->Ftp()->SetCaCertificatesFile(TTestCertificates::Get().AuthorityFile());
    ASSERT_TRUE(probe.View->setProperty("UseTLS", true));
    probe.ClearLog();

    probe.Connect();

    EXPECT_EQ(server.Commands().mid(0, 5),
              QStringList({"AUTH TLS", "USER user", "PASS ****", "PBSZ 0", "PROT P"}));
    const QStringList lines = probe.Lines();
    const qsizetype connected = lines.indexOf(QStringLiteral("User user connected to %1").arg(server.Host()));
    ASSERT_GE(connected, 0) << lines.join(u'\n').toStdString();
    ASSERT_LT(connected + 2, lines.size());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^TLS: TLSv1\\.[23] \\S+$")).match(lines[connected + 1]).hasMatch())
        << lines[connected + 1].toStdString();
    EXPECT_EQ(lines[connected + 2], QStringLiteral("Transfer type set to ASCII"));
    EXPECT_EQ(LinesStartingWith(lines, QStringLiteral("TLS")).size(), 1);
    EXPECT_EQ(probe.Events, QStringList({"change", "connect"}));
    EXPECT_TRUE(probe.Prompts->Calls.isEmpty()) << probe.Prompts->Calls.join(u'\n').toStdString();
}

TEST_P(FernviewTlsTrust, AnswerDecidesThisConnectAndTheNext) {
    const TTrustCase& c = GetParam();
    const TTestCertificate certificate = TTestCertificates::Get().SelfSigned();
    const QString fingerprint = TTestCertificates::Fingerprint(certificate.Certificate);
    TFtpTestServer server(TlsServerOptions(certificate));
    QTemporaryDir settings;
    const QString trustFile = settings.filePath(QStringLiteral("trusted-certificates"));
    TFernviewProbe probe;
    probe.Target(server);
    probe.View->SetUseTLS(true);
    if (c.WithTrustFile)
        probe.View->SetTrustFile(trustFile);
    probe.Prompts->TrustAnswer = c.Answer;
    probe.ClearLog();

    EXPECT_EQ(probe.View->FtpConnect(), c.Connects) << probe.Lines().join(u'\n').toStdString();

    ASSERT_EQ(probe.Prompts->Calls.size(), 1);
    const QString question = probe.Prompts->Calls.first();
    EXPECT_TRUE(question.startsWith(QStringLiteral("trust Certificate of 127.0.0.1|The certificate of "
                                                   "127.0.0.1 could not be verified:\n")))
        << question.toStdString();
    for (const QString& part :
         {QStringLiteral("\nSubject: 127.0.0.1\n"), QStringLiteral("\nIssuer: 127.0.0.1\n"),
          QStringLiteral("\nValid from 20"), QStringLiteral(" UTC until 20"),
          QStringLiteral("\nSHA-256 fingerprint: ") + fingerprint + u'\n'})
        EXPECT_TRUE(question.contains(part)) << part.toStdString() << " in " << question.toStdString();
    if (c.DecisionLine) {
        EXPECT_TRUE(probe.Lines().contains(QString::fromUtf8(c.DecisionLine)))
            << probe.Lines().join(u'\n').toStdString();
    }
    EXPECT_EQ(probe.View->FtpConnected(), c.Connects);
    EXPECT_EQ(LinesStartingWith(probe.Lines(), QStringLiteral("TLS: ")).size(), c.Connects ? 1 : 0);
    if (!c.Connects) {
        const QStringList errors = probe.LinesAt(logError);
        ASSERT_EQ(errors.size(), 2) << errors.join(u'\n').toStdString();
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("The certificate of 127.0.0.1 was refused: ")))
            << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(fingerprint)) << errors[0].toStdString();
        EXPECT_EQ(errors[1], QStringLiteral("Could not connect to 127.0.0.1"));
        EXPECT_EQ(server.Commands(), QStringList({"AUTH TLS"})); // no USER, no PASS
    }
    if (c.Kept) {
        EXPECT_EQ(ContentOf(trustFile), (fingerprint + QStringLiteral(" 127.0.0.1\n")).toLatin1());
        // Readable and writable by its owner alone.
        EXPECT_EQ(QFile::permissions(trustFile) & 0x0FFF, QFile::ReadUser | QFile::WriteUser);
    } else {
        EXPECT_FALSE(QFile::exists(trustFile));
    }
    // What the user trusted is never left in the client's own list.
    EXPECT_TRUE(probe.View->Ftp()->TrustedFingerprints().isEmpty());

    probe.View->FtpDisconnect();
    probe.Prompts->Calls.clear();
    probe.Prompts->TrustAnswer = tcDoNotTrust;
    EXPECT_EQ(probe.View->FtpConnect(), c.Kept);
    EXPECT_EQ(probe.Prompts->Calls.size(), c.Kept ? 0 : 1) << probe.Prompts->Calls.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FernviewTlsTrust,
    testing::Values(TTrustCase{"TrustAlwaysKeepsIt", tcTrustAlways, true, true, true,
                               "The certificate of 127.0.0.1 is trusted from now on"},
                    TTrustCase{"TrustAlwaysWithoutTrustFileActsOnce", tcTrustAlways, false, true, false,
                               "The certificate of 127.0.0.1 is trusted for this connection"},
                    TTrustCase{"TrustOnce", tcTrustOnce, true, true, false,
                               "The certificate of 127.0.0.1 is trusted for this connection"},
                    TTrustCase{"DoNotTrustFailsBeforeUser", tcDoNotTrust, true, false, false, nullptr}),
    [](const testing::TestParamInfo<TTrustCase>& info) { return std::string(info.param.Id); });

// A trust file that cannot be written: the certificate counts for this connection, with a
// warning saying why it was not kept.
TEST(FernviewTls, UnwritableTrustFileTrustsOnceWithAWarning) {
    TFtpTestServer server(TlsServerOptions(TTestCertificates::Get().SelfSigned()));
    QTemporaryDir settings;
    QFile blocker(settings.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TFernviewProbe probe;
    probe.Target(server);
    probe.View->SetUseTLS(true);
    probe.View->SetTrustFile(settings.filePath(QStringLiteral("file/trusted-certificates")));
    probe.Prompts->TrustAnswer = tcTrustAlways;

    probe.Connect();

    const QStringList warnings = probe.LinesAt(logWarn);
    ASSERT_EQ(warnings.size(), 1) << probe.Lines().join(u'\n').toStdString();
    EXPECT_TRUE(warnings[0].startsWith(
        QStringLiteral("The certificate of 127.0.0.1 is trusted for this connection only: Could not write ")))
        << warnings[0].toStdString();
}

// A host that gives the client a question of its own keeps it; the component asks nothing.
TEST(FernviewTls, HostsOwnCertificateQuestionWins) {
    TFtpTestServer server(TlsServerOptions(TTestCertificates::Get().SelfSigned()));
    TFernviewProbe probe;
    probe.Target(server);
    probe.View->SetUseTLS(true);
    QStringList asked;
    probe.View->Ftp()->OnCertificateCheck = [&asked](const TFtpCertificateInfo& certificate) {
        asked << certificate.Host;
        return cdTrustOnce;
    };

    probe.Connect();

    EXPECT_EQ(asked, QStringList({"127.0.0.1"}));
    EXPECT_TRUE(probe.Prompts->Calls.isEmpty());
    EXPECT_TRUE(bool(probe.View->Ftp()->OnCertificateCheck));
}
