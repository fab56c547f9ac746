// TFtpClient with explicit FTP over TLS (RFC 4217): against the real loopback server speaking
// TLS (with certificates made at run time) in every data-connection mode, and against the
// scripted server for what a real server will not do: refusing AUTH TLS or PROT P, never
// starting TLS. The scripted server records every byte that arrives in clear, so the tests
// see that nothing but AUTH TLS ever does. Clear text after the 234, data without
// close_notify and a certificate that changes on the data connection are rows of the
// hostile-server table (tests/engine/FtpHostileServerTest.cpp).
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include "ftp/FtpClient.h"
#include "tests/ftp/support/FtpClientFixture.h"
#include "tests/ftp/support/QtPrinters.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestFiles.h"

namespace {

const TTestCertificates& Certificates() {
    return TTestCertificates::Get();
}

TFtpTestServerOptions TlsServerOptions(const TTestCertificate& certificate, bool ipv6 = false) {
    TFtpTestServerOptions options;
    options.TlsCertificate = certificate.Certificate;
    options.TlsKey = certificate.Key;
    options.Ipv6 = ipv6;
    return options;
}

std::unique_ptr<TFtpClient> MakeTlsClient(const TFtpTestServer& server, bool passive) {
    auto client = MakeFtpClient(server, passive);
    client->SetUseTLS(true);
    return client;
}

// Transfers in every data-connection mode ----------------------------------------------------

class FtpClientTlsTransferTest : public testing::TestWithParam<TFtpMode> {};

// Every data connection resumes the control connection's session: the server refuses those
// that do not (as vsftpd and proftpd do) and logs each one.
TEST_P(FtpClientTlsTransferTest, LogsInListsAndTransfersByteIdenticalBothWaysWithProtP) {
    TFtpTestServerOptions options = TlsServerOptions(Certificates().Loopback(), GetParam().Ipv6);
    options.RequireTlsReuse = true;
    TFtpTestServer server(options);
    auto client = MakeTlsClient(server, GetParam().Passive);
    client->SetCaCertificatesFile(Certificates().AuthorityFile());
    client->SetTransferType(ftBinary);
    client->Connect();
    EXPECT_TRUE(client->TlsDescription().startsWith(QStringLiteral("TLSv1.")))
        << client->TlsDescription().toStdString();
    EXPECT_EQ(server.Commands().mid(0, 5),
              (QStringList{"AUTH TLS", "USER user", "PASS ****", "PBSZ 0", "PROT P"}));

    QTemporaryDir local;
    const QByteArray content = PatternBytes(3 * 1024 * 1024 + 17, 7);
    WriteFile(local.filePath(QStringLiteral("up.bin")), content);
    WriteFile(local.filePath(QStringLiteral("empty.bin")), QByteArray());
    client->Put(local.filePath(QStringLiteral("up.bin")), QStringLiteral("stored.bin"));
    client->Put(local.filePath(QStringLiteral("empty.bin")), QStringLiteral("empty.bin"));
    EXPECT_EQ(ReadFile(server.Root() + QStringLiteral("/stored.bin")), content);
    EXPECT_EQ(ReadFile(server.Root() + QStringLiteral("/empty.bin")), QByteArray());

    client->Get(QStringLiteral("stored.bin"), local.filePath(QStringLiteral("down.bin")));
    client->Get(QStringLiteral("empty.bin"), local.filePath(QStringLiteral("down-empty.bin")));
    EXPECT_EQ(ReadFile(local.filePath(QStringLiteral("down.bin"))), content);
    EXPECT_EQ(ReadFile(local.filePath(QStringLiteral("down-empty.bin"))), QByteArray());

    const TFtpListItems items = client->List();
    QStringList names;
    for (const TFtpListItem& item : items)
        if (item.ItemType == litFile)
            names << item.FileName + QLatin1Char(' ') + QString::number(item.Size);
    names.sort();
    EXPECT_EQ(names, (QStringList{"empty.bin 0", QStringLiteral("stored.bin %1").arg(content.size())}));

    EXPECT_EQ(server.TlsEvents(), QStringList(5, QStringLiteral("data-tls reused")));
    EXPECT_TRUE(client->Connected());
    client->Disconnect();
    EXPECT_TRUE(client->TlsDescription().isEmpty());
}

// A server that keeps each data connection open after its close_notify until the client has
// closed its side (vsftpd): the close_notify ends the data, or every download and listing
// would wait for the read timeout.
TEST_P(FtpClientTlsTransferTest, DataEndsAtCloseNotifyOfAServerWaitingForTheClient) {
    TFtpTestServerOptions options = TlsServerOptions(Certificates().Loopback(), GetParam().Ipv6);
    options.RequireTlsReuse = true;
    options.WaitForTlsClose = true;
    TFtpTestServer server(options);
    auto client = MakeTlsClient(server, GetParam().Passive);
    client->SetCaCertificatesFile(Certificates().AuthorityFile());
    client->SetTransferType(ftBinary);
    client->Connect();

    QTemporaryDir local;
    const QByteArray content = PatternBytes(1024 * 1024 + 5, 3);
    WriteFile(local.filePath(QStringLiteral("up.bin")), content);
    client->Put(local.filePath(QStringLiteral("up.bin")), QStringLiteral("stored.bin"));
    EXPECT_EQ(ReadFile(server.Root() + QStringLiteral("/stored.bin")), content);
    client->Get(QStringLiteral("stored.bin"), local.filePath(QStringLiteral("down.bin")));
    EXPECT_EQ(ReadFile(local.filePath(QStringLiteral("down.bin"))), content);
    EXPECT_EQ(client->LastReply().Code, 226);
    const TFtpListItems items = client->List();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().FileName, QStringLiteral("stored.bin"));
    EXPECT_EQ(server.TlsEvents(), QStringList(3, QStringLiteral("data-tls reused")));
    EXPECT_TRUE(client->Connected());
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpClientTlsTransferTest,
                         testing::Values(TFtpMode{true, false}, TFtpMode{false, false}, TFtpMode{true, true},
                                         TFtpMode{false, true}),
                         [](const testing::TestParamInfo<TFtpMode>& info) {
                             return FtpModeName(info.param);
                         });

