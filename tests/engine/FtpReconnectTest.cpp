// A batch survives a dropped connection: it connects again with the same settings (TLS and
// the trust decision included), goes back to its folder and goes on with the interrupted
// file. A refused login ends it with a clear error, and Stop ends the waits between tries at
// once.
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/FtpBatchProcessing.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestCertificates.h"

namespace {

// 20 files in two folders; a server that drops every session after 4 files ends several of
// them during this batch.
void WriteTree(const QString& root) {
    for (int i = 0; i < 20; ++i)
        WriteFile(root + QStringLiteral("/%1/f%2.bin").arg(i % 2 ? "odd" : "even").arg(i),
                  RandomBytes(1000 + i * 7000));
}

struct TDropCase {
    const char* Id;
    int Parallel;
    bool Tls;
};

class FtpReconnectDrop : public testing::TestWithParam<TDropCase> {};

TEST_P(FtpReconnectDrop, ADownloadAndAnUploadGoOnAfterEachDrop) {
    const TDropCase& c = GetParam();
    TFtpTestServerOptions options;
    options.DropAfterFiles = 4;
    if (c.Tls) {
        options.TlsCertificate = TTestCertificates::Get().SelfSigned().Certificate;
        options.TlsKey = TTestCertificates::Get().SelfSigned().Key;
    }
    TFtpTestServer server(options);
    TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
    int questions = 0;
    if (c.Tls) {
        session.Ftp.SetUseTLS(true);
        // Trusted once, for this session: the new logins must not ask again.
        session.Ftp.OnCertificateCheck = [&questions](const TFtpCertificateInfo&) {
            ++questions;
            return cdTrustOnce;
        };
    }
    session.Connect();
    WriteTree(server.Root() + QStringLiteral("/pub/tree"));
    session.Ftp.ChangeDir(QStringLiteral("/pub"));
    auto collector = std::make_shared<TFtpFileCollector>();
    collector->SetFtp(&session.Ftp);
    collector->Collect(QStringLiteral("tree\r\n"), QString());
    ASSERT_EQ(collector->GetFiles().size(), 20);
    QTemporaryDir local;
    auto downloader = std::make_shared<TFtpFileDownloader>();
    downloader->SetConnection(session.Connection);
    downloader->SetParallelTransfers(c.Parallel);
    downloader->SetLocalDir(local.path());

    EXPECT_TRUE(downloader->Download(collector)) << c.Id << "\n"
                                                 << session.Log.Messages().join(u'\n').toStdString();
    EXPECT_EQ(Snapshot(local.filePath(QStringLiteral("tree"))),
              Snapshot(server.Root() + QStringLiteral("/pub/tree")))
        << c.Id;
    EXPECT_TRUE(session.Log.Mentions(QStringLiteral("reconnecting in 1 s (try 1 of 3)"))) << c.Id;
    EXPECT_TRUE(session.Log.Mentions(QStringLiteral("Reconnected; going on with"))) << c.Id;
    EXPECT_EQ(questions, c.Tls ? 1 : 0) << c.Id;

    // The same for an upload into the folder the session is in.
    session.Log.Clear();
    if (!session.Connection->IsConnected())
        session.Connect(); // asks about the certificate once more: a new session
    const int questionsBefore = questions;
    session.Ftp.MakeDir(QStringLiteral("/up"));
    session.Ftp.ChangeDir(QStringLiteral("/up"));
    auto uploader = std::make_shared<TFtpFileUploader>();
    uploader->SetConnection(session.Connection);
    uploader->SetParallelTransfers(c.Parallel);
    EXPECT_TRUE(uploader->Upload(local.filePath(QStringLiteral("tree")) + QStringLiteral("\r\n")))
        << c.Id << "\n"
        << session.Log.Messages().join(u'\n').toStdString();
    EXPECT_EQ(Snapshot(server.Root() + QStringLiteral("/up/tree")),
              Snapshot(local.filePath(QStringLiteral("tree"))))
        << c.Id;
    EXPECT_TRUE(session.Log.Mentions(QStringLiteral("Reconnected; going on with"))) << c.Id;
    EXPECT_EQ(questions, questionsBefore) << c.Id;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpReconnectDrop,
    testing::Values(TDropCase{"one_connection", 1, false}, TDropCase{"three_connections", 3, false},
                    TDropCase{"one_connection_tls", 1, true}, TDropCase{"three_connections_tls", 3, true}),
    [](const testing::TestParamInfo<TDropCase>& info) { return std::string(info.param.Id); });

// The scripted server drops the session at the first RETR; what happens next is the case's.
class FtpReconnectEnd : public testing::Test {
protected:
    FtpReconnectEnd() : Session(Server.Host(), Server.Port(), QStringLiteral("user"), QStringLiteral("pw")) {
        Server.On(QStringLiteral("RETR"), TScriptedAction::Drop(), 1);
    }
    bool Download() {
        Session.Connect();
        auto collector = std::make_shared<TFixedCollector>(QStringList{}, QStringList{"/a.bin", "/b.bin"});
        auto downloader = std::make_shared<TFtpFileDownloader>();
        downloader->SetConnection(Session.Connection);
        downloader->SetLocalDir(Local.path());
        downloader->SetStopCheck([this] { return Stop; });
        return downloader->Download(collector);
    }
    qsizetype Logins() const { return Server.Commands().filter(QStringLiteral("USER ")).size(); }

