// The transfer behaviours of a session, the same over FTP (the pyftpdlib test server) and over
// SFTP (OpenSSH's sshd with a key login): one table, run once per protocol, through the
// engine's facade, walk, batches, segmented download and reconnect. Then the faults of an SFTP
// server (the scripted server) as the facade reports them.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include "engine/FtpBatchProcessing.h"
#include "engine/FtpNameProbe.h"
#include "engine/FtpPartialDownload.h"
#include "engine/FtpSegmentedDownload.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/SftpTestServers.h"

namespace {

enum TPeerKind { pkFtp, pkSftp };

// A server of one protocol and a facade connected to it. Paths: Disk() is where the server
// keeps a file, Path() how the session names it.
class TProtocolPeer {
public:
    explicit TProtocolPeer(TPeerKind kind) : FKind(kind) {
        if (kind == pkFtp) {
            FFtpServer = std::make_unique<TFtpTestServer>();
            Session = std::make_unique<TEngineSession>(FFtpServer->Host(), FFtpServer->Port(),
                                                       FFtpServer->Username(), FFtpServer->Password());
            return;
        }
        FHome = std::make_unique<TSftpClientHome>();
        const QString key = FHome->SshDir() + QStringLiteral("/id_test");
        FSshd = std::make_unique<TSshdTestServer>(QStringList{QStringLiteral("ed25519")},
                                                  QStringList{MakeSshKey(key, QStringLiteral("ed25519"))});
        FHome->Trust(FSshd->Port(), FSshd->HostKey(QStringLiteral("ed25519")));
        Session = std::make_unique<TEngineSession>(QStringLiteral("127.0.0.1"), FSshd->Port(),
                                                   CurrentUserName(), QString());
        Session->Ftp.SetProtocol(fpSftp);
        Session->Ftp.SetSshDir(FHome->SshDir());
        Session->Ftp.SetIdentityFile(key);
    }

    QString Root() const { return FKind == pkFtp ? FFtpServer->Root() : FSshd->Root(); }
    QString Disk(const QString& relative) const { return Root() + u'/' + relative; }
    // The folder the tests work in, as the session names it.
    QString Base() const { return FKind == pkFtp ? QStringLiteral("/") : Root(); }
    QString Path(const QString& relative) const {
        return FKind == pkFtp ? QStringLiteral("/") + relative : Disk(relative);
    }
    TPeerKind Kind() const { return FKind; }

    std::unique_ptr<TEngineSession> Session;

private:
    TPeerKind FKind;
    std::unique_ptr<TFtpTestServer> FFtpServer;
    std::unique_ptr<TSftpClientHome> FHome;
    std::unique_ptr<TSshdTestServer> FSshd;
};

struct TProtocolCase {
    const char* Name;
    TPeerKind Kind;
};

void PrintTo(const TProtocolCase& value, std::ostream* out) {
    *out << value.Name;
}

class FtpSessionProtocolsTest : public ::testing::TestWithParam<TProtocolCase> {
protected:
    FtpSessionProtocolsTest() : Peer(GetParam().Kind) {}
    void SetUp() override {
        ASSERT_TRUE(Local.isValid());
        Session().Connect();
        ASSERT_TRUE(Session().Connection->ChangeDir(Peer.Base()));
        for (const auto& transporter : {std::static_pointer_cast<TFtpFileTransporter>(Downloader),
                                        std::static_pointer_cast<TFtpFileTransporter>(Uploader),
                                        std::static_pointer_cast<TFtpFileTransporter>(Deleter)}) {
            transporter->SetConnection(Session().Connection);
            transporter->SetParallelTransfers(1);
        }
        Downloader->SetLocalDir(Local.path());
        Deleter->SetSleep([](std::uint32_t) {});
    }
    TEngineSession& Session() { return *Peer.Session; }
    std::shared_ptr<TFtpFileCollector> Collect(const QString& folders, bool followLinks = true) {
        auto collector = std::make_shared<TFtpFileCollector>();
        collector->SetFtp(&Session().Ftp);
        collector->SetFollowLinks(followLinks);
        collector->Collect(folders, QString());
        return collector;
    }
    std::string Log() { return Session().Log.Messages().join(u'\n').toStdString(); }

