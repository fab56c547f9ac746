// Faults of whole batches, one row each: what the server does, and what must stand on disk or
// on the server afterwards. Each row runs a real batch (download or upload) through the same
// transporters the window and skerry-ftp use, against the project's test server or the
// scripted one.
#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "engine/FtpBatchProcessing.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"

namespace {

QString Joined(const TEngineSession& session) {
    return session.Log.Messages().join(u'\n');
}

// A loopback port where nothing listens: connecting to it is refused.
quint16 ClosedPort() {
    QTcpServer listener;
    EXPECT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const quint16 port = listener.serverPort();
    listener.close();
    return port;
}

bool Download(TEngineSession& session, const std::shared_ptr<IFtpFileCollector>& collector,
              const QString& localDir, int parallel) {
    auto downloader = std::make_shared<TFtpFileDownloader>();
    downloader->SetConnection(session.Connection);
    downloader->SetParallelTransfers(parallel);
    downloader->SetLocalDir(localDir);
    return downloader->Download(collector);
}

bool Upload(TEngineSession& session, const QStringList& localPaths, int parallel) {
    auto uploader = std::make_shared<TFtpFileUploader>();
    uploader->SetConnection(session.Connection);
    uploader->SetParallelTransfers(parallel);
    return uploader->Upload(localPaths);
}

// The data connection of the first transfer is refused (its port is closed); the file is
// asked for again over a new one and arrives, with a line saying so.
void DataConnectionRefusedOnce(int parallel) {
    TScriptedFtpServer server;
    const QByteArray bytes = RandomBytes(50000);
    server.On(QStringLiteral("EPSV"),
              TScriptedAction::Answer(QByteArrayLiteral("229 Entering Extended Passive Mode (|||") +
                                      QByteArray::number(ClosedPort()) + "|)\r\n"),
              1);
    server.On(QStringLiteral("RETR"), TScriptedAction::Transfer(bytes));
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("user"), QStringLiteral("pw"));
    session.Connect();
    QTemporaryDir local;
    const QStringList files = parallel > 1 ? QStringList{"/a.bin", "/b.bin"} : QStringList{"/a.bin"};
    EXPECT_TRUE(
        Download(session, std::make_shared<TFixedCollector>(QStringList{}, files), local.path(), parallel))
        << Joined(session).toStdString();
    for (const QString& file : files)
        EXPECT_EQ(ReadFile(local.path() + file), bytes) << file.toStdString();
    // Over two connections either file may meet the closed port first.
    const bool retriedOne = std::any_of(files.cbegin(), files.cend(), [&](const QString& file) {
        return session.Log.Mentions(QStringLiteral("trying again for RETR %1 (1 of 2)").arg(file));
    });
    EXPECT_TRUE(retriedOne) << Joined(session).toStdString();
}

// Many small files over 4 connections: every one arrives (no data connection is lost to a
// local port that another connection holds).
void ManySmallFiles(int parallel) {
    TFtpTestServer server;
    const QString tree = server.Root() + QStringLiteral("/pub/many");
    for (int i = 0; i < 313; ++i)
        WriteFile(tree + QStringLiteral("/f%1.txt").arg(i), RandomBytes(1 + i % 97));
    TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
    session.Connect();
    auto collector = std::make_shared<TFtpFileCollector>();
    collector->SetFtp(&session.Ftp);
    session.Ftp.ChangeDir(QStringLiteral("/pub"));
    collector->Collect(QStringLiteral("many\r\n"), QString());
    QTemporaryDir local;
    EXPECT_TRUE(Download(session, collector, local.path(), parallel)) << Joined(session).toStdString();
    EXPECT_EQ(Snapshot(local.filePath(QStringLiteral("many"))), Snapshot(tree));
}

// The connection drops right as STOR goes out, with an older, shorter file of the name on the
// server. The reconnected batch must not continue onto that file: it sends the whole file.
void UploadDroppedAtStorOverOlderFile(int parallel) {
    TScriptedFtpServer server;
    server.On(QStringLiteral("STOR"), TScriptedAction::Drop(), 1);
    server.On(QStringLiteral("SIZE"), TScriptedAction::Answer("213 100\r\n")); // the older file
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("user"), QStringLiteral("pw"));
    session.Connect();
    QTemporaryDir local;
    QStringList paths;
    QList<QByteArray> contents;
    for (int i = 0; i < parallel; ++i) {
        contents.append(RandomBytes(30000 + i * 1000));
        paths.append(local.filePath(QStringLiteral("f%1.bin").arg(i)));
        WriteFile(paths.last(), contents.last());
    }
    EXPECT_TRUE(Upload(session, paths, parallel)) << Joined(session).toStdString();
    const QStringList commands = server.Commands();
    EXPECT_TRUE(commands.filter(QStringLiteral("REST")).isEmpty()) << commands.join(u'\n').toStdString();
    EXPECT_TRUE(commands.filter(QStringLiteral("APPE")).isEmpty()) << commands.join(u'\n').toStdString();
    const QList<QByteArray> stored = server.StoredFiles();
    for (const QByteArray& content : contents)
        EXPECT_TRUE(stored.contains(content)) << "a file was not stored whole";
    EXPECT_TRUE(session.Log.Mentions(QStringLiteral("none of it was sent before the connection was lost")))
        << Joined(session).toStdString();
}

