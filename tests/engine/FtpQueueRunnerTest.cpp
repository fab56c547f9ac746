// The queue's runner: rows move on worker sessions of their own while the caller's thread
// only passes events; a stopped row ends its worker alone; idle sessions serve the next row.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "engine/FtpPartialDownload.h"
#include "engine/FtpQueueRunner.h"
#include "engine/FtpSegmentedDownload.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"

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

// The offsets of the REST commands the server received, in ascending order.
QList<qint64> RestOffsets(const QStringList& commands) {
    QList<qint64> offsets;
    for (const QString& command : commands)
        if (command.startsWith(QStringLiteral("REST ")))
            offsets << command.mid(5).toLongLong();
    std::sort(offsets.begin(), offsets.end());
    return offsets;
}

// Where the ranges of a file of size over that many connections begin, but the first.
QList<qint64> RangeStarts(qint64 size, int connections) {
    QList<qint64> starts;
    for (const TFtpRangeState& range : TFtpSegmentedDownload::Split(size, connections))
        if (range.Start > 0)
            starts << range.Start;
    return starts;
}

// A file just above the size from which a download goes in ranges, with no range boundary on
// a round number.
constexpr qint64 LargeSize = 40 * 1024 * 1024 + 4321;
static_assert(LargeSize >= TFtpSegmentedDownload::MinSize);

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

// A large row over a parallel count of 3: its worker's session learns the file and three
// extra sessions bring a range each (REST at each range's start); the row shows one file whose
// progress is the whole. A small row at the same count still takes one stream.
TEST_F(FtpQueueRunnerTest, ALargeRowComesInRangesOverExtraSessions) {
    const QByteArray large = RandomBytes(LargeSize);
    const QByteArray small = RandomBytes(3000);
    WriteFile(Server.Root() + QStringLiteral("/large.bin"), large);
    WriteFile(Server.Root() + QStringLiteral("/small.bin"), small);
    Queue.SetParallelCount(3);
    TFtpTransferRow row = Download(QStringLiteral("large.bin"));
    row.Size = LargeSize;
    const int id = Queue.Add(row);
    ASSERT_TRUE(PassUntil([&] { return !Queue.Busy(); }, 120000));
    ASSERT_EQ(StateOf(id), tsDone) << Queue.At(Queue.IndexOf(id)).FailureReason.toStdString();
    EXPECT_EQ(ReadFile(Local.filePath(QStringLiteral("large.bin"))), large);
    EXPECT_EQ(Queue.At(Queue.IndexOf(id)).BytesDone, LargeSize);
    EXPECT_EQ(Queue.Count(), 1) << "one row for the file";
    EXPECT_EQ(RestOffsets(Server.Commands()), RangeStarts(LargeSize, 3))
        << Server.Commands().join(u'\n').toStdString();
    EXPECT_EQ(Server.Commands().count(QStringLiteral("PASS ****")), 4)
        << "the row's session and three for the ranges";
    EXPECT_TRUE(Log.Mentions(QStringLiteral("in 3 ranges"))) << Log.Messages().join(u'\n').toStdString();
    EXPECT_TRUE(Log.Mentions(QStringLiteral("Transfer integrity verification successful!")));
    const QString partial = Local.filePath(QStringLiteral("large.bin")) + TFtpPartialDownload::DataSuffix();
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_FALSE(QFileInfo::exists(partial + TFtpPartialDownload::InfoSuffix()));

    Server.ClearCommands();
    TFtpTransferRow smallRow = Download(QStringLiteral("small.bin"));
    smallRow.Size = small.size();
    const int smallId = Queue.Add(smallRow);
    ASSERT_TRUE(PassUntil([&] { return !Queue.Busy(); }));
    EXPECT_EQ(StateOf(smallId), tsDone);
    EXPECT_EQ(ReadFile(Local.filePath(QStringLiteral("small.bin"))), small);
    EXPECT_TRUE(RestOffsets(Server.Commands()).isEmpty());
    EXPECT_EQ(Server.Commands().count(QStringLiteral("PASS ****")), 0) << "the idle session took it alone";
}

struct TOneStreamCase {
    const char* Name;
    bool Restart;          // the server offers REST STREAM
    int Parallel;          // the queue's parallel count
    TFtpTransferType Type; // the transfer type of the row
    const char* Line;      // the log line that says why, or nullptr
};

class FtpQueueRunnerOneStreamTest : public FtpQueueRunnerTest,
                                    public ::testing::WithParamInterface<TOneStreamCase> {
protected:
    static TFtpTestServerOptions CaseOptions() {
        TFtpTestServerOptions options;
        options.Restart = GetParam().Restart;
        return options;
    }
    FtpQueueRunnerOneStreamTest() : FtpQueueRunnerTest(CaseOptions()) {}
};