    TProtocolPeer Peer;
    QTemporaryDir Local;
    std::shared_ptr<TFtpFileDownloader> Downloader = std::make_shared<TFtpFileDownloader>();
    std::shared_ptr<TFtpFileUploader> Uploader = std::make_shared<TFtpFileUploader>();
    std::shared_ptr<TFtpFileDeleter> Deleter = std::make_shared<TFtpFileDeleter>();
};

// A small tree: a nested folder, a file of several reads and a link to a file.
void WriteSmallTree(const QString& root) {
    WriteFile(root + QStringLiteral("/a.txt"), RandomBytes(5000));
    WriteFile(root + QStringLiteral("/sub/deeper/b.bin"), RandomBytes(200 * 1024));
    WriteFile(root + QStringLiteral("/sub/c.txt"), QByteArray());
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a.txt"), root + QStringLiteral("/to-a")));
}

TEST_P(FtpSessionProtocolsTest, WalksAndDownloadsATreeWithALinkAndANestedFolder) {
    WriteSmallTree(Peer.Disk(QStringLiteral("tree")));
    const auto collector = Collect(QStringLiteral("tree\r\n"));
    QStringList files = collector->GetFiles();
    files.sort();
    EXPECT_EQ(files, (QStringList{Peer.Path(QStringLiteral("tree/a.txt")),
                                  Peer.Path(QStringLiteral("tree/sub/c.txt")),
                                  Peer.Path(QStringLiteral("tree/sub/deeper/b.bin")),
                                  Peer.Path(QStringLiteral("tree/to-a"))}));
    EXPECT_TRUE(Downloader->Download(collector)) << Log();
    // The link arrives as the file it points at.
    EXPECT_EQ(Snapshot(Local.filePath(QStringLiteral("tree"))), Snapshot(Peer.Disk(QStringLiteral("tree"))));
    EXPECT_EQ(Session().Connection->CurrentDir(), QDir::cleanPath(Peer.Base()));
}

// Links back to the folder itself and to its parent: the walk knows those folders (by the
// server's identity of a folder, or its path) and ends, each file collected once.
TEST_P(FtpSessionProtocolsTest, TheWalkEndsAtLinksBackToItsOwnFolders) {
    WriteFile(Peer.Disk(QStringLiteral("loops/a.txt")), "a");
    WriteFile(Peer.Disk(QStringLiteral("loops/sub/b.txt")), "b");
    ASSERT_TRUE(QFile::link(QStringLiteral("."), Peer.Disk(QStringLiteral("loops/self"))));
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), Peer.Disk(QStringLiteral("loops/sub/up"))));
    const auto collector = Collect(QStringLiteral("loops\r\n"));
    QStringList files = collector->GetFiles();
    files.sort();
    EXPECT_EQ(files, (QStringList{Peer.Path(QStringLiteral("loops/a.txt")), Peer.Path(QStringLiteral("loops/sub/b.txt"))}))
        << Log();
    EXPECT_EQ(Session().Connection->CurrentDir(), QDir::cleanPath(Peer.Base()));
}

TEST_P(FtpSessionProtocolsTest, UploadsATree) {
    QTemporaryDir source;
    WriteSmallTree(source.filePath(QStringLiteral("up")));
    ASSERT_TRUE(Session().Connection->MakeDir(Peer.Path(QStringLiteral("in"))));
    ASSERT_TRUE(Session().Connection->ChangeDir(Peer.Path(QStringLiteral("in"))));
    EXPECT_TRUE(Uploader->Upload(QStringList{source.filePath(QStringLiteral("up"))})) << Log();
    EXPECT_EQ(Snapshot(Peer.Disk(QStringLiteral("in/up"))), Snapshot(source.filePath(QStringLiteral("up"))));
}

// A delete removes the tree and the links in it, never what a link points at.
TEST_P(FtpSessionProtocolsTest, DeletesATreeButNotWhatItsLinksPointAt) {
    WriteFile(Peer.Disk(QStringLiteral("keep/precious.txt")), "precious");
    WriteSmallTree(Peer.Disk(QStringLiteral("del")));
    ASSERT_TRUE(QFile::link(Peer.Disk(QStringLiteral("keep")), Peer.Disk(QStringLiteral("del/to-keep"))));
    const auto collector = Collect(QStringLiteral("del\r\n"), false);
    EXPECT_TRUE(Deleter->Delete(collector)) << Log();
    EXPECT_FALSE(QFileInfo::exists(Peer.Disk(QStringLiteral("del"))));
    EXPECT_EQ(ReadFile(Peer.Disk(QStringLiteral("keep/precious.txt"))), QByteArray("precious"));
}