// The connection drops while the data flows, after the server took 20000 bytes. sizeReply is
// what SIZE then says: no more than was sent continues there (REST + STOR); more than was
// sent is not ours, and the whole file goes again.
void UploadDroppedMidData(const QByteArray& sizeReply, bool continues) {
    TScriptedFtpServer server;
    server.SetFeatures({"EPRT", "EPSV", "SIZE", "UTF8", "REST STREAM"});
    TScriptedAction drop;
    drop.DataDropAfter = 20000;
    drop.CloseControl = TScriptedAction::ccAfterData;
    server.On(QStringLiteral("STOR"), drop, 1);
    server.On(QStringLiteral("SIZE"), TScriptedAction::Answer(sizeReply));
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("user"), QStringLiteral("pw"));
    session.Connect();
    session.Ftp.SetTransferType(ftBinary);
    QTemporaryDir local;
    const QByteArray content = RandomBytes(32 * 1024 * 1024); // far more than the sockets buffer
    WriteFile(local.filePath(QStringLiteral("big.bin")), content);
    EXPECT_TRUE(Upload(session, {local.filePath(QStringLiteral("big.bin"))}, 1))
        << Joined(session).toStdString();
    const QList<QByteArray> stored = server.StoredFiles();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(server.Commands().filter(QStringLiteral("REST 20000")).size(), continues ? 1 : 0);
    EXPECT_TRUE(server.Commands().filter(QStringLiteral("REST")).size() == (continues ? 1 : 0));
    EXPECT_TRUE(stored.last() == (continues ? content.mid(20000) : content)) << "the second part is wrong";
}

void UploadDroppedMidDataResumes(int) {
    UploadDroppedMidData("213 20000\r\n", true);
}

void UploadDroppedMidDataServerClaimsMore(int) {
    UploadDroppedMidData("213 " + QByteArray::number(32 * 1024 * 1024 - 1) + "\r\n", false);
}

// Two local files of one name go into one remote folder over 4 connections: one after the
// other, so the server holds the second one, whole.
void SameNameFromTwoFolders(int parallel) {
    TFtpTestServerOptions options;
    options.Rate = 2 * 1024 * 1024; // both transfers would overlap if run at once
    TFtpTestServer server(options);
    QDir().mkpath(server.Root() + QStringLiteral("/up"));
    TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
    session.Connect();
    session.Ftp.ChangeDir(QStringLiteral("/up"));
    QTemporaryDir local;
    const QByteArray first = RandomBytes(1024 * 1024);
    const QByteArray second = RandomBytes(1024 * 1024 + 512);
    WriteFile(local.filePath(QStringLiteral("a/x.bin")), first);
    WriteFile(local.filePath(QStringLiteral("b/x.bin")), second);
    EXPECT_TRUE(Upload(session,
                       {local.filePath(QStringLiteral("a/x.bin")), local.filePath(QStringLiteral("b/x.bin"))},
                       parallel))
        << Joined(session).toStdString();
    EXPECT_TRUE(ReadFile(server.Root() + QStringLiteral("/up/x.bin")) == second)
        << "the server's file is not the second one";
}

// A listing that names one file twice: one local file, whole, and no partial copy left.
void ListingNamesAFileTwice(int parallel) {
    TFtpTestServerOptions options;
    options.Rate = 2 * 1024 * 1024;
    TFtpTestServer server(options);
    const QByteArray bytes = RandomBytes(1024 * 1024);
    WriteFile(server.Root() + QStringLiteral("/pub/x.bin"), bytes);
    WriteFile(server.Root() + QStringLiteral("/pub/y.bin"), RandomBytes(1000));
    TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
    session.Connect();
    QTemporaryDir local;
    auto collector = std::make_shared<TFixedCollector>(QStringList{"/pub"},
                                                       QStringList{"/pub/x.bin", "/pub/x.bin", "/pub/y.bin"});
    EXPECT_TRUE(Download(session, collector, local.path(), parallel)) << Joined(session).toStdString();
    EXPECT_TRUE(ReadFile(local.filePath(QStringLiteral("pub/x.bin"))) == bytes)
        << "x.bin is not the server's file";
    EXPECT_EQ(FolderEntries(local.filePath(QStringLiteral("pub"))), (QStringList{"x.bin", "y.bin"}));
}

