// Resumed downloads at the client: REST + RETR from an offset against the real server, the
// bytes before the resume point compared, and servers whose data does not continue the
// partial copy (a changed file, a server that ignores REST) caught before anything wrong
// stays appended.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ftp/FtpClient.h"
#include "tests/ftp/support/FtpClientFixture.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestFiles.h"

namespace {

constexpr qint64 Overlap = 64 * 1024;

class FtpClientResume : public testing::Test {
protected:
    void Start(const TFtpTestServerOptions& options = {}) {
        FServer = std::make_unique<TFtpTestServer>(options);
        FClient = MakeFtpClient(*FServer, true);
        FClient->SetTransferType(ftBinary);
        FClient->Connect();
    }
    QString LocalPath() const { return FLocal.filePath(QStringLiteral("big.bin.skerry-part")); }

    QTemporaryDir FLocal;
    std::unique_ptr<TFtpTestServer> FServer;
    std::unique_ptr<TFtpClient> FClient;
};

TEST_F(FtpClientResume, ContinuesAfterComparingTheBytesBeforeTheResumePoint) {
    Start();
    const QByteArray content = PatternBytes(700 * 1024);
    WriteFile(FServer->Root() + QStringLiteral("/big.bin"), content);
    ASSERT_TRUE(FClient->SupportsRestart());
    qint64 size = -1;
    QDateTime modified;
    ASSERT_TRUE(FClient->RetrieveSize(QStringLiteral("big.bin"), size));
    ASSERT_TRUE(FClient->RetrieveModifiedTime(QStringLiteral("big.bin"), modified));
    EXPECT_EQ(size, content.size());
    EXPECT_EQ(modified.timeSpec(), Qt::UTC);

    // A partial copy with stray bytes after the resume point: they are cut, not kept.
    const qint64 resumeAt = 300 * 1024;
    WriteFile(LocalPath(), content.left(resumeAt) + QByteArray("stray tail"));
    qint64 lastCount = 0;
    qint64 announcedMax = 0;
    qint64 workStart = -1;
    FClient->OnWorkBegin = [&](TWorkMode, qint64 max) {
        announcedMax = max;
        workStart = FClient->WorkStartCount();
    };
    FClient->OnWork = [&](TWorkMode, qint64 count) { lastCount = count; };
    FServer->ClearCommands();
    FClient->GetFrom(QStringLiteral("big.bin"), LocalPath(), resumeAt, Overlap, size);

    EXPECT_EQ(ReadFile(LocalPath()), content);
    const QStringList commands = WireCommands(FServer->Commands());
    EXPECT_TRUE(commands.contains(QStringLiteral("REST %1").arg(resumeAt - Overlap)))
        << commands.join(u',').toStdString();
    EXPECT_EQ(commands.indexOf(QStringLiteral("RETR big.bin")),
              commands.indexOf(QStringLiteral("REST %1").arg(resumeAt - Overlap)) + 1)
        << "REST must come right before RETR: " << commands.join(u',').toStdString();
    EXPECT_EQ(announcedMax, content.size());
    EXPECT_EQ(workStart, resumeAt);
    EXPECT_EQ(lastCount, content.size());
    EXPECT_EQ(FClient->WorkStartCount(), 0);
}

// An upload continued at the server's size: REST + STOR where the server restarts, APPE where
// it offers no REST; either way the server ends with the whole file.
class FtpClientResumedUpload : public FtpClientResume, public testing::WithParamInterface<bool> {};

TEST_P(FtpClientResumedUpload, SendsOnlyTheRest) {
    const bool restart = GetParam();
    TFtpTestServerOptions options;
    options.Restart = restart;
    Start(options);
    const QByteArray content = PatternBytes(300 * 1024);
    const qint64 offset = 120 * 1024;
    WriteFile(FServer->Root() + QStringLiteral("/up.bin"), content.left(offset));
    const QString local = FLocal.filePath(QStringLiteral("up.bin"));
    WriteFile(local, content);
    FServer->ClearCommands();

    FClient->PutFrom(local, QStringLiteral("up.bin"), offset);

    EXPECT_EQ(ReadFile(FServer->Root() + QStringLiteral("/up.bin")), content);
    const QStringList commands = WireCommands(FServer->Commands());
    const QStringList expected = restart ? QStringList{QStringLiteral("REST %1").arg(offset), QStringLiteral("STOR up.bin")}
                                         : QStringList{QStringLiteral("APPE up.bin")};
    for (const QString& command : expected)
        EXPECT_TRUE(commands.contains(command)) << commands.join(u',').toStdString();
    EXPECT_EQ(commands.contains(QStringLiteral("APPE up.bin")), !restart) << commands.join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpClientResumedUpload, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "RestThenStor" : "AppeWithoutRest");
                         });

