// Batch downloads and uploads over several connections at once: every file lands whole and
// checked, the log keeps each file's lines together, a server's connection limit leaves the
// batch with fewer connections, a failed file harms no other, and Stop ends every connection.
#include <QRegularExpression>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/FtpBatchProcessing.h"
#include "engine/FtpConnectionPool.h"
#include "ftp/FtpChecksum.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestCertificates.h"

namespace {

// A tree of 3 folders (one of them nested, one with a non-ASCII name) holding 13 files of
// sizes from 0 bytes to 300 KiB below root.
void WriteTree(const QString& root) {
    const QStringList folders{QStringLiteral("a"), QStringLiteral("b/deeper"), QStringLiteral("Grüße")};
    const QList<qsizetype> sizes{0, 1, 4096, 70000};
    int n = 0;
    for (const QString& folder : folders)
        for (const qsizetype size : sizes)
            WriteFile(root + QStringLiteral("/%1/file-%2.bin").arg(folder).arg(++n), RandomBytes(size));
    WriteFile(root + QStringLiteral("/big.bin"), RandomBytes(300 * 1024));
}

qint64 TotalBytes(const QMap<QString, QByteArray>& snapshot) {
    qint64 total = 0;
    for (const QByteArray& content : snapshot)
        if (content != "<dir>")
            total += content.size();
    return total;
}

qsizetype CountLines(const QStringList& lines, const QString& prefix) {
    return std::count_if(lines.cbegin(), lines.cend(),
                         [&](const QString& line) { return line.startsWith(prefix); });
}

// Every "Get"/"Put" line starts a block of its file's lines: the local name (downloads), then
// the check, and nothing of another file in between.
void ExpectWholeBlocks(const QStringList& lines, const QString& verb) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(verb + QStringLiteral(" ")))
            continue;
        qsizetype next = i + 1;
        if (verb == QStringLiteral("Get")) {
            ASSERT_LT(next, lines.size());
            EXPECT_TRUE(lines[next].startsWith(QStringLiteral("-> "))) << lines[next].toStdString();
            ++next;
        }
        ASSERT_LT(next + 1, lines.size());
        EXPECT_EQ(lines[next], QStringLiteral("Verifying transfer integrity ...")) << lines[i].toStdString();
        EXPECT_EQ(lines[next + 1], QStringLiteral("Transfer integrity verification successful!"));
    }
}

class FtpParallelTransferTest : public ::testing::Test {
protected:
    explicit FtpParallelTransferTest(const TFtpTestServerOptions& options = {})
        : Server(options), Session(Server.Host(), Server.Port(), Server.Username(), Server.Password()) {}
    void SetUp() override {
        ASSERT_TRUE(Local.isValid());
        Session.Connect();
        for (const auto& transporter : {std::static_pointer_cast<TFtpFileTransporter>(Downloader),
                                        std::static_pointer_cast<TFtpFileTransporter>(Uploader)}) {
            transporter->SetConnection(Session.Connection);
            transporter->SetFileProgress(Bytes);
            transporter->SetFilesProgress(Files);
            transporter->SetParallelTransfers(4);
        }
        Downloader->SetLocalDir(Local.path());
    }
    QString Remote(const QString& relative) const { return Server.Root() + QStringLiteral("/") + relative; }
    std::shared_ptr<TFtpFileCollector> Collect(const QString& dir, const QString& dirs) {
        Session.Ftp.ChangeDir(dir);
        auto collector = std::make_shared<TFtpFileCollector>();
        collector->SetFtp(&Session.Ftp);
        collector->Collect(dirs, QString());
        Session.Log.Clear();
        Server.ClearCommands();
        return collector;
    }
    qsizetype Logins() const { return Server.Commands().filter(QStringLiteral("USER ")).size(); }
    // Names of our temporary files anywhere below the local folder: partial and fresh copies
    // (".skerry-part", with their records), and the hidden ".skerry-" names of older versions.
    QStringList Temporaries() const {
        QStringList found;
        for (const QString& path : Snapshot(Local.path()).keys())
            if (QFileInfo(path).fileName().contains(QStringLiteral(".skerry-")))
                found << path;
        return found;
    }

