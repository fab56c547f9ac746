// TSftpClient against OpenSSH's sshd on loopback: logins with keys, listings, file requests
// and transfers.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <ostream>

#include "ftp/SftpClient.h"
#include "tests/ftp/support/FtpClientFixture.h"
#include "tests/ftp/support/QtPrinters.h"
#include "tests/support/SftpTestServers.h"
#include "tests/support/TestFiles.h"

namespace {

// An sshd taking one ed25519 user key, and a client that trusts its host key.
class SftpClientTest : public ::testing::Test {
protected:
    // The initialisers run in the order the members are declared: the home folder gives the key
    // its path, MakeSshKey returns the public key, and the server is started with it. The body
    // then needs the port and host key of the running server.
    SftpClientTest()
        : FUserKey(FHome.SshDir() + QStringLiteral("/test_ed25519")),
          FUserPublic(MakeSshKey(FUserKey, QStringLiteral("ed25519"))),
          FServer({QStringLiteral("ed25519")}, {FUserPublic}) {
        FHome.Trust(FServer.Port(), FServer.HostKey(QStringLiteral("ed25519")));
        // An sshd that does not run as root can log in only the account it runs under, hence the
        // current user.
        FClient.Settings() = FHome.Settings(FServer.Port(), CurrentUserName());
        FClient.Settings().IdentityFile = FUserKey;
    }

    // Builds an absolute path from one without a leading slash. Server and test share one file
    // system, so the same path works in client requests and in direct calls such as WriteFile,
    // which lets a test prepare or check files without the client.
    QString Remote(const QString& relative) const { return FServer.Root() + QLatin1Char('/') + relative; }