// The name probe finds an existing target, so no rename replaces it; over SFTP the client
// itself refuses as well (version 3 leaves replacing to the server).
TEST_P(FtpSessionProtocolsTest, RenameNeverReplacesAnExistingTarget) {
    WriteFile(Peer.Disk(QStringLiteral("a.txt")), "a");
    WriteFile(Peer.Disk(QStringLiteral("b.txt")), "b");
    TFtpClient& ftp = Session().Ftp;
    EXPECT_TRUE(TFtpNameProbe::Exists(ftp, Peer.Path(QStringLiteral("b.txt")), true));
    EXPECT_FALSE(TFtpNameProbe::Exists(ftp, Peer.Path(QStringLiteral("c.txt")), true));
    if (Peer.Kind() == pkSftp) {
        EXPECT_FALSE(Session().Connection->Rename(Peer.Path(QStringLiteral("a.txt")),
                                                  Peer.Path(QStringLiteral("b.txt"))));
        EXPECT_EQ(Session().Connection->LastFailure().Kind, fkRefused);
        EXPECT_EQ(ReadFile(Peer.Disk(QStringLiteral("b.txt"))), QByteArray("b"));
        EXPECT_EQ(ReadFile(Peer.Disk(QStringLiteral("a.txt"))), QByteArray("a"));
    }
    EXPECT_TRUE(
        Session().Connection->Rename(Peer.Path(QStringLiteral("a.txt")), Peer.Path(QStringLiteral("c.txt"))));
    EXPECT_EQ(ReadFile(Peer.Disk(QStringLiteral("c.txt"))), QByteArray("a"));
    EXPECT_FALSE(QFileInfo::exists(Peer.Disk(QStringLiteral("a.txt"))));
}

TEST_P(FtpSessionProtocolsTest, MakesANewFolderThatTheListingShows) {
    ASSERT_TRUE(Session().Connection->MakeDir(Peer.Path(QStringLiteral("new folder"))));
    EXPECT_TRUE(QFileInfo(Peer.Disk(QStringLiteral("new folder"))).isDir());
    bool listed = false;
    for (const TFtpListItem& item : Session().Ftp.List())
        listed = listed || (item.FileName == QStringLiteral("new folder") && item.ItemType == litDirectory);
    EXPECT_TRUE(listed);
    EXPECT_FALSE(Session().Connection->MakeDir(Peer.Path(QStringLiteral("new folder"))));
    EXPECT_EQ(Session().Connection->LastFailure().Kind, fkRefused);
}

constexpr qint64 LargeFile = 24 * 1024 * 1024;
constexpr qint64 StopAfter = 2 * 1024 * 1024;

TEST_P(FtpSessionProtocolsTest, ResumesAnInterruptedDownload) {
    const QByteArray content = RandomBytes(LargeFile);
    WriteFile(Peer.Disk(QStringLiteral("big.bin")), content);
    const QString target = Local.filePath(QStringLiteral("big.bin"));
    Session().Ftp.OnWork = [this](TWorkMode, qint64 count) {
        if (count >= StopAfter)
            Session().Ftp.Abort();
    };
    EXPECT_FALSE(Session().Connection->GetFile(Peer.Path(QStringLiteral("big.bin")), target));
    Session().Ftp.OnWork = nullptr;
    const qint64 kept = TFtpPartialDownload(target).Size();
    ASSERT_GE(kept, StopAfter) << Log();
    ASSERT_LT(kept, LargeFile);
    EXPECT_FALSE(QFileInfo::exists(target));

    EXPECT_TRUE(Session().Connection->GetFile(Peer.Path(QStringLiteral("big.bin")), target)) << Log();
    EXPECT_TRUE(ReadFile(target) == content);
    EXPECT_TRUE(Session().Log.Mentions(
        QStringLiteral("Resuming %1 at %2 bytes").arg(Peer.Path(QStringLiteral("big.bin"))).arg(kept)))
        << Log();
}

TEST_P(FtpSessionProtocolsTest, ResumesAnInterruptedUpload) {
    const QByteArray content = RandomBytes(LargeFile);
    const QString source = Local.filePath(QStringLiteral("up.bin"));
    WriteFile(source, content);
    Session().Connection->SetResumeUploads(true);
    Session().Ftp.OnWork = [this](TWorkMode, qint64 count) {
        if (count >= StopAfter)
            Session().Ftp.Abort();
    };
    EXPECT_FALSE(Session().Connection->PutFile(source, Peer.Path(QStringLiteral("up.bin"))));
    Session().Ftp.OnWork = nullptr;
    // One more request: an FTP server has then answered the stopped try (ABOR) and closed
    // the file.
    Session().Ftp.KeepAlive();
    qint64 sent = QFileInfo(Peer.Disk(QStringLiteral("up.bin"))).size();
    ASSERT_LT(sent, LargeFile);
    if (sent == 0) {
        // It drops what it had not read yet when ABOR came, at times all of it: the part an
        // earlier try left is then made here.
        WriteFile(Peer.Disk(QStringLiteral("up.bin")), content.left(StopAfter));
        sent = StopAfter;
    }

    EXPECT_TRUE(Session().Connection->PutFile(source, Peer.Path(QStringLiteral("up.bin")))) << Log();
    EXPECT_TRUE(ReadFile(Peer.Disk(QStringLiteral("up.bin"))) == content);
    EXPECT_TRUE(Session().Log.Mentions(
        QStringLiteral("Resuming %1 at %2 bytes").arg(Peer.Path(QStringLiteral("up.bin"))).arg(sent)))
        << Log();
}