// Where ranges do not apply the large row goes over its worker's session alone, as before.
TEST_P(FtpQueueRunnerOneStreamTest, ALargeRowTakesOneStream) {
    const QByteArray large = RandomBytes(LargeSize);
    WriteFile(Server.Root() + QStringLiteral("/large.bin"), large);
    Queue.SetParallelCount(GetParam().Parallel);
    Runner->SetTransferType(GetParam().Type);
    TFtpTransferRow row = Download(QStringLiteral("large.bin"));
    row.Size = LargeSize;
    const int id = Queue.Add(row);
    ASSERT_TRUE(PassUntil([&] { return !Queue.Busy(); }, 120000));
    ASSERT_EQ(StateOf(id), tsDone) << Queue.At(Queue.IndexOf(id)).FailureReason.toStdString();
    if (GetParam().Type == ftBinary) {
        EXPECT_EQ(ReadFile(Local.filePath(QStringLiteral("large.bin"))), large);
    }
    EXPECT_TRUE(RestOffsets(Server.Commands()).isEmpty());
    EXPECT_EQ(Server.Commands().count(QStringLiteral("PASS ****")), 1);
    EXPECT_FALSE(Log.Mentions(QStringLiteral(" ranges")));
    if (GetParam().Line) {
        EXPECT_TRUE(Log.Mentions(QString::fromUtf8(GetParam().Line)))
            << Log.Messages().join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpQueueRunnerOneStreamTest,
    ::testing::Values(TOneStreamCase{"NoRest", false, 3, ftBinary, "the server does not offer REST STREAM"},
                      TOneStreamCase{"ParallelOne", true, 1, ftBinary, nullptr},
                      TOneStreamCase{"Ascii", true, 3, ftASCII, nullptr}),
    [](const ::testing::TestParamInfo<TOneStreamCase>& info) { return std::string(info.param.Name); });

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

class FtpQueueRunnerRangesSlowTest : public FtpQueueRunnerTest {
protected:
    // Each range alone would take some 13 s at this rate.
    FtpQueueRunnerRangesSlowTest() : FtpQueueRunnerTest(1024 * 1024) {}
};

// Stop on a row in ranges: every range ends at once (the worker, which waits for the range
// sessions, is gone long before any range could have reached its end), and the partial copy
// stays with its record of each range; nothing takes the final name.
TEST_F(FtpQueueRunnerRangesSlowTest, StopOnARowInRangesStopsEveryRangeAndKeepsThePartialCopy) {
    const QByteArray large = RandomBytes(LargeSize);
    WriteFile(Server.Root() + QStringLiteral("/large.bin"), large);
    Queue.SetParallelCount(3);
    TFtpTransferRow row = Download(QStringLiteral("large.bin"));
    row.Size = LargeSize;
    const int id = Queue.Add(row);
    // More than one range's worth of a second: the ranges run at once.
    ASSERT_TRUE(PassUntil([&] { return Queue.At(Queue.IndexOf(id)).BytesDone > 2 * 1024 * 1024; }));
    ASSERT_TRUE(Queue.Stop(id));
    ASSERT_TRUE(PassUntil([&] { return !Queue.Busy() && Runner->WorkerCount() == 0; }, 5000))
        << "a range went on after the stop";
    EXPECT_EQ(StateOf(id), tsStopped);
    const QString target = Local.filePath(QStringLiteral("large.bin"));
    EXPECT_FALSE(QFileInfo::exists(target)) << "no copy under the final name";
    const QString partialFile = target + TFtpPartialDownload::DataSuffix();
    ASSERT_TRUE(QFileInfo::exists(partialFile));
    ASSERT_TRUE(QFileInfo::exists(partialFile + TFtpPartialDownload::InfoSuffix()));
    TFtpPartialDownload partial(target);
    TFtpRemoteIdentity identity;
    QList<TFtpRangeState> ranges;
    ASSERT_TRUE(partial.ReadRanges(identity, ranges));
    EXPECT_EQ(identity.Size, LargeSize);
    ASSERT_EQ(ranges.size(), 3);
    const QByteArray copy = ReadFile(partialFile);
    for (const TFtpRangeState& range : ranges) {
        EXPECT_GT(range.Done, 0) << "range at " << range.Start << " ran";
        EXPECT_LT(range.Done, range.Length()) << "range at " << range.Start << " was stopped";
        EXPECT_EQ(copy.mid(range.Start, range.Done), large.mid(range.Start, range.Done));
    }
    EXPECT_EQ(RestOffsets(Server.Commands()), RangeStarts(LargeSize, 3));
}

// The runner goes with the program while a row comes in ranges: the worker's session and the
// ranges' sessions are all cut, none sends ABOR or QUIT.
TEST_F(FtpQueueRunnerRangesSlowTest, DestroyingTheRunnerCutsEveryRangeWithoutABORorQUIT) {
    WriteFile(Server.Root() + QStringLiteral("/large.bin"), RandomBytes(LargeSize));
    Queue.SetParallelCount(3);
    TFtpTransferRow row = Download(QStringLiteral("large.bin"));
    row.Size = LargeSize;
    const int id = Queue.Add(row);
    ASSERT_TRUE(PassUntil([&] { return Queue.At(Queue.IndexOf(id)).BytesDone > 2 * 1024 * 1024; }));
    ASSERT_EQ(RestOffsets(Server.Commands()), RangeStarts(LargeSize, 3)) << "the ranges run";
    Queue.SetRunner(nullptr);
    Runner.reset();
    QThread::msleep(200); // a late line of a session that winds down would be logged by now
    const QStringList commands = Server.Commands();
    EXPECT_TRUE(commands.filter(QStringLiteral("ABOR")).isEmpty()) << commands.join(u'|').toStdString();
    EXPECT_TRUE(commands.filter(QStringLiteral("QUIT")).isEmpty()) << commands.join(u'|').toStdString();
}

// The runner goes with the program: a running session is cut, not wound down, so that a
// server that answers neither ABOR nor QUIT holds nothing up; the row keeps its state.
TEST(FtpQueueRunnerDropTest, DestroyingTheRunnerCutsARunningSessionWithoutABORorQUIT) {
    TScriptedFtpServer server;
    TScriptedAction retr = TScriptedAction::Transfer(QByteArray(100000, 'x'));
    retr.DataStallAfter = 50000;
    server.On(QStringLiteral("RETR"), retr);
    server.On(QStringLiteral("ABOR"), TScriptedAction::Silent());
    server.On(QStringLiteral("QUIT"), TScriptedAction::Silent());
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    TFtpSessionSettings settings;
    settings.Host = server.Host();
    settings.Port = server.Port();
    settings.Username = QStringLiteral("ann");
    settings.Password = QStringLiteral("secret");
    const TFtpServerIdentity identity{server.Host(), server.Port(), QStringLiteral("ann"), QStringLiteral("ftp")};
    TFtpTransferQueue queue;
    auto runner = std::make_shared<TFtpQueueRunner>(queue, settings, identity);
    queue.SetRunner(runner);
    TFtpTransferRow row;
    row.Name = QStringLiteral("stalls.bin");
    row.RemotePath = QStringLiteral("/stalls.bin");
    row.LocalPath = local.filePath(row.Name);
    row.Server = identity;
    const int id = queue.Add(row);
    ASSERT_TRUE(PassUntil([&] { return queue.At(0).BytesDone > 0; }));

    queue.SetRunner(nullptr);
    runner.reset();
    const QStringList commands = server.Commands();
    ASSERT_TRUE(commands.contains(QStringLiteral("RETR /stalls.bin"))) << commands.join(u'|').toStdString();
    EXPECT_FALSE(commands.contains(QStringLiteral("ABOR"))) << commands.join(u'|').toStdString();
    EXPECT_FALSE(commands.contains(QStringLiteral("QUIT"))) << commands.join(u'|').toStdString();
    EXPECT_EQ(queue.At(queue.IndexOf(id)).State, tsRunning) << "the queue's rows are the queue's to stop";
}

} // namespace

