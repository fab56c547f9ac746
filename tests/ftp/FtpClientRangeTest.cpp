// Ranges of a file at the client (GetRange): each range lands at its own offset of the local
// file, a range that ends before the file's end is stopped by ABOR, and whatever the server
// answers around that ABOR (426 then 226, 226 before ABOR's own answer, 451) is read, so the
// next command gets its own answer.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

#include "ftp/FtpClient.h"
#include "tests/ftp/support/FtpClientFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestFiles.h"

namespace {

constexpr qint64 RangeLength = 64 * 1024;

struct TAborCase {
    const char* Name;
    qint64 StallAfter; // -1: the server sends everything and its 226 before the ABOR arrives
    const char* Final; // the transfer's own final reply
    const char* Abort; // the answer to ABOR
};

class FtpClientRange : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Local.isValid());
        Client.SetHost(Server.Host());
        Client.SetPort(Server.Port());
        Client.SetUsername(QStringLiteral("tester"));
        Client.SetPassword(QStringLiteral("secret"));
        Client.SetReadTimeout(5);
        Client.SetTransferType(ftBinary);
        Server.SetFeatures({QStringLiteral("EPSV"), QStringLiteral("SIZE"), QStringLiteral("REST STREAM")});
    }
    int OpenLocal() {
        const QString path = Local.filePath(QStringLiteral("copy.bin"));
        return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    QByteArray LocalBytes() const {
        QFile file(Local.filePath(QStringLiteral("copy.bin")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TScriptedFtpServer Server;
    TFtpClient Client;
    QTemporaryDir Local;
};

class FtpClientRangeAbor : public FtpClientRange, public testing::WithParamInterface<TAborCase> {};

TEST_P(FtpClientRangeAbor, ARangeStoppedByAborLeavesTheSessionInStep) {
    const TAborCase& c = GetParam();
    const QByteArray content = PatternBytes(4 * RangeLength);
    TScriptedAction retr = TScriptedAction::Transfer(content);
    retr.DataStallAfter = c.StallAfter;
    retr.Final = QByteArray(c.Final) + "\r\n";
    Server.On(QStringLiteral("RETR"), retr);
    Server.On(QStringLiteral("ABOR"), TScriptedAction::Answer(QByteArray(c.Abort) + "\r\n"));
    Server.On(QStringLiteral("PWD"),
              TScriptedAction::Answer("257 \"/in-step\" is the current directory.\r\n"));
    Client.Connect();
    const int fd = OpenLocal();
    ASSERT_GE(fd, 0);
    qint64 written = 0;
    EXPECT_NO_THROW(Client.GetRange(QStringLiteral("big.bin"), fd, 0, RangeLength, 0, false,
                                    [&](qint64 bytes) { written = bytes; }));
    ::close(fd);
    EXPECT_EQ(written, RangeLength);
    EXPECT_EQ(LocalBytes(), content.left(RangeLength));
    EXPECT_TRUE(Server.Commands().contains(QStringLiteral("ABOR")));
    // Every reply of the stopped transfer was read: PWD gets its own.
    EXPECT_EQ(Client.RetrieveCurrentDir(), QStringLiteral("/in-step"));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FtpClientRangeAbor,
    testing::Values(
        TAborCase{"AbortedThenAborAnswered", 2 * RangeLength, "426 Transfer aborted.", "226 ABOR ok."},
        TAborCase{"LocalErrorThenAborAnswered", 2 * RangeLength, "451 Write failed.", "226 ABOR ok."},
        TAborCase{"CompleteBeforeAbor", -1, "226 Transfer complete.", "225 No transfer to abort."}),
    [](const testing::TestParamInfo<TAborCase>& info) { return std::string(info.param.Name); });

// A range written at its own offset: the bytes before it stay as they were.
TEST_F(FtpClientRange, ARangeLandsAtItsOffsetAfterRest) {
    const QByteArray range = PatternBytes(RangeLength);
    Server.On(QStringLiteral("RETR"), TScriptedAction::Transfer(range));
    Client.Connect();
    const int fd = OpenLocal();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "before", 6), 6);
    Client.GetRange(QStringLiteral("big.bin"), fd, 1000, RangeLength, 0, true, {});
    ::close(fd);
    EXPECT_TRUE(Server.Commands().contains(QStringLiteral("REST 1000")));
    const QByteArray local = LocalBytes();
    ASSERT_EQ(local.size(), 1000 + RangeLength);
    EXPECT_EQ(local.left(6), QByteArray("before"));
    EXPECT_EQ(local.mid(6, 994), QByteArray(994, '\0'));
    EXPECT_EQ(local.mid(1000), range);
}

// A server that ignores REST sends from the file's start: more than the range's end allows
// for a range at the end, or other bytes than those compared before a resume point.
TEST_F(FtpClientRange, AServerThatIgnoresRestIsCaught) {
    const QByteArray content = PatternBytes(3 * RangeLength);
    Server.On(QStringLiteral("RETR"), TScriptedAction::Transfer(content));
    Client.Connect();
    const int fd = OpenLocal();
    ASSERT_GE(fd, 0);
    EXPECT_THROW(Client.GetRange(QStringLiteral("big.bin"), fd, 2 * RangeLength, RangeLength, 0, true, {}),
                 EFtpProtocolError);
    // The copy holds the bytes before the resume point of a range; the server's first bytes
    // (the file's start) are not those.
    const QByteArray before = content.mid(RangeLength, 1024);
    ASSERT_EQ(::pwrite(fd, before.constData(), size_t(before.size()), off_t(RangeLength)), before.size());
    EXPECT_THROW(
        Client.GetRange(QStringLiteral("big.bin"), fd, RangeLength + 1024, RangeLength, 1024, false, {}),
        EFtpResumeMismatch);
    ::close(fd);
    EXPECT_EQ(Client.RetrieveCurrentDir(), QStringLiteral("/"));
}

} // namespace
