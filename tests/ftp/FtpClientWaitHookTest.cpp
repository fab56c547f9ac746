// TFtpClient's wait hook: called over and over while the client waits (connecting, replies,
// transfer setup, data), refusing commands sent from inside it, and letting Abort() and
// Disconnect() from inside it end the running operation with the session left usable.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <stdexcept>
#include <gtest/gtest.h>

#include "ftp/FtpClient.h"
#include "tests/support/ScriptedFtpServer.h"

namespace {

using TAction = TScriptedAction;

// Long enough for many 20 ms slices, short enough for a quick test.
constexpr int DelayMs = 600;
// Calls expected at least during one delayed answer: far fewer than the slices would give,
// so a loaded machine does not fail the test.
constexpr int MinCallsDuringDelay = 5;

TAction Delayed(TAction action) {
    action.DelayMs = DelayMs;
    return action;
}

TAction StalledDownload() {
    TAction action = TAction::Transfer(QByteArray(64 * 1024, 'd'));
    action.DataStallAfter = 1000;
    return action;
}

class FtpClientWaitHook : public ::testing::Test {
protected:
    void SetUp() override {
        FClient.SetHost(FServer.Host());
        FClient.SetPort(FServer.Port());
        FClient.SetUsername(QStringLiteral("tester"));
        FClient.SetPassword(QStringLiteral("secret"));
        FClient.SetReadTimeout(30);
        FClient.OnWait = [this] {
            ++FCalls;
            if (FDuringWait)
                FDuringWait();
        };
    }

    QString LocalPath(const QString& name) const { return FLocal.filePath(name); }

    TScriptedFtpServer FServer;
    TFtpClient FClient;
    QTemporaryDir FLocal;
    int FCalls = 0;
    std::function<void()> FDuringWait;
};

TEST_F(FtpClientWaitHook, RunsThroughoutEveryKindOfWait) {
    struct TCase {
        const char* Id;
        const char* Command; // nullptr: the greeting is delayed
        TAction Action;
        std::function<void(TFtpClient&, const QString&)> Run; // after Connect
    };
    const TCase cases[] = {
        {"greeting", nullptr, Delayed(TAction()), {}},
        {"reply", "CWD", Delayed(TAction()),
         [](TFtpClient& ftp, const QString&) { ftp.ChangeDir(QStringLiteral("pub")); }},
        {"transfer setup", "RETR", Delayed(TAction::Transfer("abc")),
         [](TFtpClient& ftp, const QString& local) { ftp.Get(QStringLiteral("file.bin"), local); }},
        {"listing setup", "LIST", Delayed(TAction::Transfer("")),
         [](TFtpClient& ftp, const QString&) { ftp.List(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Id);
        FServer.ClearRules();
        FServer.SetGreeting(c.Command ? TAction() : c.Action);
        if (c.Command)
            FServer.On(QString::fromLatin1(c.Command), c.Action);
        FCalls = 0;
        ASSERT_NO_THROW(FClient.Connect());
        if (c.Run) {
            FCalls = 0;
            ASSERT_NO_THROW(c.Run(FClient, LocalPath(QStringLiteral("local.bin"))));
        }
        EXPECT_GE(FCalls, MinCallsDuringDelay);
        FClient.Disconnect();
    }
    FServer.SetGreeting(TAction());
}

// Verification hashes the local file before it asks the server: for a large file that takes
// a while, and the hook runs meanwhile, although the server answers at once.
TEST_F(FtpClientWaitHook, RunsWhileALocalFileIsHashedForVerification) {
    const QString local = LocalPath(QStringLiteral("large.bin"));
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(128) * 1024 * 1024)); // sparse: no disk space
    }
    FServer.SetFeatures({QStringLiteral("EPSV"), QStringLiteral("XSHA512")});
    FServer.On(QStringLiteral("XSHA512"), TAction::Answer("250 0\r\n"));
    ASSERT_NO_THROW(FClient.Connect());
    FCalls = 0;
    EXPECT_FALSE(FClient.VerifyFile(local, QStringLiteral("large.bin"))); // "0" is not the digest
    // Hashing 128 MiB with SHA-512 takes far longer than the few 20 ms slices asked for.
    EXPECT_GE(FCalls, 3);