// Eight files in two folders over four connections of their own, each logged in as the
// session was (the SFTP host key accepted once).
TEST_P(FtpSessionProtocolsTest, DownloadsOverFourSessionsAtOnce) {
    for (int i = 0; i < 8; ++i)
        WriteFile(Peer.Disk(QStringLiteral("many/%1/f%2.bin").arg(i % 2).arg(i)), RandomBytes(40000 + i));
    const auto collector = Collect(QStringLiteral("many\r\n"));
    ASSERT_EQ(collector->GetFiles().size(), 8);
    Downloader->SetParallelTransfers(4);
    EXPECT_TRUE(Downloader->Download(collector)) << Log();
    EXPECT_EQ(Snapshot(Local.filePath(QStringLiteral("many"))), Snapshot(Peer.Disk(QStringLiteral("many"))));
    EXPECT_TRUE(Session().Log.Mentions(QStringLiteral("over up to 4 connections at once"))) << Log();
    EXPECT_FALSE(Session().Log.Mentions(QStringLiteral("Another connection could not be opened"))) << Log();
}

TEST_P(FtpSessionProtocolsTest, FetchesALargeFileInRangesOverSeveralSessions) {
    const QByteArray content = RandomBytes(3 * 1024 * 1024 + 12345);
    WriteFile(Peer.Disk(QStringLiteral("large.bin")), content);
    TFtpSegmentedDownload download(Session().Connection, 4);
    download.SetMinSize(1024 * 1024);
    const QString target = Local.filePath(QStringLiteral("large.bin"));
    EXPECT_TRUE(download.GetFile(Peer.Path(QStringLiteral("large.bin")), target, elSkip)) << Log();
    EXPECT_TRUE(download.WentInRanges()) << Log();
    EXPECT_GE(download.ConnectionsUsed(), 2) << Log();
    EXPECT_TRUE(ReadFile(target) == content);
}

// The session's connection is dropped in the middle of the third file: the batch logs in
// again and goes on, and every file arrives whole.
TEST_P(FtpSessionProtocolsTest, ReconnectsAfterADroppedSession) {
    for (int i = 0; i < 5; ++i)
        WriteFile(Peer.Disk(QStringLiteral("drop/f%1.bin").arg(i)), RandomBytes(300 * 1024));
    const auto collector = Collect(QStringLiteral("drop\r\n"));
    int transfers = 0;
    bool dropped = false;
    Session().Ftp.OnWorkBegin = [&](TWorkMode, qint64) { ++transfers; };
    Session().Ftp.OnWork = [&](TWorkMode, qint64 count) {
        if (!dropped && transfers == 3 && count > 0) {
            dropped = true;
            Session().Ftp.Disconnect();
        }
    };
    EXPECT_TRUE(Downloader->Download(collector)) << Log();
    Session().Ftp.OnWork = nullptr;
    Session().Ftp.OnWorkBegin = nullptr;
    EXPECT_TRUE(dropped);
    EXPECT_EQ(Snapshot(Local.filePath(QStringLiteral("drop"))), Snapshot(Peer.Disk(QStringLiteral("drop"))));
    EXPECT_TRUE(Session().Log.Mentions(QStringLiteral("Reconnected; going on with"))) << Log();
}