    TFtpTestServer Server;
    TEngineSession Session;
    QTemporaryDir Local;
    std::shared_ptr<TRecordingProgress> Bytes = std::make_shared<TRecordingProgress>();
    std::shared_ptr<TRecordingProgress> Files = std::make_shared<TRecordingProgress>();
    std::shared_ptr<TFtpFileDownloader> Downloader = std::make_shared<TFtpFileDownloader>();
    std::shared_ptr<TFtpFileUploader> Uploader = std::make_shared<TFtpFileUploader>();
};

} // namespace

TEST_F(FtpParallelTransferTest, DownloadsATreeOverFourConnectionsByteForByte) {
    WriteTree(Remote(QStringLiteral("pub/tree")));
    const auto collector = Collect(QStringLiteral("/pub"), QStringLiteral("tree\r\n"));
    ASSERT_EQ(collector->GetFiles().size(), 13);

    EXPECT_TRUE(Downloader->Download(collector)) << Session.Log.Messages().join(u'\n').toStdString();

    const QMap<QString, QByteArray> remote = Snapshot(Remote(QStringLiteral("pub/tree")));
    EXPECT_EQ(Snapshot(Local.filePath(QStringLiteral("tree"))), remote);
    EXPECT_EQ(Logins(), 4); // four more connections, the session's own stays where it was
    EXPECT_EQ(Session.Connection->CurrentDir(), QStringLiteral("/pub"));
    const QStringList lines = Session.Log.Messages();
    EXPECT_EQ(CountLines(lines, QStringLiteral("Get ")), 13);
    ExpectWholeBlocks(lines, QStringLiteral("Get"));
    EXPECT_EQ(lines.last(), QStringLiteral("Ready"));
    // The byte figure adds up every connection's transfers; the file figure counts the files.
    EXPECT_EQ(Downloader->ParallelBytes(), TotalBytes(remote));
    ASSERT_FALSE(Bytes->Positions.isEmpty());
    EXPECT_TRUE(std::is_sorted(Bytes->Positions.cbegin(), Bytes->Positions.cend()));
    EXPECT_GE(Bytes->Positions.last(), TotalBytes(remote));
    EXPECT_EQ(Files->Positions.last(), 13);
    EXPECT_TRUE(Files->Calls.contains(QStringLiteral("max 13")));
}

TEST_F(FtpParallelTransferTest, UploadsATreeOverFourConnectionsByteForByte) {
    QTemporaryDir source;
    WriteTree(source.filePath(QStringLiteral("up")));
    Session.Ftp.MakeDir(QStringLiteral("/in"));
    Session.Ftp.ChangeDir(QStringLiteral("/in"));
    Server.ClearCommands();

    EXPECT_TRUE(Uploader->Upload(source.filePath(QStringLiteral("up")) + QStringLiteral("\r\n")))
        << Session.Log.Messages().join(u'\n').toStdString();

    EXPECT_EQ(Snapshot(Remote(QStringLiteral("in/up"))), Snapshot(source.filePath(QStringLiteral("up"))));
    EXPECT_EQ(Logins(), 4);
    const QStringList lines = Session.Log.Messages();
    EXPECT_EQ(CountLines(lines, QStringLiteral("Put ")), 13);
    ExpectWholeBlocks(lines, QStringLiteral("Put"));
    EXPECT_EQ(lines.last(), QStringLiteral("Ready"));
    EXPECT_EQ(Uploader->ParallelBytes(), TotalBytes(Snapshot(source.filePath(QStringLiteral("up")))));
}