    // Abort() from the hook ends the hashing: nothing is asked, and the session stays in step.
    FDuringWait = [&] { FClient.Abort(); };
    EXPECT_THROW(FClient.VerifyFile(local, QStringLiteral("large.bin")), EFtpAborted);
    FDuringWait = nullptr;
    EXPECT_EQ(FServer.Commands().filter(QStringLiteral("XSHA512")).size(), 1); // the first check's
    EXPECT_EQ(FClient.RetrieveCurrentDir(), QStringLiteral("/"));
    EXPECT_FALSE(FClient.VerifyFile(local, QStringLiteral("large.bin"))); // no stale abort left
}

TEST_F(FtpClientWaitHook, RefusesACommandSentFromInsideTheHook) {
    ASSERT_NO_THROW(FClient.Connect());
    FServer.On(QStringLiteral("CWD"), Delayed(TAction()));
    QStringList refusals;
    FDuringWait = [&] {
        try {
            FClient.SendCmd(QStringLiteral("NOOP"));
        } catch (const EFtpError& error) {
            refusals.append(error.Message());
        }
    };
    ASSERT_NO_THROW(FClient.ChangeDir(QStringLiteral("pub")));
    FDuringWait = nullptr;
    ASSERT_FALSE(refusals.isEmpty());
    EXPECT_TRUE(refusals.first().contains(QStringLiteral("waiting for the server's answer")))
        << refusals.first().toStdString();
    EXPECT_FALSE(FServer.Commands().contains(QStringLiteral("NOOP")));
    EXPECT_EQ(FClient.RetrieveCurrentDir(), QStringLiteral("/")); // still in step
}

// A download whose data stops flowing: Abort() from the hook ends it long before the read
// timeout, sends ABOR, removes the local file, and the next command gets its own reply.
TEST_F(FtpClientWaitHook, AbortFromTheHookEndsAStalledDownloadAtOnce) {
    ASSERT_NO_THROW(FClient.Connect());
    FServer.On(QStringLiteral("RETR"), StalledDownload());
    int callsInTransfer = 0;
    FDuringWait = [&] {
        if (FClient.TransferInProgress() && ++callsInTransfer == 3)
            FClient.Abort();
    };
    const QString local = LocalPath(QStringLiteral("stalled.bin"));
    EXPECT_THROW(FClient.Get(QStringLiteral("file.bin"), local), EFtpAborted);
    FDuringWait = nullptr;
    EXPECT_FALSE(QFile::exists(local));
    EXPECT_EQ(FClient.RetrieveCurrentDir(), QStringLiteral("/"));
    EXPECT_TRUE(FServer.Commands().contains(QStringLiteral("ABOR")));
}