INSTANTIATE_TEST_SUITE_P(Protocols, FtpSessionProtocolsTest,
                         ::testing::Values(TProtocolCase{"Ftp", pkFtp}, TProtocolCase{"Sftp", pkSftp}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Faults of an SFTP server as the facade reports them: the right kind of failure, no file
// under the target's name, and a session that connects again.
struct TSftpFaultCase {
    const char* Name;
    const char* Fault;
    bool Rename; // else a download
    TFtpFailureKind Kind;
    const char* LogPart;
};

void PrintTo(const TSftpFaultCase& value, std::ostream* out) {
    *out << value.Name;
}

class FtpSessionSftpFaultTest : public ::testing::TestWithParam<TSftpFaultCase> {};

TEST_P(FtpSessionSftpFaultTest, FailsWithTheFaultsKindAndLeavesNoFileBehind) {
    const TSftpFaultCase& c = GetParam();
    TScriptedSftpOptions options;
    options.Fault = QString::fromLatin1(c.Fault);
    TScriptedSftpServer server(options);
    const QByteArray content = RandomBytes(300000);
    WriteFile(server.Root() + QStringLiteral("/file.bin"), content);
    TSftpClientHome home;
    home.Trust(server.Port(), server.HostKey(QStringLiteral("ed25519")));
    TEngineSession session(QStringLiteral("127.0.0.1"), server.Port(), TScriptedSftpServer::Username(),
                           TScriptedSftpServer::Password());
    session.Ftp.SetProtocol(fpSftp);
    session.Ftp.SetSshDir(home.SshDir());
    session.Ftp.SetReadTimeout(1);
    session.Connect();
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("file.bin"));
    if (c.Rename) {
        EXPECT_FALSE(session.Connection->Rename(QStringLiteral("/file.bin"), QStringLiteral("/renamed.bin")));
        EXPECT_TRUE(ReadFile(server.Root() + QStringLiteral("/file.bin")) == content);
    } else {
        EXPECT_FALSE(session.Connection->GetFile(QStringLiteral("/file.bin"), target));
        EXPECT_FALSE(QFileInfo::exists(target)) << "a file reported as failed stands under the target's name";
    }
    EXPECT_EQ(session.Connection->LastFailure().Kind, c.Kind)
        << session.Connection->LastFailure().Text.toStdString();
    EXPECT_TRUE(session.Log.Mentions(QString::fromUtf8(c.LogPart)))
        << session.Log.Messages().join(u'\n').toStdString();
    session.Connection->Disconnect();
    session.Connect();
    TFtpListItem facts;
    EXPECT_TRUE(session.Ftp.RetrieveFacts(QStringLiteral("/file.bin"), facts));
    EXPECT_EQ(facts.Size, content.size());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FtpSessionSftpFaultTest,
    ::testing::Values(
        TSftpFaultCase{"DroppedConnection", "drop-on-read", false, fkClosed, "closed the connection"},
        TSftpFaultCase{"StalledRead", "stall-read", false, fkTimeout, "no answer for 1 s"},
        TSftpFaultCase{"RefusedRename", "refuse-rename", true, fkRefused, "renaming is not allowed here"},
        TSftpFaultCase{"SizeSmallerThanFile", "size-smaller", false, fkProtocol, "beyond the 150000 bytes"},
        TSftpFaultCase{"SizeLargerThanFile", "size-larger", false, fkProtocol, "of the 301000 bytes"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace

namespace {

// True when a mapped file of this process has the text in its path.
bool Mapped(const QString& text) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return QString::fromLocal8Bit(maps.readAll()).contains(text);
}

class FtpSessionSftpClientTest : public ::testing::Test {
protected:
    explicit FtpSessionSftpClientTest(const QString& fault = QString())
        : Server(TScriptedSftpOptions{fault}) {
        Home.Trust(Server.Port(), Server.HostKey(QStringLiteral("ed25519")));
        Ftp.SetHost(QStringLiteral("127.0.0.1"));
        Ftp.SetPort(Server.Port());
        Ftp.SetUsername(TScriptedSftpServer::Username());
        Ftp.SetPassword(TScriptedSftpServer::Password());
        Ftp.SetProtocol(fpSftp);
        Ftp.SetSshDir(Home.SshDir());
        Ftp.SetTransferType(ftBinary);
    }
    TScriptedSftpServer Server;
    TSftpClientHome Home;
    TFtpClient Ftp;
    QTemporaryDir Local;
};

} // namespace

// A plain FTP program never maps libssh: the SFTP module comes in with the first SFTP connect.
TEST_F(FtpSessionSftpClientTest, LoadsLibsshOnlyAtTheFirstSftpConnect) {
    EXPECT_FALSE(Mapped(QStringLiteral("libssh")));
    EXPECT_FALSE(Mapped(QStringLiteral("libskerry-sftp")));
    Ftp.Connect();
    EXPECT_TRUE(Ftp.Connected());
    EXPECT_TRUE(Mapped(QStringLiteral("/libskerry-sftp.so")));
    EXPECT_TRUE(Mapped(QStringLiteral("/libssh.so")));
}

// Over SFTP the FTP-only calls send nothing and say why; the session's folder is its own.
TEST_F(FtpSessionSftpClientTest, FtpCommandsAreRefusedAndTheFolderIsKeptByTheClient) {
    WriteFile(Server.Root() + QStringLiteral("/pub/f.txt"), "f");
    Ftp.Connect();
    EXPECT_FALSE(Ftp.TakesFtpCommands());
    EXPECT_TRUE(Ftp.Features().isEmpty());
    EXPECT_TRUE(Ftp.SupportsRestart());
    try {
        Ftp.SendCmd(QStringLiteral("NOOP"));
        ADD_FAILURE() << "NOOP was accepted";
    } catch (const EFtpInvalidArgument& error) {
        EXPECT_TRUE(error.Message().contains(
            QStringLiteral("NOOP was not sent: an SFTP session takes no FTP commands")))
            << error.Message().toStdString();
    }
    EXPECT_THROW(Ftp.SendOption(QStringLiteral("UTF8"), QStringLiteral("ON")), EFtpInvalidArgument);
    EXPECT_EQ(Ftp.RetrieveCurrentDir(), QStringLiteral("/"));
    Ftp.ChangeDir(QStringLiteral("pub"));
    QString known;
    EXPECT_TRUE(Ftp.CurrentDirKnown(known));
    EXPECT_EQ(known, QStringLiteral("/pub"));
    // A file is no folder to change to, and a failed change leaves the folder as it was.
    EXPECT_THROW(Ftp.ChangeDir(QStringLiteral("f.txt")), EFtpReplyError);
    EXPECT_EQ(Ftp.RetrieveCurrentDir(), QStringLiteral("/pub"));
    EXPECT_EQ(Ftp.List().value(0).FileName, QStringLiteral("f.txt"));
    EXPECT_EQ(Ftp.ListedDirIdentity(), QStringLiteral("/pub"));
    Ftp.ChangeDirUp();
    EXPECT_EQ(Ftp.RetrieveCurrentDir(), QStringLiteral("/"));
    Ftp.KeepAlive();
    // ASCII type moves bytes unchanged over SFTP and says so once.
    Ftp.SetTransferType(ftASCII);
    Ftp.Get(QStringLiteral("pub/f.txt"), Local.filePath(QStringLiteral("f.txt")));
    Ftp.Get(QStringLiteral("pub/f.txt"), Local.filePath(QStringLiteral("g.txt")));
    EXPECT_EQ(Ftp.TakeNotices(),
              QStringList{QStringLiteral(
                  "SFTP moves files unchanged: the ASCII transfer type converts no line ends over SFTP")});
}

class FtpSessionSftpStallTest : public FtpSessionSftpClientTest {
protected:
    FtpSessionSftpStallTest() : FtpSessionSftpClientTest(QStringLiteral("stall-read")) {}
};

// A stop from another thread ends a transfer whose server has gone silent, long before the
// read timeout would: the session is closed, and the error says it was stopped.
TEST_F(FtpSessionSftpStallTest, AStopFromAnotherThreadEndsAStalledRead) {
    WriteFile(Server.Root() + QStringLiteral("/file.bin"), RandomBytes(300000));
    Ftp.SetReadTimeout(120);
    Ftp.Connect();
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        while (!done && !Ftp.TransferInProgress())
            QThread::msleep(10);
        QThread::msleep(100);
        Ftp.Abort();
    });
    try {
        Ftp.Get(QStringLiteral("/file.bin"), Local.filePath(QStringLiteral("file.bin")));
        ADD_FAILURE() << "the stalled download succeeded";
    } catch (const EFtpAborted&) {
    } catch (const EFtpError& error) {
        ADD_FAILURE() << "not a stop: " << error.Message().toStdString();
    }
    done = true;
    stopper.join();
    EXPECT_FALSE(Ftp.Connected());
    EXPECT_FALSE(QFileInfo::exists(Local.filePath(QStringLiteral("file.bin"))));
}

// The check after a download over SFTP: by the server's check-file hash where it offers one,
// else by size, as the log says; a hash that disagrees fails the file and keeps no copy under
// the target's name.
struct TSftpIntegrityCase {
    const char* Name;
    bool OfferCheckFile;
    const char* Fault;
    bool Succeeds;
    TFtpFailureKind Kind;
    const char* LogLine;
};

void PrintTo(const TSftpIntegrityCase& value, std::ostream* out) {
    *out << value.Name;
}

class FtpSessionSftpIntegrityTest : public ::testing::TestWithParam<TSftpIntegrityCase> {};

TEST_P(FtpSessionSftpIntegrityTest, ChecksEachDownloadAsFarAsTheServerAllows) {
    const TSftpIntegrityCase& c = GetParam();
    TScriptedSftpOptions options;
    options.Fault = QString::fromLatin1(c.Fault);
    options.OfferCheckFile = c.OfferCheckFile;
    options.CheckFileHashes = QStringLiteral("sha256");
    TScriptedSftpServer server(options);
    const QByteArray content = RandomBytes(100000);
    WriteFile(server.Root() + QStringLiteral("/file.bin"), content);
    TSftpClientHome home;
    home.Trust(server.Port(), server.HostKey(QStringLiteral("ed25519")));
    TEngineSession session(QStringLiteral("127.0.0.1"), server.Port(), TScriptedSftpServer::Username(),
                           TScriptedSftpServer::Password());
    session.Ftp.SetProtocol(fpSftp);
    session.Ftp.SetSshDir(home.SshDir());
    session.Connect();
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("file.bin"));
    EXPECT_EQ(session.Connection->GetFile(QStringLiteral("/file.bin"), target), c.Succeeds)
        << session.Log.Messages().join(u'\n').toStdString();
    EXPECT_EQ(QFileInfo::exists(target), c.Succeeds);
    if (c.Succeeds)
        EXPECT_TRUE(ReadFile(target) == content);
    else
        EXPECT_EQ(session.Connection->LastFailure().Kind, c.Kind);
    EXPECT_TRUE(session.Log.Mentions(QString::fromUtf8(c.LogLine)))
        << session.Log.Messages().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Checks, FtpSessionSftpIntegrityTest,
    ::testing::Values(
        TSftpIntegrityCase{"ByHash", true, "", true, fkNone, "Transfer integrity verification successful!"},
        TSftpIntegrityCase{"HashDiffers", true, "check-file-wrong", false, fkChecksum,
                           "Transfer integrity verification FAILED!"},
        TSftpIntegrityCase{
            "BySizeWithoutAHash", false, "", true, fkNone,
            "Transfer integrity could not be verified: the server offers no checksum; both copies "
            "hold 100000 bytes"}),
    [](const auto& info) { return std::string(info.param.Name); });

