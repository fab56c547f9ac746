// One large file in ranges over several connections: the copy is byte-identical, a stop leaves
// the partial copy with a record of each range that the next try continues, a wrong range is
// caught by the final check, and servers without REST or extra logins get one connection.
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/FtpPartialDownload.h"
#include "engine/FtpSegmentedDownload.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"

namespace {

constexpr qint64 FileSize = 3 * 1024 * 1024 + 12345; // no range boundary on a round number
constexpr qint64 MinSizeForTests = 1024 * 1024;

TFtpTestServerOptions Options(const std::function<void(TFtpTestServerOptions&)>& change = {}) {
    TFtpTestServerOptions options;
    if (change)
        change(options);
    return options;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The offsets of the REST commands the server received, in order.
QList<qint64> RestOffsets(const QStringList& commands) {
    QList<qint64> offsets;
    for (const QString& command : commands)
        if (command.startsWith(QStringLiteral("REST ")))
            offsets << command.mid(5).toLongLong();
    return offsets;
}

class FtpSegmentedDownloadTest : public ::testing::Test {
protected:
    explicit FtpSegmentedDownloadTest(const TFtpTestServerOptions& options = {})
        : Server(options), Session(Server.Host(), Server.Port(), Server.Username(), Server.Password()) {}
    void SetUp() override {
        ASSERT_TRUE(Local.isValid());
        Content = RandomBytes(FileSize);
        WriteFile(Server.Root() + QStringLiteral("/big.bin"), Content);
        Session.Connect();
        Session.Log.Clear();
        Server.ClearCommands();
    }
    QString Target() const { return Local.filePath(QStringLiteral("big.bin")); }
    QString PartialFile() const { return Target() + TFtpPartialDownload::DataSuffix(); }
    QString InfoFile() const { return PartialFile() + TFtpPartialDownload::InfoSuffix(); }
    QString LogText() const { return Session.Log.Messages().join(u'\n'); }
    // Fetches big.bin over connections; stopAfter > 0 asks for a stop once that many bytes are here.
    bool Fetch(int connections, qint64 stopAfter = 0) {
        TFtpSegmentedDownload download(Session.Connection, connections);
        download.SetMinSize(MinSizeForTests);
        bool stop = false;
        download.SetStopCheck([&stop] { return stop; });
        download.OnProgress = [&](qint64 done, qint64 total) {
            LastDone = done;
            EXPECT_EQ(total, FileSize);
            if (stopAfter > 0 && done >= stopAfter)
                stop = true;
        };
        const bool fetched = download.GetFile(QStringLiteral("big.bin"), Target(), elKeepBoth);
        WentInRanges = download.WentInRanges();
        return fetched;
    }

    TFtpTestServer Server;
    TEngineSession Session;
    QTemporaryDir Local;
    QByteArray Content;
    qint64 LastDone = 0;
    bool WentInRanges = false;
};

class FtpSegmentedDownloadConnectionsTest : public FtpSegmentedDownloadTest,
                                            public ::testing::WithParamInterface<int> {};

// Each range but the last is stopped at its end by ABOR; every range starts where the one
// before it ends, and the progress reaches the whole file.
TEST_P(FtpSegmentedDownloadConnectionsTest, RangesMakeAByteIdenticalCopy) {
    const int connections = GetParam();
    ASSERT_TRUE(Fetch(connections)) << LogText().toStdString();
    EXPECT_TRUE(WentInRanges);
    EXPECT_EQ(ReadAll(Target()), Content);
    EXPECT_FALSE(QFileInfo::exists(PartialFile()));
    EXPECT_FALSE(QFileInfo::exists(InfoFile()));
    EXPECT_EQ(LastDone, FileSize);
    QList<qint64> offsets = RestOffsets(Server.Commands());
    std::sort(offsets.begin(), offsets.end());
    QList<qint64> starts;
    for (const TFtpRangeState& range : TFtpSegmentedDownload::Split(FileSize, connections))
        if (range.Start > 0)
            starts << range.Start;
    EXPECT_EQ(offsets, starts);
    EXPECT_EQ(Server.Commands().count(QStringLiteral("ABOR")), connections - 1);
    EXPECT_TRUE(Session.Log.Contains(QStringLiteral("Transfer integrity verification successful!")))
        << LogText().toStdString();
    EXPECT_TRUE(Session.Log.Mentions(QStringLiteral("in %1 ranges").arg(connections)));
}

INSTANTIATE_TEST_SUITE_P(Connections, FtpSegmentedDownloadConnectionsTest, ::testing::Values(2, 4));

TEST_F(FtpSegmentedDownloadTest, SmallFilesAndOneConnectionTakeTheSingleStream) {
    WriteFile(Server.Root() + QStringLiteral("/small.bin"), RandomBytes(1000));
    TFtpSegmentedDownload small(Session.Connection, 4);
    small.SetMinSize(MinSizeForTests);
    ASSERT_TRUE(
        small.GetFile(QStringLiteral("small.bin"), Local.filePath(QStringLiteral("small.bin")), elKeepBoth));
    EXPECT_FALSE(small.WentInRanges());
    ASSERT_TRUE(Fetch(1));
    EXPECT_FALSE(WentInRanges);
    EXPECT_EQ(ReadAll(Target()), Content);
    EXPECT_TRUE(RestOffsets(Server.Commands()).isEmpty());
}

class FtpSegmentedDownloadSlowTest : public FtpSegmentedDownloadTest {
protected:
    FtpSegmentedDownloadSlowTest()
        : FtpSegmentedDownloadTest(Options([](TFtpTestServerOptions& o) { o.Rate = 768 * 1024; })) {}
    // Stops a download over 2 connections once a third of the file is here.
    void StopInTheMiddle() {
        ASSERT_FALSE(Fetch(2, FileSize / 3));
        EXPECT_TRUE(WentInRanges);
        EXPECT_FALSE(QFileInfo::exists(Target()));
        ASSERT_TRUE(QFileInfo::exists(PartialFile()));
        const QByteArray record = ReadAll(InfoFile());
        EXPECT_TRUE(record.startsWith("skerry partial download 2\n")) << record.toStdString();
        TFtpPartialDownload partial(Target());
        TFtpRemoteIdentity identity;
        ASSERT_TRUE(partial.ReadRanges(identity, Ranges));
        EXPECT_EQ(identity.Size, FileSize);
        ASSERT_EQ(Ranges.size(), 2);
        // The bytes the record counts as done are the server's.
        const QByteArray copy = ReadAll(PartialFile());
        qint64 done = 0;
        for (const TFtpRangeState& range : Ranges) {
            EXPECT_LT(range.Done, range.Length());
            EXPECT_EQ(copy.mid(range.Start, range.Done), Content.mid(range.Start, range.Done));
            done += range.Done;
        }
        EXPECT_GT(done, 0);
        // The single-stream record is not this one: it never takes the sized copy for a prefix.
        EXPECT_FALSE(partial.ReadIdentity(identity));
        Session.Log.Clear();
        Server.ClearCommands();
    }
    QList<TFtpRangeState> Ranges;
};

// A stop in the middle: no file under the target's name, the partial copy with a record of
// every range; the next try continues each range (REST inside it, after the bytes compared).
TEST_F(FtpSegmentedDownloadSlowTest, StopKeepsThePartialCopyAndTheNextTryContinuesEachRange) {
    StopInTheMiddle();
    ASSERT_TRUE(Fetch(2)) << LogText().toStdString();
    EXPECT_EQ(ReadAll(Target()), Content);
    EXPECT_FALSE(QFileInfo::exists(PartialFile()));
    EXPECT_FALSE(QFileInfo::exists(InfoFile()));
    EXPECT_TRUE(Session.Log.Mentions(QStringLiteral("in ranges: "))) << LogText().toStdString();
    QList<qint64> offsets = RestOffsets(Server.Commands());
    std::sort(offsets.begin(), offsets.end());
    QList<qint64> expected;
    for (const TFtpRangeState& range : Ranges) {
        // A range not begun starts at its own start; at the file's start with no REST at all.
        const qint64 restart =
            range.Start + range.Done - std::min(range.Done, TFtpSegmentedDownload::OverlapBytes);
        if (restart > 0)
            expected << restart;
    }
    EXPECT_EQ(offsets, expected);
}

// A range whose bytes on disk are wrong, though the record counts them as done: the server's
// checksum of the whole copy disagrees, and the file is fetched again from the beginning.
TEST_F(FtpSegmentedDownloadSlowTest, TheFinalCheckCatchesAWrongRange) {
    StopInTheMiddle();
    {
        // Inside the range that got furthest, before the bytes compared at its resume point.
        const TFtpRangeState furthest = *std::max_element(
            Ranges.cbegin(), Ranges.cend(), [](const auto& a, const auto& b) { return a.Done < b.Done; });
        ASSERT_GT(furthest.Done, TFtpSegmentedDownload::OverlapBytes + 15);
        QFile copy(PartialFile());
        ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
        ASSERT_TRUE(copy.seek(furthest.Start + 10));
        ASSERT_EQ(copy.write("WRONG"), 5);
    }
    ASSERT_TRUE(Fetch(2)) << LogText().toStdString();
    EXPECT_TRUE(Session.Log.Contains(QStringLiteral("Transfer integrity verification FAILED!")))
        << LogText().toStdString();
    EXPECT_TRUE(
        Session.Log.Mentions(QStringLiteral("failed the check; fetching it again from the beginning")));
    EXPECT_EQ(ReadAll(Target()), Content);
}

// A single-stream copy left by the facade is continued in ranges: its bytes are the done start
// of the first range.
TEST_F(FtpSegmentedDownloadSlowTest, APlainPartialCopyIsContinuedInRanges) {
    bool stop = false;
    Session.Ftp.OnWork = [&](TWorkMode, qint64 count) {
        if (count > FileSize / 4 && !stop) {
            stop = true;
            Session.Ftp.Abort();
        }
    };
    EXPECT_FALSE(Session.Connection->GetFile(QStringLiteral("big.bin"), Target(), elKeepBoth));
    Session.Ftp.OnWork = nullptr;
    ASSERT_TRUE(ReadAll(InfoFile()).startsWith("skerry partial download 1\n"));
    const qint64 plainSize = QFileInfo(PartialFile()).size();
    ASSERT_GT(plainSize, 0);
    Session.Log.Clear();
    Server.ClearCommands();
    ASSERT_TRUE(Fetch(2)) << LogText().toStdString();
    EXPECT_EQ(ReadAll(Target()), Content);
    EXPECT_TRUE(Session.Log.Mentions(QStringLiteral("in ranges: %1 of").arg(plainSize)))
        << LogText().toStdString();
    EXPECT_TRUE(RestOffsets(Server.Commands()).contains(plainSize - TFtpSegmentedDownload::OverlapBytes));
}

// The other way round: a copy in ranges is never continued by the single stream as if its
// size were the bytes here; it starts afresh and ends byte-identical.
TEST_F(FtpSegmentedDownloadSlowTest, ASingleStreamNeverContinuesACopyInRanges) {
    StopInTheMiddle();
    ASSERT_TRUE(Session.Connection->GetFile(QStringLiteral("big.bin"), Target(), elKeepBoth))
        << LogText().toStdString();
    EXPECT_EQ(ReadAll(Target()), Content);
    EXPECT_TRUE(RestOffsets(Server.Commands()).isEmpty());
}

struct TFallbackCase {
    const char* Name;
    std::function<void(TFtpTestServerOptions&)> Server;
    const char* LogLine;
    bool InRanges;
};

class FtpSegmentedFallbackTest : public ::testing::TestWithParam<TFallbackCase> {};

// Without REST the file comes over the facade's single stream; with one login allowed the
// ranges come one after another over the session's own connection. Either way it says so.
TEST_P(FtpSegmentedFallbackTest, FallsBackToOneConnectionWithALine) {
    TFtpTestServer server(Options(GetParam().Server));
    TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
    session.Connect();
    QTemporaryDir local;
    const QByteArray content = RandomBytes(FileSize);
    WriteFile(server.Root() + QStringLiteral("/big.bin"), content);
    TFtpSegmentedDownload download(session.Connection, 4);
    download.SetMinSize(MinSizeForTests);
    const QString target = local.filePath(QStringLiteral("big.bin"));
    ASSERT_TRUE(download.GetFile(QStringLiteral("big.bin"), target, elKeepBoth))
        << session.Log.Messages().join(u'\n').toStdString();
    EXPECT_EQ(ReadAll(target), content);
    EXPECT_EQ(download.WentInRanges(), GetParam().InRanges);
    EXPECT_EQ(download.ConnectionsUsed(), 0);
    EXPECT_TRUE(session.Log.Mentions(QString::fromUtf8(GetParam().LogLine)))
        << session.Log.Messages().join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(target + TFtpPartialDownload::DataSuffix()));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FtpSegmentedFallbackTest,
    ::testing::Values(TFallbackCase{"NoRest", [](TFtpTestServerOptions& o) { o.Restart = false; },
                                    "comes over one connection: the server does not offer REST STREAM",
                                    false},
                      TFallbackCase{"OneLogin", [](TFtpTestServerOptions& o) { o.MaxConnections = 1; },
                                    "came one after another over one connection", true}),
    [](const ::testing::TestParamInfo<TFallbackCase>& info) { return std::string(info.param.Name); });

// A server that drops every session after a whole file, and takes one extra login: the worker
// fetches both ranges in turn, loses its connection after the one that reaches the file's end,
// opens it again and goes on with the check.
TEST(FtpSegmentedReconnectTest, ADroppedConnectionReconnectsAndTheDownloadGoesOn) {
    TFtpTestServer server(Options([](TFtpTestServerOptions& o) {
        o.DropAfterFiles = 1;
        o.MaxConnections = 2;
    }));
    TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
    session.Connect();
    QTemporaryDir local;
    const QByteArray content = RandomBytes(FileSize);
    WriteFile(server.Root() + QStringLiteral("/big.bin"), content);
    TFtpSegmentedDownload download(session.Connection, 2);
    download.SetMinSize(MinSizeForTests);
    const QString target = local.filePath(QStringLiteral("big.bin"));
    const QString log = [&] {
        const bool fetched = download.GetFile(QStringLiteral("big.bin"), target, elKeepBoth);
        EXPECT_TRUE(fetched);
        return session.Log.Messages().join(u'\n');
    }();
    EXPECT_EQ(ReadAll(target), content) << log.toStdString();
    EXPECT_TRUE(download.WentInRanges());
    EXPECT_TRUE(log.contains(QStringLiteral("Reconnected; going on with"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Transfer integrity verification successful!")))
        << log.toStdString();
}

} // namespace

namespace {

// A server without checksum commands: the size is the check, and the copy is whole.
TEST(FtpSegmentedNoChecksumTest, WithoutAChecksumTheRangesMakeAWholeCopy) {
    TFtpTestServer server(Options([](TFtpTestServerOptions& o) { o.Checksums.clear(); }));
    TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
    session.Connect();
    QTemporaryDir local;
    const QByteArray content = RandomBytes(FileSize);
    WriteFile(server.Root() + QStringLiteral("/big.bin"), content);
    TFtpSegmentedDownload download(session.Connection, 3);
    download.SetMinSize(MinSizeForTests);
    const QString target = local.filePath(QStringLiteral("big.bin"));
    ASSERT_TRUE(download.GetFile(QStringLiteral("big.bin"), target, elKeepBoth))
        << session.Log.Messages().join(u'\n').toStdString();
    EXPECT_TRUE(download.WentInRanges());
    EXPECT_EQ(ReadAll(target), content);
    EXPECT_FALSE(session.Log.Contains(QStringLiteral("Verifying transfer integrity ...")));
    EXPECT_FALSE(QFileInfo::exists(target + TFtpPartialDownload::DataSuffix()));
}

// A link that breaks in the middle of every range: each session is dropped after 700 KiB of
// data. Every worker connects again and continues its range where it broke (REST inside the
// range, after the bytes before it compared), and the copy is whole.
TEST(FtpSegmentedReconnectTest, ARangeBrokenInTheMiddleContinuesOnANewConnection) {
    TFtpTestServer server(Options([](TFtpTestServerOptions& o) { o.DropAfterBytes = 700 * 1024; }));
    TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
    session.Connect();
    QTemporaryDir local;
    const QByteArray content = RandomBytes(FileSize);
    WriteFile(server.Root() + QStringLiteral("/big.bin"), content);
    TFtpSegmentedDownload download(session.Connection, 2);
    download.SetMinSize(MinSizeForTests);
    const QString target = local.filePath(QStringLiteral("big.bin"));
    const bool fetched = download.GetFile(QStringLiteral("big.bin"), target, elKeepBoth);
    const QString log = session.Log.Messages().join(u'\n');
    ASSERT_TRUE(fetched) << log.toStdString();
    EXPECT_EQ(ReadAll(target), content);
    EXPECT_TRUE(log.contains(QStringLiteral("Reconnected; going on with"))) << log.toStdString();
    QList<qint64> starts;
    for (const TFtpRangeState& range : TFtpSegmentedDownload::Split(FileSize, 2))
        starts << range.Start;
    QList<qint64> inside; // REST offsets that are no range's start: continued ranges
    for (const qint64 offset : RestOffsets(server.Commands()))
        if (!starts.contains(offset))
            inside << offset;
    EXPECT_GE(inside.size(), 2) << server.Commands().join(u' ').toStdString();
}

} // namespace