// A download that finds its local name taken keeps both: the copy gets a free name beside the
// file, and the row names that copy and takes its size from it, not from the file it left.
struct TKeptBesideCase {
    const char* Name;
    int Parallel;
    qint64 Size;
    bool SizeListed; // the row was queued with its size
};

class FtpQueueRunnerKeptBesideTest : public FtpQueueRunnerTest,
                                     public ::testing::WithParamInterface<TKeptBesideCase> {};

TEST_P(FtpQueueRunnerKeptBesideTest, TheRowNamesTheCopyAndItsSize) {
    const TKeptBesideCase& test = GetParam();
    const QByteArray remote = RandomBytes(test.Size);
    WriteFile(Server.Root() + QStringLiteral("/taken.bin"), remote);
    const QString target = Local.filePath(QStringLiteral("taken.bin"));
    WriteFile(target, "old");
    Queue.SetParallelCount(test.Parallel);
    TFtpTransferRow row = Download(QStringLiteral("taken.bin"));
    row.Size = test.SizeListed ? test.Size : -1;
    const int id = Queue.Add(row);
    ASSERT_TRUE(PassUntil([&] { return !Queue.Busy(); }, 120000));
    const TFtpTransferRow done = Queue.At(Queue.IndexOf(id));
    ASSERT_EQ(done.State, tsDone) << done.FailureReason.toStdString();

    EXPECT_EQ(ReadFile(target), "old") << "the file at the name was left";
    EXPECT_NE(done.LocalPath, target);
    EXPECT_EQ(QFileInfo(done.LocalPath).absolutePath(), QFileInfo(target).absolutePath());
    EXPECT_EQ(done.Name, QFileInfo(done.LocalPath).fileName());
    EXPECT_TRUE(ReadFile(done.LocalPath) == remote) << "the copy holds the remote file";
    EXPECT_EQ(done.Size, test.Size);
}

INSTANTIATE_TEST_SUITE_P(Streams, FtpQueueRunnerKeptBesideTest,
                         ::testing::Values(TKeptBesideCase{"OneStream", 1, 5000, false},
                                           TKeptBesideCase{"InRanges", 3, LargeSize, true}),
                         [](const ::testing::TestParamInfo<TKeptBesideCase>& info) { return info.param.Name; });