    TScriptedFtpServer Server;
    TEngineSession Session;
    QTemporaryDir Local;
    bool Stop = false;
};

TEST_F(FtpReconnectEnd, ARefusedLoginEndsTheBatchWithoutFurtherTries) {
    Server.On(QStringLiteral("PASS"), TScriptedAction::Answer("530 Login incorrect.\r\n"), 2);
    EXPECT_FALSE(Download());
    EXPECT_EQ(Logins(), 2);
    EXPECT_TRUE(Session.Log.Mentions(QStringLiteral("The server refused the login when reconnecting: ")))
        << Session.Log.Messages().join(u'\n').toStdString();
    EXPECT_TRUE(Session.Log.Mentions(QStringLiteral("530 Login incorrect")));
}

TEST_F(FtpReconnectEnd, StopEndsTheWaitBeforeTheNextTry) {
    // Stop is pressed while the first wait runs: the window's wait pass sees it.
    Session.Ftp.OnWait = [this] {
        if (Session.Log.Mentions(QStringLiteral("reconnecting in")))
            Stop = true;
    };
    EXPECT_FALSE(Download());
    EXPECT_TRUE(Session.Log.Mentions(QStringLiteral("Reconnecting was stopped")))
        << Session.Log.Messages().join(u'\n').toStdString();
    EXPECT_EQ(Logins(), 1);
}

TEST_F(FtpReconnectEnd, AServerThatNeverComesBackEndsTheBatchAfterThreeTries) {
    Server.On(QStringLiteral("USER"), TScriptedAction::AnswerThenDrop("421 Service not available.\r\n"), 2);
    Server.On(QStringLiteral("USER"), TScriptedAction::AnswerThenDrop("421 Service not available.\r\n"), 3);
    Server.On(QStringLiteral("USER"), TScriptedAction::AnswerThenDrop("421 Service not available.\r\n"), 4);
    EXPECT_FALSE(Download());
    EXPECT_EQ(Logins(), 4);
    const QStringList lines = Session.Log.Messages();
    for (const char* wait : {"reconnecting in 1 s (try 1 of 3)", "reconnecting in 2 s (try 2 of 3)",
                             "reconnecting in 4 s (try 3 of 3)", "could not be restored after 3 tries"})
        EXPECT_TRUE(Session.Log.Mentions(QString::fromUtf8(wait))) << wait << "\n"
                                                                   << lines.join(u'\n').toStdString();
}

} // namespace
