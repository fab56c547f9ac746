// One failure policy for a batch over one connection and over several: a failed file ends
// nothing but itself and is named with its reason at the end, Stop ends the batch at once, and
// a connection that cannot be restored ends it with the files not tried named too.
#include <QFileInfo>
#include <algorithm>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/FtpBatchProcessing.h"
#include "engine/FtpNames.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"

namespace {

enum TPolicyCase {
    pcRefusedDownload, // a file in the middle of a download is not on the server
    pcRefusedUpload,   // a file in the middle of an upload is not on the disk
    pcStop,            // Stop once the first file has arrived
    pcLostConnection,  // every connection drops and the server refuses the new login
};

struct TPolicyRow {
    const char* Id;
    TPolicyCase Case;
    int Connections;
};

class FtpBatchFailurePolicy : public testing::TestWithParam<TPolicyRow> {
protected:
    void SetUp() override { ASSERT_TRUE(Local.isValid()); }
    // The transporter of the row over session, with its progress.
    template <class TTransporter> std::shared_ptr<TTransporter> Make(TEngineSession& session) {
        auto transporter = std::make_shared<TTransporter>();
        transporter->SetConnection(session.Connection);
        transporter->SetFilesProgress(Files);
        transporter->SetParallelTransfers(GetParam().Connections);
        return transporter;
    }
    std::string Log(const TEngineSession& session) const {
        return std::string(GetParam().Id) + "\n" + session.Log.Messages().join(u'\n').toStdString();
    }

    void RunOverSixFiles();
    void RunLostConnection();

    QTemporaryDir Local;
    std::shared_ptr<TRecordingProgress> Files = std::make_shared<TRecordingProgress>();
};

// Six files, the third of which is missing (on the server, or on the disk for an upload).
void FtpBatchFailurePolicy::RunOverSixFiles() {
    const TPolicyRow& row = GetParam();
    TFtpTestServerOptions options;
    if (row.Case == pcStop)
        options.Rate = 256 * 1024; // a file of 128 KiB takes half a second
    TFtpTestServer server(options);
    TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
    session.Connect();
    const QStringList names{"a.bin", "b.bin", "missing.bin", "c.bin", "d.bin", "e.bin"};
    for (const QString& name : names) {
        if (name != QStringLiteral("missing.bin")) {
            WriteFile(server.Root() + QStringLiteral("/pub/") + name, RandomBytes(128 * 1024));
            WriteFile(Local.filePath(QStringLiteral("up/") + name), RandomBytes(4096));
        }
    }
    session.Ftp.ChangeDir(QStringLiteral("/pub"));
    session.Log.Clear();

    if (row.Case == pcRefusedUpload) {
        auto uploader = Make<TFtpFileUploader>(session);
        QStringList paths;
        for (const QString& name : names)
            paths << Local.filePath(QStringLiteral("up/") + name);
        EXPECT_FALSE(uploader->Upload(paths)) << Log(session);
        for (const QString& name : names) {
            if (name != QStringLiteral("missing.bin")) {
                EXPECT_EQ(ReadFile(server.Root() + QStringLiteral("/pub/") + name),
                          ReadFile(Local.filePath(QStringLiteral("up/") + name)))
                    << Log(session) << name.toStdString();
            }
        }
        ASSERT_EQ(uploader->Failures().size(), 1) << Log(session);
        EXPECT_EQ(uploader->Failures().first().File, QStringLiteral("missing.bin"));
        EXPECT_EQ(uploader->Failures().first().Failure.Kind, fkLocal);
        const QStringList lines = session.Log.MessagesAt(logError);
        ASSERT_FALSE(lines.isEmpty()) << Log(session);
        EXPECT_TRUE(
            lines.last().startsWith(QStringLiteral("1 of 6 files could not be put: missing.bin (Could not "
                                                   "open ")))
            << Log(session);
        return;
    }

    QStringList remote;
    for (const QString& name : names)
        if (row.Case != pcStop || name != QStringLiteral("missing.bin")) // a stop with no failure before it
            remote << QStringLiteral("/pub/") + name;
    auto downloader = Make<TFtpFileDownloader>(session);
    downloader->SetLocalDir(Local.path());
    if (row.Case == pcStop) {
        // Stop once a file stands under its name: asked before each next file, so none
        // starts after that (the files progress would tell it only later, from the waiting
        // thread).
        downloader->SetStopCheck([this, names] {
            return std::any_of(names.begin(), names.end(),
                               [this](const QString& name) { return QFileInfo::exists(Local.filePath(name)); });
        });
    }
    const auto collector = std::make_shared<TFixedCollector>(QStringList{}, remote);
    EXPECT_FALSE(downloader->Download(collector)) << Log(session);
    EXPECT_FALSE(session.Log.Contains(QStringLiteral("Ready"))) << Log(session);

    if (row.Case == pcStop) {
        // Ended at once: the files in flight were cut short, none was named as failed.
        qsizetype arrived = 0;
        for (const QString& name : names)
            arrived += QFileInfo::exists(Local.filePath(name)) ? 1 : 0;
        EXPECT_GE(arrived, 1) << Log(session);
        EXPECT_LE(arrived, row.Connections) << Log(session);
        EXPECT_TRUE(downloader->Failures().isEmpty()) << Log(session);
        EXPECT_FALSE(session.Log.Mentions(QStringLiteral("could not be fetched"))) << Log(session);
        return;
    }

    for (const QString& name : names) {
        if (name != QStringLiteral("missing.bin")) {
            EXPECT_EQ(ReadFile(Local.filePath(name)),
                      ReadFile(server.Root() + QStringLiteral("/pub/") + name))
                << Log(session) << name.toStdString();
        }
    }
    ASSERT_EQ(downloader->Failures().size(), 1) << Log(session);
    const TFtpFileFailure& failure = downloader->Failures().first();
    EXPECT_EQ(failure.File, QStringLiteral("/pub/missing.bin"));
    EXPECT_EQ(failure.Failure.Kind, fkRefused);
    EXPECT_EQ(failure.Failure.Reply.Code, 550);
    EXPECT_TRUE(session.Log.Contains(QStringLiteral("Failed to get /pub/missing.bin"))) << Log(session);
    EXPECT_EQ(session.Log.Messages().last(),
              QStringLiteral(
                  "1 of 6 files could not be fetched: /pub/missing.bin (550 No such file or directory.)"))
        << Log(session);
    EXPECT_EQ(Files->Positions.last(), 5) << Log(session);
}

// The first two files arrive; from then on every RETR drops the connection and every new
// login is refused: no connection can be restored, and the batch ends naming every file that
// did not arrive.
void FtpBatchFailurePolicy::RunLostConnection() {
    const TPolicyRow& row = GetParam();
    TScriptedFtpServer server;
    server.On(QStringLiteral("RETR"), TScriptedAction::Transfer("first"), 1);
    server.On(QStringLiteral("RETR"), TScriptedAction::Transfer("second"), 2);
    server.On(QStringLiteral("RETR"), TScriptedAction::Drop());
    const int logins = row.Connections > 1 ? 1 + row.Connections : 1;
    for (int login = 1; login <= logins; ++login)
        server.On(QStringLiteral("PASS"), TScriptedAction::Answer("230 Logged in.\r\n"), login);
    server.On(QStringLiteral("PASS"), TScriptedAction::Answer("530 Login incorrect.\r\n"));
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("user"), QStringLiteral("pw"));
    session.Connect();
    session.Log.Clear();
    QStringList remote;
    for (int i = 0; i < 10; ++i)
        remote << QStringLiteral("/f%1.bin").arg(i);
    auto downloader = Make<TFtpFileDownloader>(session);
    downloader->SetLocalDir(Local.path());