// One login per user: the extra connections are refused and the batch runs on the session's
// own connection, which the server drops after every 2 files. It reconnects as the workers
// and a one-connection batch do, and every file arrives.
void OneLoginPerUserAndDrops(int parallel) {
    TFtpTestServerOptions options;
    options.MaxConnections = 1;
    options.DropAfterFiles = 2;
    TFtpTestServer server(options);
    const QString tree = server.Root() + QStringLiteral("/pub/t");
    for (int i = 0; i < 5; ++i)
        WriteFile(tree + QStringLiteral("/f%1.bin").arg(i), RandomBytes(2000 + i * 100));
    TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
    session.Connect();
    session.Ftp.ChangeDir(QStringLiteral("/pub"));
    auto collector = std::make_shared<TFtpFileCollector>();
    collector->SetFtp(&session.Ftp);
    collector->Collect(QStringLiteral("t\r\n"), QString());
    QTemporaryDir local;
    EXPECT_TRUE(Download(session, collector, local.path(), parallel)) << Joined(session).toStdString();
    EXPECT_EQ(Snapshot(local.filePath(QStringLiteral("t"))), Snapshot(tree));
    EXPECT_TRUE(session.Log.Mentions(QStringLiteral("Reconnected; going on with")))
        << Joined(session).toStdString();

    // The same for an upload of what arrived.
    session.Log.Clear();
    if (!session.Connection->IsConnected())
        session.Connect();
    session.Ftp.MakeDir(QStringLiteral("/up"));
    session.Ftp.ChangeDir(QStringLiteral("/up"));
    EXPECT_TRUE(Upload(session, {local.filePath(QStringLiteral("t"))}, parallel))
        << Joined(session).toStdString();
    EXPECT_EQ(Snapshot(server.Root() + QStringLiteral("/up/t")), Snapshot(tree));
}

struct TBatchFault {
    const char* Id;
    const char* ServerBehaviour; // what the server does
    const char* Afterwards;      // what must stand on disk or on the server
    int Parallel;
    std::function<void(int parallel)> Run;
};

void PrintTo(const TBatchFault& fault, std::ostream* out) {
    *out << fault.Id;
}

class FtpBatchSafety : public testing::TestWithParam<TBatchFault> {};

TEST_P(FtpBatchSafety, LeavesWhatMustStand) {
    const TBatchFault& fault = GetParam();
    SCOPED_TRACE(std::string(fault.ServerBehaviour) + " -> " + fault.Afterwards);
    fault.Run(fault.Parallel);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FtpBatchSafety,
    testing::Values(
        TBatchFault{"data_connection_refused_once", "the first passive data port is closed",
                    "the file arrives whole after one more try", 1, DataConnectionRefusedOnce},
        TBatchFault{"data_connection_refused_once_parallel", "the first passive data port is closed",
                    "both files arrive whole", 2, DataConnectionRefusedOnce},
        TBatchFault{"many_small_files", "313 small files", "every file arrives, byte for byte", 4,
                    ManySmallFiles},
        TBatchFault{"upload_dropped_at_stor", "drops the session as STOR arrives; an older 100-byte file",
                    "the server got the whole file, no REST or APPE", 1, UploadDroppedAtStorOverOlderFile},
        TBatchFault{"upload_dropped_at_stor_parallel", "drops a worker as STOR arrives; older 100-byte files",
                    "the server got every file whole, no REST or APPE", 2, UploadDroppedAtStorOverOlderFile},
        TBatchFault{"upload_dropped_mid_data", "drops the session after 20000 bytes of STOR; SIZE 20000",
                    "the rest from byte 20000 on (REST 20000)", 1, UploadDroppedMidDataResumes},
        TBatchFault{"upload_dropped_mid_data_size_beyond_sent",
                    "drops the session after 20000 bytes; SIZE names more than was sent",
                    "the whole file once more", 1, UploadDroppedMidDataServerClaimsMore},
        TBatchFault{"same_name_from_two_folders", "takes two uploads of one name at once",
                    "the server holds the second file, whole", 4, SameNameFromTwoFolders},
        TBatchFault{"listing_names_a_file_twice", "a listing names x.bin twice",
                    "one x.bin equal to the server's, no partial copy", 4, ListingNamesAFileTwice},
        TBatchFault{"one_login_per_user_and_drops", "one login per user; drops the session every 2 files",
                    "the whole tree arrives and goes back up", 4, OneLoginPerUserAndDrops}),
    [](const testing::TestParamInfo<TBatchFault>& info) { return std::string(info.param.Id); });

} // namespace