// Abort() from the hook ends the wait for any answer at once, long before the server sends
// it, and nothing is written; what the server still owes (the answer, the replies around
// ABOR) is read before the next command, which gets its own reply.
TEST_F(FtpClientWaitHook, AbortEndsEveryWaitAtOnceAndTheSessionStaysInStep) {
    constexpr int SlowMs = 3000;
    const auto slow = [](TAction action) {
        action.DelayMs = SlowMs;
        return action;
    };
    const auto lateFinal = [](TAction action) {
        action.FinalDelayMs = SlowMs;
        return action;
    };
    TAction silent;
    silent.Silence = true; // without the abort, the wait would end only at the read timeout
    const QString local = LocalPath(QStringLiteral("setup.bin"));
    const QString checked = LocalPath(QStringLiteral("checked.bin"));
    {
        QFile file(checked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("abc");
    }
    const auto get = [&local](TFtpClient& ftp) { ftp.Get(QStringLiteral("file.bin"), local); };
    const struct {
        const char* Id;
        const char* Command;
        TAction Action;
        std::function<void(TFtpClient&)> Run;
        int AbortAfterMs = 0; // the data has all arrived by then
    } cases[] = {
        {"a command's reply", "CWD", slow(TAction()), [](TFtpClient& ftp) { ftp.ChangeDir(QStringLiteral("pub")); }},
        {"the data connection's command", "EPSV", slow(TAction()), get},
        {"the transfer command, late", "RETR", slow(TAction::Transfer("abc")), get},
        {"the transfer command, never", "RETR", silent, get},
        {"the listing command", "LIST", slow(TAction::Transfer("")), [](TFtpClient& ftp) { ftp.List(); }},
        {"the final reply after a listing's data", "LIST", lateFinal(TAction::Transfer("a\r\n")),
         [](TFtpClient& ftp) { ftp.List(); }, SlowMs / 6},
        {"the final reply after a download's data", "RETR", lateFinal(TAction::Transfer("abc")), get, SlowMs / 6},
        {"the checksum", "XSHA512", slow(TAction::Answer("250 0\r\n")),
         [&checked](TFtpClient& ftp) { ftp.VerifyFile(checked, QStringLiteral("checked.bin")); }},
    };
    FServer.SetFeatures({QStringLiteral("EPSV"), QStringLiteral("XSHA512")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        if (!FClient.Connected()) {
            ASSERT_NO_THROW(FClient.Connect());
        }
        FServer.ClearRules();
        FServer.On(QString::fromLatin1(c.Command), c.Action);
        QElapsedTimer timer;
        timer.start();
        FDuringWait = [&] {
            if (timer.elapsed() >= c.AbortAfterMs)
                FClient.Abort();
        };
        EXPECT_THROW(c.Run(FClient), EFtpAborted);
        EXPECT_LT(timer.elapsed(), SlowMs / 2);
        FDuringWait = nullptr;
        EXPECT_FALSE(QFile::exists(local));
        FServer.ClearRules();
        EXPECT_EQ(FClient.RetrieveCurrentDir(), QStringLiteral("/"));
        EXPECT_EQ(FClient.SendCmd(QStringLiteral("NOOP"), {200}), 200);
        EXPECT_TRUE(FClient.Connected());
    }
}

TEST_F(FtpClientWaitHook, DisconnectFromTheHookEndsTheWaitingCommand) {
    ASSERT_NO_THROW(FClient.Connect());
    FServer.On(QStringLiteral("CWD"), Delayed(TAction()));
    FDuringWait = [&] { FClient.Disconnect(); };
    EXPECT_THROW(FClient.ChangeDir(QStringLiteral("pub")), EFtpConnectionClosed);
    FDuringWait = nullptr;
    EXPECT_FALSE(FClient.Connected());
    ASSERT_NO_THROW(FClient.Connect());
    EXPECT_EQ(FClient.RetrieveCurrentDir(), QStringLiteral("/"));
}

} // namespace

// A large listing is parsed beside the waiting thread: the hook keeps being called after the
// data has arrived, on the thread that called List(), and the entries are those of a parse
// without a hook. Should the hook raise meanwhile, List() ends with that error once the parse
// is over, and the session stays in step.
TEST_F(FtpClientWaitHook, RunsWhileALargeListingIsParsed) {
    constexpr int Entries = 120000;
    TAction listing = TAction::Transfer(QByteArray());
    listing.DataPattern = "-rw-r--r--   1 owner group   12345 Mar  4  2024 entry-%d.txt\r\n";
    listing.DataCount = Entries;
    FServer.On(QStringLiteral("LIST"), listing);
    ASSERT_NO_THROW(FClient.Connect());
    bool dataArrived = false;
    int callsAfterData = 0;
    bool otherThread = false;
    FClient.OnWorkEnd = [&](TWorkMode) { dataArrived = true; };
    FDuringWait = [&] {
        if (dataArrived)
            ++callsAfterData;
        otherThread = otherThread || QThread::currentThread() != QCoreApplication::instance()->thread();
    };
    TFtpListItems withHook;
    ASSERT_NO_THROW(withHook = FClient.List());
    ASSERT_EQ(withHook.size(), Entries);
    EXPECT_GE(callsAfterData, 2); // parsing 120,000 lines takes many 20 ms slices
    EXPECT_FALSE(otherThread);

    const std::function<void()> hook = FClient.OnWait;
    FClient.OnWait = nullptr;
    const TFtpListItems withoutHook = FClient.List();
    FClient.OnWait = hook;
    ASSERT_EQ(withoutHook.size(), Entries);
    for (const qsizetype i : {qsizetype(0), qsizetype(Entries / 2), qsizetype(Entries - 1)}) {
        EXPECT_EQ(withHook[i].FileName, withoutHook[i].FileName);
        EXPECT_EQ(withHook[i].Size, withoutHook[i].Size);
        EXPECT_EQ(withHook[i].ModifiedDate, withoutHook[i].ModifiedDate);
    }

    dataArrived = false;
    FDuringWait = [&] {
        if (dataArrived)
            throw std::runtime_error("raised by the hook");
    };
    EXPECT_THROW(FClient.List(), std::runtime_error);
    FDuringWait = nullptr;
    EXPECT_EQ(FClient.RetrieveCurrentDir(), QStringLiteral("/"));
}