    // Keep this order of declaration: each of the first four members is used to build a later one.
    // Destruction runs in reverse, so the client goes away before the server and the home folder.
    TSftpClientHome FHome;
    QString FUserKey;
    QString FUserPublic;
    TSshdTestServer FServer;
    TSftpClient FClient;
    TTempFolder FLocal;
};

TEST_F(SftpClientTest, ConnectsWithAnIdentityFileAndStartsSftp) {
    FClient.Connect();
    EXPECT_TRUE(FClient.Connected());
    EXPECT_EQ(FClient.LoginMethod(), QStringLiteral("publickey (%1)").arg(FUserKey));
    EXPECT_EQ(FClient.HostKey().Status, hkTrusted);
    // The expected path is canonical because the server resolves symbolic links, and the temporary
    // folder may itself lie behind one.
    EXPECT_EQ(FClient.RealPath(FServer.Root() + QStringLiteral("/.")), QDir(FServer.Root()).canonicalPath());
    FClient.Disconnect();
    EXPECT_FALSE(FClient.Connected());
}

TEST_F(SftpClientTest, ListsNamesKindsSizesTimesAndLinks) {
    WriteFile(Remote(QStringLiteral("file.txt")), QByteArray(1234, 'x'));
    QDir().mkpath(Remote(QStringLiteral("folder")));
    QFile::link(Remote(QStringLiteral("folder")), Remote(QStringLiteral("to-folder")));
    QFile::link(Remote(QStringLiteral("file.txt")), Remote(QStringLiteral("to-file")));
    QFile::link(Remote(QStringLiteral("missing")), Remote(QStringLiteral("dangling")));
    {
        // The time is set after the content is written, since writing would change it again. The
        // block closes the file before the folder is listed.
        QFile file(Remote(QStringLiteral("file.txt")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC),
                                     QFileDevice::FileModificationTime));
    }
    FClient.Connect();
    TFtpListItems items = FClient.List(FServer.Root());
    // A server may return entries in any order; sorting by name makes the indexes below fixed.
    std::sort(items.begin(), items.end(),
              [](const TFtpListItem& a, const TFtpListItem& b) { return a.FileName < b.FileName; });
    // Exactly the five entries created above, so "." and ".." must not appear in the list.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0].FileName, QStringLiteral("dangling"));
    // The target does not exist, so the link keeps the plain link type and the listing does not
    // fail because of it. A link to a file has the same type; only a link to a folder becomes
    // litSymbolicLinkDir.
    EXPECT_EQ(items[0].ItemType, litSymbolicLink);
    EXPECT_EQ(items[1].FileName, QStringLiteral("file.txt"));
    EXPECT_EQ(items[1].ItemType, litFile);
    EXPECT_TRUE(items[1].SizeAvail);
    EXPECT_EQ(items[1].Size, 1234);
    EXPECT_EQ(items[1].ModifiedDate, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
    EXPECT_EQ(items[2].FileName, QStringLiteral("folder"));
    EXPECT_EQ(items[2].ItemType, litDirectory);
    EXPECT_EQ(items[3].FileName, QStringLiteral("to-file"));
    EXPECT_EQ(items[3].ItemType, litSymbolicLink);
    EXPECT_EQ(items[3].LinkTarget, Remote(QStringLiteral("file.txt")));
    EXPECT_EQ(items[4].FileName, QStringLiteral("to-folder"));
    EXPECT_EQ(items[4].ItemType, litSymbolicLinkDir);
    // stat follows the link, lstat does not.
    EXPECT_EQ(FClient.Stat(Remote(QStringLiteral("to-folder"))).ItemType, litDirectory);
    // List reports this same entry as litSymbolicLinkDir, while Lstat describes the link alone and
    // does not look at what it points to.
    EXPECT_EQ(FClient.Lstat(Remote(QStringLiteral("to-folder"))).ItemType, litSymbolicLink);
}

TEST_F(SftpClientTest, CreatesRenamesAndRemoves) {
    FClient.Connect();
    FClient.MakeDir(Remote(QStringLiteral("new")));
    EXPECT_TRUE(QFileInfo(Remote(QStringLiteral("new"))).isDir());
    WriteFile(Remote(QStringLiteral("new/a")), "a");
    WriteFile(Remote(QStringLiteral("b")), "b");
    FClient.Rename(Remote(QStringLiteral("new/a")), Remote(QStringLiteral("new/c")));
    EXPECT_EQ(ReadFile(Remote(QStringLiteral("new/c"))), "a");
    // An existing target is never replaced.
    EXPECT_THROW(FClient.Rename(Remote(QStringLiteral("b")), Remote(QStringLiteral("new/c"))),
                 EFtpTargetExists);
    EXPECT_EQ(ReadFile(Remote(QStringLiteral("new/c"))), "a");
    EXPECT_EQ(ReadFile(Remote(QStringLiteral("b"))), "b");
    EXPECT_THROW(FClient.RemoveDir(Remote(QStringLiteral("new"))), ESftpStatusError); // not empty
    // The folder can go only after its last file, as the refused RemoveDir above shows.
    FClient.Remove(Remote(QStringLiteral("new/c")));
    FClient.RemoveDir(Remote(QStringLiteral("new")));
    EXPECT_FALSE(QFileInfo::exists(Remote(QStringLiteral("new"))));
    // The session goes on after refusals.
    try {
        FClient.Remove(Remote(QStringLiteral("absent")));
        ADD_FAILURE() << "removing a missing file succeeded";
    } catch (const ESftpStatusError& error) {
        // Callers can tell a missing file from other refusals by the status, without reading the
        // message.
        EXPECT_EQ(error.Status(), quint32(Sftp::fxNoSuchFile));
        EXPECT_TRUE(error.Message().contains(Remote(QStringLiteral("absent"))))
            << error.Message().toStdString();
        EXPECT_TRUE(error.Message().contains(QStringLiteral("No such file")))
            << error.Message().toStdString();
    }
    EXPECT_TRUE(FClient.Connected());
    EXPECT_EQ(FClient.Stat(Remote(QStringLiteral("b"))).Size, 1);
}

// Large transfers in both directions, whole and resumed, with many requests in flight.
struct TTransferCase {
    const char* Name;
    qsizetype Size;
    // Bytes taken as already transferred, used for both the download and the upload. Zero means a
    // whole transfer, and a value equal to Size leaves nothing to move.
    qint64 Offset;
    int ChunkSize;
    int InFlight;
    int ReceiveWindow = 8 * 1024 * 1024; // smaller than a packet: one packet takes several reads
};

// Test names show the case name, not the bytes of the case.
void PrintTo(const TTransferCase& value, std::ostream* out) {
    *out << value.Name;
}

// SftpClientTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class SftpTransferTest : public SftpClientTest, public ::testing::WithParamInterface<TTransferCase> {};

TEST_P(SftpTransferTest, GetAndPutAreByteIdentical) {
    const TTransferCase& transfer = GetParam();
    const QByteArray content = PatternBytes(transfer.Size, 7);
    FClient.Settings().ChunkSize = transfer.ChunkSize;
    FClient.Settings().RequestsInFlight = transfer.InFlight;
    FClient.Settings().ReceiveWindow = transfer.ReceiveWindow;
    FClient.Connect();

    WriteFile(Remote(QStringLiteral("source.bin")), content);
    // A resumed download keeps the local bytes before the offset and replaces what follows.
    QByteArray localStart = content.left(transfer.Offset);
    // The 100 extra bytes must be gone afterwards even if no data moves: in ResumedAtEnd the local
    // file starts with 70100 bytes and has to end with 70000.
    WriteFile(FLocal.Path(QStringLiteral("got.bin")), localStart + QByteArray(100, 'z'));
    // Minus one lies below every real count, so it also shows that OnWork was never called.
    qint64 lastCount = -1;
    qint64 max = -1;
    int ends = 0;
    FClient.OnWorkBegin = [&](TWorkMode, qint64 value) { max = value; };
    FClient.OnWork = [&](TWorkMode, qint64 count) {
        // Progress must rise with each call, even with many requests under way at once.
        EXPECT_GT(count, lastCount);
        lastCount = count;
    };
    FClient.OnWorkEnd = [&](TWorkMode) { ++ends; };
    FClient.Get(Remote(QStringLiteral("source.bin")), FLocal.Path(QStringLiteral("got.bin")),
                transfer.Offset);
    EXPECT_TRUE(FLocal.Read(QStringLiteral("got.bin")) == content);
    // The announced maximum is the whole file, not the rest: ResumedLarge reports 8388611 although
    // 5242891 of these bytes are already there.
    EXPECT_EQ(max, transfer.Size);
    // Work is reported for data moved only.
    const qint64 finalCount = transfer.Size > transfer.Offset ? transfer.Size : -1;
    EXPECT_EQ(lastCount, finalCount);
    // The end is reported once for a transfer, also when there was nothing to move.
    EXPECT_EQ(ends, 1);

    // A resumed upload writes after the offset and cuts the remote file to the local size.
    WriteFile(FLocal.Path(QStringLiteral("put.bin")), content);
    // Where fewer than 200000 bytes remain to be sent, the old tail reaches past the new end and
    // must be cut off: OneByte goes from 200000 bytes to 1, ResumedAtEnd from 270000 to 70000.
    WriteFile(Remote(QStringLiteral("target.bin")), content.left(transfer.Offset) + QByteArray(200000, 'q'));
    // Without the reset the first count of the upload would be compared with the final count of
    // the download. The ends counter runs on, so it reaches 2.
    lastCount = -1;
    FClient.Put(FLocal.Path(QStringLiteral("put.bin")), Remote(QStringLiteral("target.bin")),
                transfer.Offset);
    EXPECT_TRUE(ReadFile(Remote(QStringLiteral("target.bin"))) == content);
    EXPECT_EQ(lastCount, finalCount);
    EXPECT_EQ(ends, 2);
}

// The sizes aim at the edges of chunking: ChunkMultiple is exactly four chunks, Large is 768
// chunks and 17 bytes, and OneRequestInFlight needs 73 requests, the last for 4089 bytes. In the
// final case a chunk of 204800 bytes is more than three times the receive window of 65536.
INSTANTIATE_TEST_SUITE_P(
    Transfers, SftpTransferTest,
    ::testing::Values(TTransferCase{"Empty", 0, 0, 32768, 64}, TTransferCase{"OneByte", 1, 0, 32768, 64},
                      TTransferCase{"ChunkMultiple", 32768 * 4, 0, 32768, 2},
                      TTransferCase{"Large", 24 * 1024 * 1024 + 17, 0, 32768, 64},
                      TTransferCase{"ResumedLarge", 8 * 1024 * 1024 + 3, 5 * 1024 * 1024 + 11, 32768, 64},
                      TTransferCase{"ResumedAtEnd", 70000, 70000, 32768, 64},
                      TTransferCase{"OneRequestInFlight", 300001, 1000, 4096, 1},
                      TTransferCase{"PacketsLargerThanTheReceiveWindow", 3 * 1024 * 1024 + 9, 0, 200 * 1024,
                                    16, 64 * 1024}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SftpClientTest, AbortStopsATransferAndKeepsTheSession) {
    WriteFile(Remote(QStringLiteral("big.bin")), PatternBytes(8 * 1024 * 1024));
    FClient.Connect();
    // The order matters: the upload sends the partial file that the aborted download left behind.
    // That file must therefore survive the abort and be long enough for the upload to pass 1 MiB
    // too.
    for (const TWorkMode mode : {wmRead, wmWrite}) {
        FClient.OnWork = [&](TWorkMode, qint64 count) {
            if (count > 1024 * 1024)
                FClient.Abort();
        };
        if (mode == wmRead) {
            EXPECT_THROW(
                FClient.Get(Remote(QStringLiteral("big.bin")), FLocal.Path(QStringLiteral("big.bin"))),
                EFtpAborted);
            EXPECT_LT(QFileInfo(FLocal.Path(QStringLiteral("big.bin"))).size(), 8 * 1024 * 1024);
        } else {
            EXPECT_THROW(
                FClient.Put(FLocal.Path(QStringLiteral("big.bin")), Remote(QStringLiteral("up.bin"))),
                EFtpAborted);
        }
        EXPECT_TRUE(FClient.Connected());
        // The handler would otherwise stay set and abort the full download at the end of the test.
        FClient.OnWork = nullptr;
        // A correct answer here shows that replies still due from the aborted transfer are not
        // mistaken for the reply to this request.
        EXPECT_EQ(FClient.Stat(Remote(QStringLiteral("big.bin"))).Size, 8 * 1024 * 1024);
    }
    // Abort between transfers does not stop the next one.
    FClient.Abort();
    FClient.Get(Remote(QStringLiteral("big.bin")), FLocal.Path(QStringLiteral("again.bin")));
    EXPECT_EQ(QFileInfo(FLocal.Path(QStringLiteral("again.bin"))).size(), 8 * 1024 * 1024);
}

TEST_F(SftpClientTest, RefusesResumingPastTheEnds) {
    // The remote file has 5 bytes and the local one 10, so offset 8 lies past the end of the first
    // but inside the second.
    WriteFile(Remote(QStringLiteral("short.bin")), "12345");
    WriteFile(FLocal.Path(QStringLiteral("local.bin")), "1234567890");
    FClient.Connect();
    // The remote file is shorter than the local part to resume after.
    EXPECT_THROW(
        FClient.Get(Remote(QStringLiteral("short.bin")), FLocal.Path(QStringLiteral("local.bin")), 8),
        EFtpResumeMismatch);
    EXPECT_THROW(
        FClient.Put(FLocal.Path(QStringLiteral("local.bin")), Remote(QStringLiteral("short.bin")), 8),
        EFtpResumeMismatch);
    // The refusal must come before anything is written or cut.
    EXPECT_EQ(ReadFile(Remote(QStringLiteral("short.bin"))), "12345");
    // The local file is shorter than the offset.
    EXPECT_THROW(
        FClient.Get(Remote(QStringLiteral("short.bin")), FLocal.Path(QStringLiteral("local.bin")), 20),
        EFtpLocalFileError);
    // Offset 20 lies past the end of both files, and the local error is the one expected. The
    // local file must not be padded up to the offset.
    EXPECT_EQ(FLocal.Read(QStringLiteral("local.bin")), "1234567890");
    EXPECT_TRUE(FClient.Connected());
}

TEST_F(SftpClientTest, RefusesUploadingWhatIsNotARegularFile) {
    // An ordinary open of a pipe for reading waits until a writer appears, and none ever does
    // here. A Put that opened it that way would hang instead of failing.
    const QString fifo = FLocal.Path(QStringLiteral("fifo"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/mkfifo"), {fifo}), 0);
    FClient.Connect();
    EXPECT_THROW(FClient.Put(fifo, Remote(QStringLiteral("fifo"))), EFtpLocalFileError);
    EXPECT_THROW(FClient.Put(FLocal.Root(), Remote(QStringLiteral("folder"))), EFtpLocalFileError);
    // The local file is refused before a remote file is created, so no empty target is left
    // behind.
    EXPECT_FALSE(QFileInfo::exists(Remote(QStringLiteral("fifo"))));
}

} // namespace