// The walk lists each level's folders over the extra connections and comes out exactly as
// the walk over one connection; the download then goes on over the same connections.
TEST_F(FtpParallelTransferTest, WalksOverTheExtraConnectionsInTheSameOrderAndDownloadsOverThem) {
    WriteTree(Remote(QStringLiteral("pub/tree")));
    WriteTree(Remote(QStringLiteral("pub/tree/b/deeper/more")));
    const auto alone = Collect(QStringLiteral("/pub"), QStringLiteral("tree\r\n"));

    auto pooled = std::make_shared<TFtpFileCollector>();
    pooled->SetFtp(&Session.Ftp);
    const auto pool = TFtpConnectionPool::ForSession(Session.Connection, 3);
    pooled->SetConnectionPool(pool);
    pooled->Collect(QStringLiteral("tree\r\n"), QString());

    EXPECT_EQ(pooled->GetFiles(), alone->GetFiles());
    EXPECT_EQ(pooled->GetDirectories(), alone->GetDirectories());
    EXPECT_EQ(pooled->GetTotalSizeKB(), alone->GetTotalSizeKB());
    EXPECT_EQ(Session.Ftp.RetrieveCurrentDir(), QStringLiteral("/pub"));

    Downloader->SetParallelTransfers(1); // the walk's connections carry the download
    EXPECT_TRUE(Downloader->Download(pooled)) << Session.Log.Messages().join(u'\n').toStdString();
    pool->Close();
    EXPECT_EQ(Snapshot(Local.filePath(QStringLiteral("tree"))), Snapshot(Remote(QStringLiteral("pub/tree"))));
    EXPECT_EQ(Logins(), 3); // the walk's connections, no others
    EXPECT_EQ(Server.Commands().filter(QStringLiteral("QUIT")).size(), 3);
}

// One file that the server refuses fails alone: the others land whole, nothing partial or
// temporary stays, and the batch reports the failure.
TEST_F(FtpParallelTransferTest, AFailedFileLeavesTheOthersWhole) {
    for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin"})
        WriteFile(Remote(QStringLiteral("pub/") + QLatin1String(name)), RandomBytes(50000));
    auto collector = std::make_shared<TFixedCollector>(
        QStringList{},
        QStringList{"/pub/a.bin", "/pub/missing.bin", "/pub/b.bin", "/pub/c.bin", "/pub/d.bin"});
    Session.Ftp.ChangeDir(QStringLiteral("/pub"));
    Session.Log.Clear();

    EXPECT_FALSE(Downloader->Download(collector));

    for (const char* name : {"a.bin", "b.bin", "c.bin", "d.bin"})
        EXPECT_EQ(ReadFile(Local.filePath(QLatin1String(name))),
                  ReadFile(Remote(QStringLiteral("pub/") + QLatin1String(name))))
            << name;
    EXPECT_FALSE(QFileInfo::exists(Local.filePath(QStringLiteral("missing.bin"))));
    EXPECT_TRUE(Temporaries().isEmpty()) << Temporaries().join(u' ').toStdString();
    const QStringList lines = Session.Log.Messages();
    const qsizetype failed = lines.indexOf(QStringLiteral("Failed to get /pub/missing.bin"));
    ASSERT_GE(failed, 0) << lines.join(u'\n').toStdString();
    // The failure closes the block of its file: nothing of another file comes between.
    const qsizetype started = lines.indexOf(QStringLiteral("Get /pub/missing.bin"));
    ASSERT_GE(started, 0);
    for (qsizetype i = started + 1; i < failed; ++i)
        EXPECT_FALSE(lines[i].startsWith(QStringLiteral("Get "))) << lines[i].toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("Ready")));
}