TEST_F(FtpClientResume, ADifferentPartialCopyIsRefusedAndLeftAsItWas) {
    Start();
    const QByteArray content = PatternBytes(400 * 1024);
    WriteFile(FServer->Root() + QStringLiteral("/big.bin"), content);
    const qint64 resumeAt = 200 * 1024;
    QByteArray partial = content.left(resumeAt);
    partial[resumeAt - 10] = char(partial[resumeAt - 10] ^ 0x55);
    WriteFile(LocalPath(), partial);

    EXPECT_THROW(FClient->GetFrom(QStringLiteral("big.bin"), LocalPath(), resumeAt, Overlap, content.size()),
                 EFtpResumeMismatch);
    EXPECT_EQ(ReadFile(LocalPath()), partial);
    // The session stays usable.
    EXPECT_EQ(FClient->RetrieveCurrentDir(), QStringLiteral("/"));
}

TEST_F(FtpClientResume, AServerWithoutRestRefusesAndNothingChanges) {
    TFtpTestServerOptions options;
    options.Restart = false;
    Start(options);
    const QByteArray content = PatternBytes(200 * 1024);
    WriteFile(FServer->Root() + QStringLiteral("/big.bin"), content);
    EXPECT_FALSE(FClient->SupportsRestart());
    WriteFile(LocalPath(), content.left(100 * 1024));
    EXPECT_THROW(
        FClient->GetFrom(QStringLiteral("big.bin"), LocalPath(), 100 * 1024, Overlap, content.size()),
        EFtpReplyError);
    EXPECT_EQ(ReadFile(LocalPath()), content.left(100 * 1024));
}

TEST_F(FtpClientResume, AStopKeepsWhatArrived) {
    TFtpTestServerOptions options;
    options.Rate = 512 * 1024;
    Start(options);
    const QByteArray content = PatternBytes(2 * 1024 * 1024);
    WriteFile(FServer->Root() + QStringLiteral("/big.bin"), content);
    const qint64 resumeAt = 256 * 1024;
    WriteFile(LocalPath(), content.left(resumeAt));
    FClient->OnWork = [&](TWorkMode, qint64 count) {
        if (count > resumeAt + 300 * 1024)
            FClient->Abort();
    };
    EXPECT_THROW(FClient->GetFrom(QStringLiteral("big.bin"), LocalPath(), resumeAt, Overlap, content.size()),
                 EFtpAborted);
    const QByteArray kept = ReadFile(LocalPath());
    EXPECT_GT(kept.size(), resumeAt + 300 * 1024);
    EXPECT_LT(kept.size(), content.size());
    EXPECT_EQ(kept, content.left(kept.size()));
}

// A server that answers REST with 350 and still sends from byte 0: whether the data shows it
// at once (the bytes before the resume point differ) or only by its length (a file of equal
// blocks), nothing it sent stays in the partial copy.
struct TIgnoredRestCase {
    const char* Id;
    bool Uniform; // every block equal: the compared bytes match by chance
    qint64 Overlap;
};

class FtpClientIgnoredRest : public testing::TestWithParam<TIgnoredRestCase> {};

TEST_P(FtpClientIgnoredRest, IsCaughtAndNothingStaysAppended) {
    const TIgnoredRestCase& c = GetParam();
    const QByteArray content = c.Uniform ? QByteArray(300 * 1024, 'z') : PatternBytes(300 * 1024);
    TScriptedFtpServer server;
    server.SetFeatures({QStringLiteral("EPSV"), QStringLiteral("SIZE"), QStringLiteral("REST STREAM")});
    server.On(QStringLiteral("RETR"), TScriptedAction::Transfer(content));
    TFtpClient client;
    client.SetHost(server.Host());
    client.SetPort(server.Port());
    client.SetUsername(QStringLiteral("user"));
    client.SetPassword(QStringLiteral("pw"));
    client.SetReadTimeout(5);
    client.SetTransferType(ftBinary);
    client.Connect();
    QTemporaryDir local;
    const QString path = local.filePath(QStringLiteral("f.skerry-part"));
    const qint64 resumeAt = 200 * 1024;
    WriteFile(path, content.left(resumeAt));

    try {
        client.GetFrom(QStringLiteral("f"), path, resumeAt, c.Overlap, content.size());
        FAIL() << c.Id << ": the resumed download was taken";
    } catch (const EFtpResumeMismatch& error) {
        EXPECT_FALSE(error.Message().isEmpty());
    }
    EXPECT_EQ(ReadFile(path), content.left(resumeAt)) << c.Id;
    EXPECT_TRUE(server.Commands().contains(QStringLiteral("REST %1").arg(resumeAt - c.Overlap))) << c.Id;
}

INSTANTIATE_TEST_SUITE_P(Cases, FtpClientIgnoredRest,
                         testing::Values(TIgnoredRestCase{"distinct_bytes", false, Overlap},
                                         TIgnoredRestCase{"uniform_bytes", true, Overlap},
                                         TIgnoredRestCase{"no_overlap", false, 0}),
                         [](const testing::TestParamInfo<TIgnoredRestCase>& info) {
                             return std::string(info.param.Id);
                         });

} // namespace
