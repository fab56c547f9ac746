// The kept queue follows the queue: changes of rows and states are written shortly after,
// progress alone is not, and what waits is written when the keeper goes.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include "engine/FtpQueueKeeper.h"

namespace {

class TIdleRunner : public IFtpTransferRunner {
public:
    void Start(const TFtpTransferRow&) override {}
    void Cancel(int) override {}
};

TFtpTransferRow File(const QString& name) {
    TFtpTransferRow row;
    row.Name = name;
    row.RemotePath = QStringLiteral("/pub/") + name;
    row.LocalPath = QStringLiteral("/home/ann/") + name;
    row.Size = 100;
    row.Server = {QStringLiteral("127.0.0.1"), 2121, QStringLiteral("ann"), QStringLiteral("ftp")};
    return row;
}

class FtpQueueKeeperTest : public ::testing::Test {
protected:
    QString Path() const { return Folder.filePath(QStringLiteral("transfer-queue.json")); }
    // The rows the file holds now, by name.
    QStringList Kept() const {
        QStringList names;
        for (const TFtpQueueGroup& group : TFtpQueueStore(Path()).Load().Groups)
            for (const TFtpTransferRow& row : group.Rows)
                names.append(row.Name);
        return names;
    }
    // Waits until the keeper wrote what waited.
    void WaitWritten(const TFtpQueueKeeper& keeper) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !keeper.Pending(); }, TFtpQueueKeeper::SaveDelayMs * 5));
    }

    QTemporaryDir Folder;
    TFtpTransferQueue Queue;
};

} // namespace

TEST_F(FtpQueueKeeperTest, WritesChangesShortlyAfter) {
    Queue.SetRunner(std::make_shared<TIdleRunner>());
    TFtpQueueKeeper keeper(Queue, TFtpQueueStore(Path()));
    Queue.Add({File(QStringLiteral("a")), File(QStringLiteral("b"))});
    EXPECT_TRUE(keeper.Pending());
    EXPECT_TRUE(Kept().isEmpty()); // not at once: changes in quick succession share a write
    WaitWritten(keeper);
    EXPECT_EQ(Kept(), (QStringList{"a", "b"}));

    Queue.ReportProgress(1, 50, 10);
    EXPECT_FALSE(keeper.Pending());
    Queue.ReportDone(1);
    EXPECT_TRUE(keeper.Pending());
    WaitWritten(keeper);
    EXPECT_EQ(Kept(), QStringList{"b"});

    Queue.ReportDone(2);
    WaitWritten(keeper);
    EXPECT_FALSE(QFile::exists(Path()));
}

// Whatever waits is written by Flush and when the keeper goes, with the bytes done so far;
// the queue's earlier handlers run all along and are back afterwards.
TEST_F(FtpQueueKeeperTest, FlushAndEndWriteWhatWaits) {
    int changes = 0;
    Queue.OnRowChanged = [&](int) { ++changes; };
    Queue.SetRunner(std::make_shared<TIdleRunner>());
    {
        TFtpQueueKeeper keeper(Queue, TFtpQueueStore(Path()));
        Queue.Add(File(QStringLiteral("a")));
        keeper.Flush();
        EXPECT_FALSE(keeper.Pending());
        EXPECT_EQ(Kept(), QStringList{"a"});
        Queue.ReportProgress(1, 60, 10);
        Queue.Add(File(QStringLiteral("b")));
    }
    EXPECT_EQ(Kept(), (QStringList{"a", "b"}));
    const TFtpQueueLoad load = TFtpQueueStore(Path()).Load();
    EXPECT_EQ(load.Groups.value(0).Rows.value(0).BytesDone, 60);
    const int before = changes;
    Queue.ReportDone(1);
    EXPECT_EQ(changes, before + 2); // done, and the next row started
}

TEST_F(FtpQueueKeeperTest, WriteFailureIsReported) {
    ASSERT_TRUE(QDir().mkpath(Path())); // a folder where the file should go
    TFtpQueueKeeper keeper(Queue, TFtpQueueStore(Path()));
    QStringList errors;
    keeper.OnSaveFailed = [&](const QString& error) { errors.append(error); };
    Queue.Add(File(QStringLiteral("a")));
    keeper.Flush();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(Path())) << errors[0].toStdString();
}

// Rows of the last run wait in the file for their own server and login: working with another
// server keeps them, taking them hands them over, dropping them lets them go.
TEST_F(FtpQueueKeeperTest, WaitingRowsStayUntilTakenOrDropped) {
    TFtpTransferRow old = File(QStringLiteral("old"));
    old.Server.Login = QStringLiteral("bob");
    TFtpTransferRow other = File(QStringLiteral("other"));
    other.Server.Host = QStringLiteral("::1");
    ASSERT_TRUE(TFtpQueueStore(Path()).Save({old, other}));

    Queue.SetRunner(std::make_shared<TIdleRunner>());
    TFtpQueueKeeper keeper(Queue, TFtpQueueStore(Path()));
    const TFtpQueueLoad load = keeper.Store().Load();
    ASSERT_EQ(load.Groups.size(), 2);
    keeper.KeepWaiting(load.Groups);
    Queue.Add(File(QStringLiteral("new"))); // ann's own work, on the first server
    keeper.Flush();
    EXPECT_EQ(Kept(), (QStringList{"new", "old", "other"}));

    EXPECT_TRUE(keeper.TakeWaiting(File(QStringLiteral("x")).Server).isEmpty()); // ann has none waiting
    const QList<TFtpTransferRow> taken = keeper.TakeWaiting(old.Server);
    ASSERT_EQ(taken.size(), 1);
    EXPECT_EQ(taken[0].Name, QStringLiteral("old"));
    keeper.Flush();
    EXPECT_EQ(Kept(), (QStringList{"new", "other"})); // taken, not yet in the queue
    Queue.Add(taken);
    keeper.DropWaiting(other.Server);
    keeper.Flush();
    EXPECT_EQ(Kept(), (QStringList{"new", "old"}));
    EXPECT_TRUE(keeper.Waiting().isEmpty());
}
