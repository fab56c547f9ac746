// The queue's runner: rows move on worker sessions of their own while the caller's thread
// only passes events; a stopped row ends its worker alone; idle sessions serve the next row.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "engine/FtpQueueRunner.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"

namespace {

// Passes events until done() or the time is up; true when done.
bool PassUntil(const std::function<bool()>& done, int ms = 20000) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return done();
}

class FtpQueueRunnerTest : public ::testing::Test {
protected:
    explicit FtpQueueRunnerTest(int rate = 0) : Server(Options(rate)) {}
    explicit FtpQueueRunnerTest(const TFtpTestServerOptions& options) : Server(options) {}
    static TFtpTestServerOptions Options(int rate) {
        TFtpTestServerOptions options;
        options.Rate = rate;
        return options;
    }
    void SetUp() override {
        ASSERT_TRUE(Local.isValid());
        Settings.Host = Server.Host();
        Settings.Port = Server.Port();
        Settings.Username = Server.Username();
        Settings.Password = Server.Password();
        Settings.UseUTF8 = true;
        Identity.Host = Server.Host();
        Identity.Port = Server.Port();
        Identity.Login = Server.Username();
        Runner = std::make_shared<TFtpQueueRunner>(Queue, Settings, Identity);
        Runner->SetLogger(Log.Logger);
        Queue.SetRunner(Runner);
    }
    void TearDown() override {
        Queue.SetRunner(nullptr);
        Runner.reset();
    }
    TFtpTransferRow Download(const QString& name) const {
        TFtpTransferRow row;
        row.Name = name;
        row.Direction = tdDownload;
        row.RemotePath = QStringLiteral("/") + name;
        row.LocalPath = Local.filePath(name);
        row.Server = Identity;
        return row;
    }
    TFtpTransferState StateOf(int id) const { return Queue.At(Queue.IndexOf(id)).State; }

    TFtpTestServer Server;
    QTemporaryDir Local;
    TFtpSessionSettings Settings;
    TFtpServerIdentity Identity;
    TLogCapture Log;
    TFtpTransferQueue Queue;
    std::shared_ptr<TFtpQueueRunner> Runner;
};

TEST_F(FtpQueueRunnerTest, RowsMoveOnWorkerSessionsAndTheIdleSessionServesTheNext) {
    const QByteArray first = RandomBytes(200 * 1024);
    const QByteArray second = RandomBytes(3000);
    WriteFile(Server.Root() + QStringLiteral("/one.bin"), first);
    WriteFile(Server.Root() + QStringLiteral("/two.bin"), second);
    const int one = Queue.Add(Download(QStringLiteral("one.bin")));
    ASSERT_TRUE(PassUntil([&] { return !Queue.Busy(); }));
    EXPECT_EQ(StateOf(one), tsDone) << Queue.At(0).FailureReason.toStdString();
    EXPECT_EQ(ReadFile(Local.filePath(QStringLiteral("one.bin"))), first);
    EXPECT_EQ(Runner->IdleCount(), 1);

    const qsizetype logins = Server.Commands().count(QStringLiteral("PASS ****"));
    const int two = Queue.Add(Download(QStringLiteral("two.bin")));
    ASSERT_TRUE(PassUntil([&] { return !Queue.Busy(); }));
    EXPECT_EQ(StateOf(two), tsDone);
    EXPECT_EQ(ReadFile(Local.filePath(QStringLiteral("two.bin"))), second);
    EXPECT_EQ(Server.Commands().count(QStringLiteral("PASS ****")), logins) << "the idle session was used again";
    EXPECT_TRUE(Log.Mentions(QStringLiteral("Transfer integrity verification successful!")));
}

TEST_F(FtpQueueRunnerTest, UploadAndAFailedRowWithItsReason) {
    const QByteArray bytes = RandomBytes(50000);
    WriteFile(Local.filePath(QStringLiteral("up.bin")), bytes);
    TFtpTransferRow up;
    up.Name = QStringLiteral("up.bin");
    up.Direction = tdUpload;
    up.LocalPath = Local.filePath(QStringLiteral("up.bin"));
    up.RemotePath = QStringLiteral("/up.bin");
    up.Server = Identity;
    const int upId = Queue.Add(up);
    const int missing = Queue.Add(Download(QStringLiteral("missing.bin")));
    ASSERT_TRUE(PassUntil([&] { return !Queue.Busy(); }));
    EXPECT_EQ(StateOf(upId), tsDone);
    EXPECT_EQ(ReadFile(Server.Root() + QStringLiteral("/up.bin")), bytes);
    EXPECT_EQ(StateOf(missing), tsFailed);
    EXPECT_FALSE(Queue.At(Queue.IndexOf(missing)).FailureReason.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Local.filePath(QStringLiteral("missing.bin"))));
}