// Certificates -------------------------------------------------------------------------------

struct TCertificateCase {
    const char* Id;
    TTestCertificate (TTestCertificates::*Certificate)() const;
    bool TrustAuthority;
    const char* TrustedFingerprintOf; // "server": the server's own, "other": another one
    bool Accepted;
    const char* Reason; // part of the refusal's reason
};

class FtpClientTlsCertificateTest : public testing::TestWithParam<TCertificateCase> {};

TEST_P(FtpClientTlsCertificateTest, VerifiesTheCertificateOrItsTrustedFingerprint) {
    const TCertificateCase& c = GetParam();
    const TTestCertificate certificate = (Certificates().*c.Certificate)();
    TFtpTestServer server(TlsServerOptions(certificate));
    auto client = MakeTlsClient(server, true);
    if (c.TrustAuthority)
        client->SetCaCertificatesFile(Certificates().AuthorityFile());
    const QString fingerprint = TTestCertificates::Fingerprint(certificate.Certificate);
    if (QByteArray(c.TrustedFingerprintOf) == "server")
        client->SetTrustedFingerprints(
            {QStringLiteral("sha256:") + fingerprint.mid(7).remove(u':').toLower()});
    if (QByteArray(c.TrustedFingerprintOf) == "other")
        client->SetTrustedFingerprints(
            {TTestCertificates::Fingerprint(Certificates().Loopback().Certificate)});
    if (c.Accepted) {
        client->Connect();
        EXPECT_TRUE(client->List().isEmpty()); // the data connection shows the same certificate
        EXPECT_TRUE(client->Connected());
        return;
    }
    try {
        client->Connect();
        FAIL() << "the certificate was accepted";
    } catch (const EFtpTlsError& error) {
        EXPECT_EQ(error.Certificate().Fingerprint, fingerprint);
        EXPECT_TRUE(error.Message().contains(fingerprint)) << error.Message().toStdString();
        const QString reasons = error.Certificate().Reasons.join(QStringLiteral("; "));
        EXPECT_TRUE(reasons.contains(QLatin1String(c.Reason), Qt::CaseInsensitive)) << reasons.toStdString();
    }
    EXPECT_FALSE(client->Connected());
    EXPECT_EQ(server.Commands(), QStringList{"AUTH TLS"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpClientTlsCertificateTest,
    testing::Values(
        TCertificateCase{"SignedByATrustedAuthority", &TTestCertificates::Loopback, true, "", true, ""},
        TCertificateCase{"UnknownAuthority", &TTestCertificates::Loopback, false, "", false, "issuer"},
        TCertificateCase{"AnotherName", &TTestCertificates::OtherName, true, "", false, "host name"},
        TCertificateCase{"AnotherNameTrustedByFingerprint", &TTestCertificates::OtherName, true, "server",
                         true, ""},
        TCertificateCase{"SelfSigned", &TTestCertificates::SelfSigned, false, "", false, "self-signed"},
        TCertificateCase{"SelfSignedTrustedByFingerprint", &TTestCertificates::SelfSigned, false, "server",
                         true, ""},
        TCertificateCase{"SelfSignedWithAnotherTrustedFingerprint", &TTestCertificates::SelfSigned, false,
                         "other", false, "self-signed"}),
    [](const testing::TestParamInfo<TCertificateCase>& info) { return std::string(info.param.Id); });

TEST(FtpClientTlsDecisionTest, AsksTheHookAndTrustsOnceOrAlways) {
    TFtpTestServer server(TlsServerOptions(Certificates().SelfSigned()));
    auto client = MakeTlsClient(server, false);
    QList<TFtpCertificateInfo> asked;
    QList<TFtpCertificateDecision> answers{cdReject, cdTrustOnce, cdTrustAlways};
    client->OnCertificateCheck = [&](const TFtpCertificateInfo& info) {
        asked.append(info);
        return answers.takeFirst();
    };
    EXPECT_THROW(client->Connect(), EFtpTlsError);
    EXPECT_FALSE(client->Connected());
    ASSERT_EQ(asked.size(), 1);
    const TFtpCertificateInfo info = asked.first();
    EXPECT_EQ(info.Host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(info.Subject, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(info.Issuer, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(info.Fingerprint, TTestCertificates::Fingerprint(Certificates().SelfSigned().Certificate));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(info.ValidFrom <= now && now < info.ValidUntil) << info.ValidFrom.toString().toStdString();
    EXPECT_FALSE(info.Reasons.isEmpty());

    client->Connect();                     // trusted once: for this connection only
    EXPECT_TRUE(client->List().isEmpty()); // data connections accept the same certificate
    EXPECT_TRUE(client->TrustedFingerprints().isEmpty());
    client->Disconnect();
    client->Connect(); // asked again, trusted always
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(client->TrustedFingerprints(), QStringList{info.Fingerprint});
    client->Disconnect();
    client->Connect(); // not asked any more
    EXPECT_EQ(asked.size(), 3);
    EXPECT_TRUE(client->Connected());
}

// Servers that do not play along -------------------------------------------------------------

struct TRefusalCase {
    const char* Id;
    TScriptedAction Auth;
    std::optional<TScriptedAction> Prot;
    const char* Message; // part of the error's text
};

TScriptedAction WithTls(TScriptedAction action) {
    action.StartTls = true;
    return action;
}

class FtpClientTlsScriptedTest : public testing::TestWithParam<TRefusalCase> {
protected:
    FtpClientTlsScriptedTest()
        : FServer(Certificates().Loopback().Certificate, Certificates().Loopback().Key) {
        FClient.SetHost(FServer.Host());
        FClient.SetPort(FServer.Port());
        FClient.SetUsername(QStringLiteral("user"));
        FClient.SetPassword(Password);
        FClient.SetUseTLS(true);
        FClient.SetCaCertificatesFile(Certificates().AuthorityFile());
        FClient.SetConnectTimeout(3);
        FClient.SetReadTimeout(3);
    }

    const QString Password = QStringLiteral("pw-never-in-clear");
    TScriptedFtpServer FServer;
    TFtpClient FClient;
};

TEST_F(FtpClientTlsScriptedTest, SendsNothingButAuthTlsInClear) {
    FServer.On(QStringLiteral("AUTH"), WithTls(TScriptedAction::Answer("234 Go ahead.\r\n")));
    FClient.Connect();
    EXPECT_EQ(FServer.ClearBytes(), QByteArray("AUTH TLS\r\n"));
    EXPECT_EQ(FServer.Commands().mid(0, 5),
              (QStringList{"AUTH TLS", "USER user", "PASS ****", "PBSZ 0", "PROT P"}));
}

TEST_P(FtpClientTlsScriptedTest, NeverGoesOnInClear) {
    const TRefusalCase& c = GetParam();
    FServer.On(QStringLiteral("AUTH"), c.Auth);
    if (c.Prot)
        FServer.On(QStringLiteral("PROT"), *c.Prot);
    try {
        FClient.Connect();
        FAIL() << "connected";
    } catch (const EFtpError& error) {
        EXPECT_TRUE(error.Message().contains(QLatin1String(c.Message))) << error.Message().toStdString();
    }
    EXPECT_FALSE(FClient.Connected());
    const QByteArray clear = FServer.ClearBytes();
    EXPECT_TRUE(clear.startsWith("AUTH TLS\r\n")) << clear.toStdString();
    EXPECT_FALSE(clear.contains("USER")) << clear.toStdString();
    EXPECT_FALSE(clear.contains("PASS")) << clear.toStdString();
    EXPECT_FALSE(clear.contains(Password.toUtf8())) << clear.toStdString();
    EXPECT_TRUE(FServer.Commands().filter(QStringLiteral("PASV")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpClientTlsScriptedTest,
    testing::Values(
        TRefusalCase{
            "AuthRefused", TScriptedAction::Answer("502 AUTH not implemented.\r\n"), {}, "refused AUTH TLS"},
        TRefusalCase{
            "ClosedAfter234", TScriptedAction::AnswerThenDrop("234 Go ahead.\r\n"), {}, "TLS handshake"},
        TRefusalCase{"NoTlsAfter234", TScriptedAction::Answer("234 Go ahead.\r\n"), {}, "TLS handshake"},
        TRefusalCase{"ProtRefused", WithTls(TScriptedAction::Answer("234 Go ahead.\r\n")),
                     TScriptedAction::Answer("536 PROT P not supported.\r\n"), "PROT P failed: 536"}),
    [](const testing::TestParamInfo<TRefusalCase>& info) { return std::string(info.param.Id); });

} // namespace

// A plain session's control connection cannot carry TLS (it is opened without the TLS
// machinery), so the connection is made anew for each session: one client goes from a plain
// session to a protected one and back, and each is what it was asked to be.
TEST(FtpClientTlsSwitch, OneClientGoesFromPlainToTlsAndBack) {
    TFtpTestServer secure(TlsServerOptions(Certificates().Loopback()));
    TFtpTestServer plain;
    auto client = MakeFtpClient(secure, true);
    client->SetCaCertificatesFile(Certificates().AuthorityFile());
    // The server insists on TLS: a plain login is refused there.
    EXPECT_THROW(client->Connect(), EFtpReplyError);

    client->SetUseTLS(true);
    ASSERT_NO_THROW(client->Connect());
    EXPECT_TRUE(client->TlsDescription().startsWith(QStringLiteral("TLSv1.")));
    EXPECT_EQ(client->List().size(), 0);
    client->Disconnect();

    client->SetUseTLS(false);
    client->SetHost(plain.Host());
    client->SetPort(plain.Port());
    ASSERT_NO_THROW(client->Connect());
    EXPECT_TRUE(client->TlsDescription().isEmpty());
    WriteFile(plain.Root() + QStringLiteral("/a.txt"), "a");
    EXPECT_EQ(client->List().size(), 1);
}