// The extra connections fetch through the session facade like the session's own connection:
// a reset data connection (with a 226 after it) and a digest that disagrees each fail their
// file, which never takes its final name; the other files land whole, a local file that
// exists already is left as it is, no temporary file stays, and the batch reports failure.
TEST(FtpParallelTransferSafety, EveryFileTakesTheFacadesSafePath) {
    const QByteArray content(200000, 'r');
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    WriteFile(local.filePath(QStringLiteral("crc")), content);
    const QString crc =
        TFtpChecksum::HashLocalFile(QStringLiteral("XCRC"), local.filePath(QStringLiteral("crc")));
    ASSERT_TRUE(QFile::remove(local.filePath(QStringLiteral("crc"))));
    WriteFile(local.filePath(QStringLiteral("kept.bin")), "old");

    TScriptedFtpServer server;
    server.SetFeatures({QStringLiteral("EPSV"), QStringLiteral("XCRC")});
    TScriptedAction reset = TScriptedAction::Transfer(content);
    reset.DataDropAfter = 70000;
    reset.Final = "226 Transfer complete.\r\n";
    server.On(QStringLiteral("RETR"), reset, 2);
    server.On(QStringLiteral("RETR"), TScriptedAction::Transfer(content));
    server.On(QStringLiteral("XCRC"), TScriptedAction::Answer("250 0badc0de\r\n"), 1);
    server.On(QStringLiteral("XCRC"), TScriptedAction::Answer("250 " + crc.toLatin1() + "\r\n"));
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
    session.Connect();
    auto collector = std::make_shared<TFixedCollector>(
        QStringList{}, QStringList{"/a.bin", "/b.bin", "/kept.bin", "/c.bin", "/d.bin"});
    TFtpFileDownloader downloader;
    downloader.SetConnection(session.Connection);
    downloader.SetParallelTransfers(4);
    downloader.SetLocalDir(local.path());

    EXPECT_FALSE(downloader.Download(collector));

    EXPECT_GT(server.Commands().filter(QStringLiteral("USER ")).size(), 1); // extra connections did it
    EXPECT_EQ(server.Commands().filter(QStringLiteral("RETR ")).size(), 4);
    QStringList landed;
    for (const QString& name : FolderEntries(local.path())) {
        if (name == QStringLiteral("kept.bin"))
            continue;
        landed << name;
        EXPECT_EQ(ReadFile(local.filePath(name)), content) << name.toStdString();
    }
    EXPECT_EQ(landed.size(), 2) << landed.join(u' ').toStdString(); // only the two whole, checked files
    EXPECT_EQ(ReadFile(local.filePath(QStringLiteral("kept.bin"))), QByteArray("old"));
    const QString log = session.Log.Messages().join(u'\n');
    EXPECT_TRUE(session.Log.Mentions(QStringLiteral("was reset before the end of the data")))
        << log.toStdString();
    EXPECT_TRUE(session.Log.Contains(QStringLiteral("Transfer integrity verification FAILED!")))
        << log.toStdString();
    EXPECT_TRUE(session.Log.Contains(QStringLiteral("Skipping \"/kept.bin\" (file already exists)")))
        << log.toStdString();
    EXPECT_FALSE(session.Log.Contains(QStringLiteral("Ready")));
}

// Servers that take fewer connections than asked for: the batch goes on with those it gets,
// down to the session's own connection alone.
class FtpParallelTransferLimitTest : public FtpParallelTransferTest,
                                     public ::testing::WithParamInterface<int> {
protected:
    static TFtpTestServerOptions Limited() {
        TFtpTestServerOptions options;
        options.MaxConnections = GetParam();
        return options;
    }
    FtpParallelTransferLimitTest() : FtpParallelTransferTest(Limited()) {}
};

TEST_P(FtpParallelTransferLimitTest, GoesOnWithTheConnectionsTheServerAllows) {
    WriteTree(Remote(QStringLiteral("pub/tree")));
    const auto collector = Collect(QStringLiteral("/pub"), QStringLiteral("tree\r\n"));

    EXPECT_TRUE(Downloader->Download(collector)) << Session.Log.Messages().join(u'\n').toStdString();

    EXPECT_EQ(Snapshot(Local.filePath(QStringLiteral("tree"))), Snapshot(Remote(QStringLiteral("pub/tree"))));
    EXPECT_TRUE(Session.Log.Mentions(QStringLiteral("The server refused another connection (")));
    EXPECT_EQ(Logins(), GetParam() - 1); // the session holds one of the allowed connections
    EXPECT_EQ(Session.Log.Messages().last(), QStringLiteral("Ready"));
    EXPECT_TRUE(Temporaries().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Limits, FtpParallelTransferLimitTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return QStringLiteral("Allows%1").arg(info.param).toStdString();
                         });

// Stop in the middle of slow transfers on three connections: each connection aborts at once,
// no partial file takes a final name, only the partial copies stay (with their records), every extra connection says QUIT,
// and the session's own connection goes on answering.
class FtpParallelTransferStopTest : public FtpParallelTransferTest {
protected:
    static TFtpTestServerOptions Slow() {
        TFtpTestServerOptions options;
        options.Rate = 64 * 1024;
        return options;
    }
    FtpParallelTransferStopTest() : FtpParallelTransferTest(Slow()) {}
};