// The type chosen after the login counts for the rows started after the choice.
TEST_F(FtpQueueRunnerTest, RowsMoveInTheTransferTypeOfTheirStart) {
    WriteFile(Server.Root() + QStringLiteral("/one.txt"), "one\n");
    WriteFile(Server.Root() + QStringLiteral("/two.txt"), "two\n");
    Queue.Add(Download(QStringLiteral("one.txt")));
    ASSERT_TRUE(PassUntil([&] { return !Queue.Busy(); }));
    EXPECT_FALSE(Server.Commands().contains(QStringLiteral("TYPE A")));
    Runner->SetTransferType(ftASCII);
    Queue.Add(Download(QStringLiteral("two.txt")));
    ASSERT_TRUE(PassUntil([&] { return !Queue.Busy(); }));
    EXPECT_TRUE(Server.Commands().contains(QStringLiteral("TYPE A"))) << Server.Commands().join(u'\n').toStdString();
}

TEST_F(FtpQueueRunnerTest, ARowOfAnotherServerFailsWithoutAConnection) {
    TFtpTransferRow row = Download(QStringLiteral("x.bin"));
    row.Server.Login = QStringLiteral("somebody-else");
    const int id = Queue.Add(row);
    EXPECT_EQ(StateOf(id), tsFailed);
    EXPECT_EQ(Runner->WorkerCount(), 0);
}

class FtpQueueRunnerDroppingTest : public FtpQueueRunnerTest {
protected:
    static TFtpTestServerOptions DroppingOptions() {
        TFtpTestServerOptions options;
        options.DropAfterFiles = 1;
        options.Checksums.clear(); // the drop comes right after the data, before any check could
        return options;
    }
    FtpQueueRunnerDroppingTest() : FtpQueueRunnerTest(DroppingOptions()) {}
};

// The server closes each session after one file: the idle session found closed is opened
// again for the next row, which arrives whole.
TEST_F(FtpQueueRunnerDroppingTest, ASessionTheServerClosedIsOpenedAgainForTheNextRow) {
    const QByteArray first = RandomBytes(40000);
    const QByteArray second = RandomBytes(50000);
    WriteFile(Server.Root() + QStringLiteral("/one.bin"), first);
    WriteFile(Server.Root() + QStringLiteral("/two.bin"), second);
    const int one = Queue.Add(Download(QStringLiteral("one.bin")));
    const int two = Queue.Add(Download(QStringLiteral("two.bin")));
    ASSERT_TRUE(PassUntil([&] { return !Queue.Busy(); }));
    EXPECT_EQ(StateOf(one), tsDone) << Queue.At(Queue.IndexOf(one)).FailureReason.toStdString();
    EXPECT_EQ(StateOf(two), tsDone) << Queue.At(Queue.IndexOf(two)).FailureReason.toStdString();
    EXPECT_EQ(ReadFile(Local.filePath(QStringLiteral("one.bin"))), first);
    EXPECT_EQ(ReadFile(Local.filePath(QStringLiteral("two.bin"))), second);
    EXPECT_GE(Server.Commands().count(QStringLiteral("PASS ****")), 2);
}

class FtpQueueRunnerSlowTest : public FtpQueueRunnerTest {
protected:
    FtpQueueRunnerSlowTest() : FtpQueueRunnerTest(256 * 1024) {}
};

TEST_F(FtpQueueRunnerSlowTest, StopOnOneRowStopsOnlyThatRow) {
    const QByteArray slow = RandomBytes(4 * 1024 * 1024);
    const QByteArray other = RandomBytes(600 * 1024);
    WriteFile(Server.Root() + QStringLiteral("/slow.bin"), slow);
    WriteFile(Server.Root() + QStringLiteral("/other.bin"), other);
    Queue.SetParallelCount(2);
    const int slowId = Queue.Add(Download(QStringLiteral("slow.bin")));
    const int otherId = Queue.Add(Download(QStringLiteral("other.bin")));
    ASSERT_TRUE(PassUntil([&] { return Queue.At(Queue.IndexOf(slowId)).BytesDone > 0; }));
    ASSERT_TRUE(Queue.Stop(slowId));
    ASSERT_TRUE(PassUntil([&] { return !Queue.Busy() && Runner->WorkerCount() <= 1; }));
    EXPECT_EQ(StateOf(slowId), tsStopped);
    EXPECT_EQ(StateOf(otherId), tsDone) << Queue.At(Queue.IndexOf(otherId)).FailureReason.toStdString();
    EXPECT_EQ(ReadFile(Local.filePath(QStringLiteral("other.bin"))), other);
    EXPECT_FALSE(QFileInfo::exists(Local.filePath(QStringLiteral("slow.bin")))) << "no partial file under the name";
    EXPECT_EQ(Runner->WorkerCount(), 1) << "the stopped row's worker ended, the other one waits idle";
}

} // namespace