// An unknown host key is asked about once per session: the extra connections of a batch take
// the key the session accepted without asking, "Trust once" writes nothing and "Trust always"
// writes the key to known_hosts in the SSH folder.
struct THostKeyTrustCase {
    const char* Name;
    TSshHostKeyDecision Answer;
    bool Written;
};

void PrintTo(const THostKeyTrustCase& value, std::ostream* out) {
    *out << value.Name;
}

class FtpSessionSftpHostKeyTest : public ::testing::TestWithParam<THostKeyTrustCase> {};

TEST_P(FtpSessionSftpHostKeyTest, AsksOnceForTheSessionAndItsExtraConnections) {
    const THostKeyTrustCase& c = GetParam();
    TScriptedSftpServer server;
    for (int i = 0; i < 6; ++i)
        WriteFile(server.Root() + QStringLiteral("/tree/f%1.bin").arg(i), RandomBytes(20000 + i));
    TSftpClientHome home;
    TEngineSession session(QStringLiteral("127.0.0.1"), server.Port(), TScriptedSftpServer::Username(),
                           TScriptedSftpServer::Password());
    session.Ftp.SetProtocol(fpSftp);
    session.Ftp.SetSshDir(home.SshDir());
    QList<TSshHostKeyCheck> questions;
    session.Ftp.OnHostKeyCheck = [&](const TSshHostKeyCheck& check) {
        questions.append(check);
        return c.Answer;
    };
    session.Connect();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.first().Status, hkUnknown);
    // As OpenSSH shows it: "SHA256:" and the unpadded base64 of the key blob's SHA-256.
    const QByteArray blob =
        QByteArray::fromBase64(server.HostKey(QStringLiteral("ed25519")).section(u' ', 1, 1).toLatin1());
    const QByteArray digest = QCryptographicHash::hash(blob, QCryptographicHash::Sha256);
    EXPECT_EQ(questions.first().Fingerprint,
              QStringLiteral("SHA256:") +
                  QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals)));
    EXPECT_EQ(session.Ftp.AcceptedHostKeyFingerprint(), questions.first().Fingerprint);

    auto collector = std::make_shared<TFtpFileCollector>();
    collector->SetFtp(&session.Ftp);
    collector->Collect(QStringLiteral("tree\r\n"), QString());
    QTemporaryDir local;
    auto downloader = std::make_shared<TFtpFileDownloader>();
    downloader->SetConnection(session.Connection);
    downloader->SetParallelTransfers(3);
    downloader->SetLocalDir(local.path());
    EXPECT_TRUE(downloader->Download(collector)) << session.Log.Messages().join(u'\n').toStdString();
    EXPECT_EQ(Snapshot(local.filePath(QStringLiteral("tree"))),
              Snapshot(server.Root() + QStringLiteral("/tree")));
    EXPECT_EQ(questions.size(), 1);
    EXPECT_FALSE(session.Log.Mentions(QStringLiteral("Another connection could not be opened")))
        << session.Log.Messages().join(u'\n').toStdString();
    EXPECT_EQ(QFileInfo::exists(home.KnownHosts()), c.Written);
}