TEST_F(FtpParallelTransferStopTest, StopEndsEveryConnectionAtOnce) {
    for (int i = 1; i <= 6; ++i)
        WriteFile(Remote(QStringLiteral("pub/slow/s%1.bin").arg(i)), RandomBytes(256 * 1024));
    const auto collector = Collect(QStringLiteral("/pub"), QStringLiteral("slow\r\n"));
    Downloader->SetParallelTransfers(3);
    QElapsedTimer clock;
    clock.start();
    int passes = 0;
    Downloader->SetWait([&] { ++passes; });
    Downloader->SetStopCheck([&] { return Bytes->Positions.size() > 0 && clock.elapsed() > 700; });

    EXPECT_FALSE(Downloader->Download(collector));

    EXPECT_LT(clock.elapsed(), 3500); // a file alone takes 4 s at this rate
    EXPECT_GT(passes, 10);            // the waiting thread kept doing its own work
    // Only the interrupted files' partial copies stay, each with its record, for the next try.
    const QStringList left = FolderEntries(Local.filePath(QStringLiteral("slow")));
    const QStringList partials = left.filter(QRegularExpression(QStringLiteral("^s\\d\\.bin\\.skerry-part$")));
    // One per connection that had begun its file (on a loaded machine one may not have yet).
    EXPECT_GE(partials.size(), 1) << left.join(u' ').toStdString();
    EXPECT_LE(partials.size(), 3) << left.join(u' ').toStdString();
    for (const QString& partial : partials)
        EXPECT_TRUE(left.contains(partial + QStringLiteral(".info"))) << partial.toStdString();
    EXPECT_EQ(left.size(), 2 * partials.size()) << left.join(u' ').toStdString();
    // The server writes a command to its log when it reads it, which may be a moment after the
    // client sent its last QUIT.
    QStringList commands = Server.Commands();
    QElapsedTimer logged;
    logged.start();
    while (commands.filter(QStringLiteral("QUIT")).size() < 3 && logged.elapsed() < 3000) {
        QThread::msleep(20);
        commands = Server.Commands();
    }
    EXPECT_EQ(commands.filter(QStringLiteral("ABOR")).size(), 3);
    EXPECT_EQ(commands.filter(QStringLiteral("QUIT")).size(), 3);
    EXPECT_FALSE(Session.Log.Contains(QStringLiteral("Ready")));
    EXPECT_EQ(Session.Connection->CurrentDir(), QStringLiteral("/pub"));
}

// TLS on every connection: the extra ones trust the certificate the user accepted for the
// session, without asking again, and protect each data connection.
class FtpParallelTransferTlsTest : public FtpParallelTransferTest {
protected:
    static TFtpTestServerOptions Tls() {
        TFtpTestServerOptions options;
        options.TlsCertificate = TTestCertificates::Get().SelfSigned().Certificate;
        options.TlsKey = TTestCertificates::Get().SelfSigned().Key;
        options.RequireTlsReuse = true;
        return options;
    }
    FtpParallelTransferTlsTest() : FtpParallelTransferTest(Tls()) {}
    void SetUp() override {
        Session.Ftp.SetUseTLS(true);
        Session.Ftp.OnCertificateCheck = [this](const TFtpCertificateInfo&) {
            ++Asked;
            return cdTrustOnce;
        };
        FtpParallelTransferTest::SetUp();
    }
    int Asked = 0;
};

TEST_F(FtpParallelTransferTlsTest, EveryConnectionIsProtectedWithTheSameTrust) {
    WriteTree(Remote(QStringLiteral("pub/tree")));
    const auto collector = Collect(QStringLiteral("/pub"), QStringLiteral("tree\r\n"));
    Downloader->SetParallelTransfers(3);

    EXPECT_TRUE(Downloader->Download(collector)) << Session.Log.Messages().join(u'\n').toStdString();

    EXPECT_EQ(Snapshot(Local.filePath(QStringLiteral("tree"))), Snapshot(Remote(QStringLiteral("pub/tree"))));
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Logins(), 3);
    EXPECT_EQ(Server.Commands().filter(QStringLiteral("PROT P")).size(), 3);
    // Listings of the walk and one data connection per file, each resuming its session.
    EXPECT_EQ(Server.TlsEvents().filter(QStringLiteral("data-tls reused")).size(), Server.TlsEvents().size());
    EXPECT_GE(Server.TlsEvents().size(), 13);
}