    EXPECT_FALSE(downloader->Download(std::make_shared<TFixedCollector>(QStringList{}, remote)))
        << Log(session);

    EXPECT_EQ(FolderEntries(Local.path()).filter(QStringLiteral(".bin")).size() -
                  FolderEntries(Local.path()).filter(QStringLiteral(".skerry-part")).size(),
              2)
        << Log(session);
    EXPECT_TRUE(session.Log.Mentions(QStringLiteral("The server refused the login when reconnecting")))
        << Log(session);
    // Every file that did not arrive is named: the interrupted ones with the loss, the rest as
    // not tried.
    const QList<TFtpFileFailure>& failures = downloader->Failures();
    ASSERT_EQ(failures.size(), 8) << Log(session);
    EXPECT_FALSE(failures.first().NotTried);
    EXPECT_TRUE(failures.first().Failure.Kind == fkClosed || failures.first().Failure.Kind == fkNetwork)
        << failures.first().Failure.Text.toStdString();
    EXPECT_TRUE(failures.last().NotTried) << Log(session);
    if (row.Connections == 1) {
        EXPECT_EQ(failures.first().File, QStringLiteral("/f2.bin"));
        EXPECT_TRUE(session.Log.Contains(
            QStringLiteral("7 files were not fetched: no connection to the server was left")))
            << Log(session);
    }
    const QStringList errors = session.Log.MessagesAt(logError);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.last().startsWith(QStringLiteral("8 of 10 files could not be fetched: ")))
        << Log(session);
    EXPECT_TRUE(errors.last().contains(QStringLiteral("(not tried, no connection to the server was left)")))
        << Log(session);
}

TEST_P(FtpBatchFailurePolicy, FollowsTheSamePolicyOverOneAndFourConnections) {
    if (GetParam().Case == pcLostConnection)
        RunLostConnection();
    else
        RunOverSixFiles();
}

INSTANTIATE_TEST_SUITE_P(Rows, FtpBatchFailurePolicy,
                         testing::Values(TPolicyRow{"refused_download_one", pcRefusedDownload, 1},
                                         TPolicyRow{"refused_download_four", pcRefusedDownload, 4},
                                         TPolicyRow{"refused_upload_one", pcRefusedUpload, 1},
                                         TPolicyRow{"refused_upload_four", pcRefusedUpload, 4},
                                         TPolicyRow{"stop_one", pcStop, 1},
                                         TPolicyRow{"stop_four", pcStop, 4},
                                         TPolicyRow{"lost_connection_one", pcLostConnection, 1},
                                         TPolicyRow{"lost_connection_four", pcLostConnection, 4}),
                         [](const testing::TestParamInfo<TPolicyRow>& info) {
                             return std::string(info.param.Id);
                         });

} // namespace