INSTANTIATE_TEST_SUITE_P(Answers, FtpSessionSftpHostKeyTest,
                         ::testing::Values(THostKeyTrustCase{"TrustOnce", hdTrustOnce, false},
                                           THostKeyTrustCase{"TrustAlways", hdTrustAlways, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A key's passphrase is asked once: the session's extra connections open the key with it.
TEST(FtpSessionSftpKeyPassphrase, IsAskedOnceForTheSessionAndItsExtraConnections) {
    TSftpClientHome home;
    const QString key = home.SshDir() + QStringLiteral("/id_locked");
    TSshdTestServer server({QStringLiteral("ed25519")},
                           {MakeSshKey(key, QStringLiteral("ed25519"), QStringLiteral("open sesame"))});
    home.Trust(server.Port(), server.HostKey(QStringLiteral("ed25519")));
    for (int i = 0; i < 6; ++i)
        WriteFile(server.Root() + QStringLiteral("/tree/f%1.bin").arg(i), RandomBytes(20000 + i));
    TEngineSession session(QStringLiteral("127.0.0.1"), server.Port(), CurrentUserName(), QString());
    session.Ftp.SetProtocol(fpSftp);
    session.Ftp.SetSshDir(home.SshDir());
    session.Ftp.SetIdentityFile(key);
    QStringList asked;
    session.Ftp.OnPassphrase = [&](const QString& keyFile, QString& passphrase) {
        asked.append(keyFile);
        passphrase = QStringLiteral("open sesame");
        return true;
    };
    session.Connect();
    session.Ftp.ChangeDir(server.Root());
    auto collector = std::make_shared<TFtpFileCollector>();
    collector->SetFtp(&session.Ftp);
    collector->Collect(QStringLiteral("tree\r\n"), QString());
    QTemporaryDir local;
    auto downloader = std::make_shared<TFtpFileDownloader>();
    downloader->SetConnection(session.Connection);
    downloader->SetParallelTransfers(3);
    downloader->SetLocalDir(local.path());
    EXPECT_TRUE(downloader->Download(collector)) << session.Log.Messages().join(u'\n').toStdString();
    EXPECT_EQ(Snapshot(local.filePath(QStringLiteral("tree"))),
              Snapshot(server.Root() + QStringLiteral("/tree")));
    EXPECT_EQ(asked, QStringList{key});
    EXPECT_FALSE(session.Log.Mentions(QStringLiteral("Another connection could not be opened")))
        << session.Log.Messages().join(u'\n').toStdString();
}

// The wait hook runs while an SFTP request waits or data flows, as over FTP: it may close the
// session (the request then fails as a lost connection), and it cannot start a request of its
// own in the middle of another.
TEST_F(FtpSessionSftpClientTest, TheWaitHookRunsDuringRequestsAndMayCloseTheSession) {
    WriteFile(Server.Root() + QStringLiteral("/file.bin"), RandomBytes(4 * 1024 * 1024));
    Ftp.Connect();
    int calls = 0;
    QString nested;
    Ftp.OnWait = [&] {
        if (++calls > 1)
            return;
        try {
            Ftp.List();
        } catch (const EFtpError& error) {
            nested = error.Message();
        }
    };
    // The hook is due once 50 ms have passed since its last call (here: during the login).
    QThread::msleep(60);
    Ftp.Get(QStringLiteral("/file.bin"), Local.filePath(QStringLiteral("a.bin")));
    EXPECT_GT(calls, 0);
    EXPECT_TRUE(
        nested.contains(QStringLiteral("the client is waiting for the server's answer to another request")))
        << nested.toStdString();
    EXPECT_EQ(QFileInfo(Local.filePath(QStringLiteral("a.bin"))).size(), 4 * 1024 * 1024);

    Ftp.OnWait = [this] { Ftp.Disconnect(); };
    QThread::msleep(60);
    EXPECT_THROW(Ftp.Get(QStringLiteral("/file.bin"), Local.filePath(QStringLiteral("b.bin"))),
                 EFtpConnectionClosed);
    EXPECT_FALSE(Ftp.Connected());
    EXPECT_FALSE(QFileInfo::exists(Local.filePath(QStringLiteral("b.bin"))));
    Ftp.OnWait = nullptr;
    Ftp.Connect();
    EXPECT_EQ(Ftp.List().size(), 1);
}
