// A stop over SFTP ends whatever the session waits for: a request the server does not answer,
// a connect to a server that never speaks SSH or stops within the key exchange, a login the
// server holds. Abort() leaves a
// session usable (the late answer is dropped), Disconnect() closes it; either way the client
// connects again. The timeouts are 60 s: a stop that waited for them would run into the
// test's own time limit.
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "ftp/FtpClient.h"
#include "ftp/FtpErrors.h"
#include "tests/support/SftpTestServers.h"
#include "tests/support/TestFiles.h"

namespace {

enum TStopOperation { soList, soStat, soRename, soCheckFile, soConnect };
enum TStopBy { sbAbortFromHook, sbAbortFromThread, sbDisconnectFromHook, sbDisconnectFromThread };

struct TStopCase {
    const char* Name;
    const char* Fault;
    TStopOperation Operation;
    TStopBy Stop;
};

void PrintTo(const TStopCase& value, std::ostream* out) {
    *out << value.Name;
}

bool StopsByAbort(TStopBy stop) {
    return stop == sbAbortFromHook || stop == sbAbortFromThread;
}

bool StopsFromThread(TStopBy stop) {
    return stop == sbAbortFromThread || stop == sbDisconnectFromThread;
}

// The wait hook calls that show the client is waiting on the stall, not on a quick answer.
constexpr int StalledWaits = 4;

class FtpClientSftpStopTest : public ::testing::TestWithParam<TStopCase> {
protected:
    FtpClientSftpStopTest() : Server(Options()) {
        WriteFile(Server.Root() + QStringLiteral("/a.txt"), "alpha");
        WriteFile(Server.Root() + QStringLiteral("/dir/inner.txt"), "inner");
        WriteFile(Local.filePath(QStringLiteral("a.txt")), "alpha");
        Home.Trust(Server.Port(), Server.HostKey(QStringLiteral("ed25519")));
        Ftp.SetHost(QStringLiteral("127.0.0.1"));
        Ftp.SetPort(Server.Port());
        Ftp.SetUsername(TScriptedSftpServer::Username());
        Ftp.SetPassword(TScriptedSftpServer::Password());
        Ftp.SetProtocol(fpSftp);
        Ftp.SetSshDir(Home.SshDir());
        Ftp.SetConnectTimeout(60);
        Ftp.SetReadTimeout(60);
    }

    static TScriptedSftpOptions Options() {
        TScriptedSftpOptions options;
        options.Fault = QString::fromLatin1(GetParam().Fault);
        options.OfferCheckFile = true;
        options.CheckFileHashes = QStringLiteral("sha256");
        // A held answer comes late, while the next request waits for its own.
        options.StallSeconds = 2;
        return options;
    }

    void Run(TStopOperation operation) {
        switch (operation) {
        case soList:
            Ftp.ListDirectory(QStringLiteral("/"), true);
            break;
        case soStat: {
            TFtpListItem item;
            Ftp.RetrieveFacts(QStringLiteral("/a.txt"), item);
            break;
        }
        case soRename:
            Ftp.Rename(QStringLiteral("/a.txt"), QStringLiteral("/renamed.txt"));
            break;
        case soCheckFile:
            Ftp.CheckFile(Local.filePath(QStringLiteral("a.txt")), QStringLiteral("/a.txt"));
            break;
        case soConnect:
            Ftp.Connect();
            break;
        }
    }

    void Stop(TStopBy stop) {
        if (StopsByAbort(stop))
            Ftp.Abort();
        else
            Ftp.Disconnect();
    }

    QStringList Names() {
        QStringList names;
        for (const TFtpListItem& item : Ftp.ListDirectory(QStringLiteral("/"), true))
            names << item.FileName;
        return names;
    }

    TScriptedSftpServer Server;
    TSftpClientHome Home;
    QTemporaryDir Local;
    TFtpClient Ftp;
};

TEST_P(FtpClientSftpStopTest, EndsTheStalledWaitAndConnectsAgain) {
    const TStopCase& test = GetParam();
    if (test.Operation != soConnect)
        Ftp.Connect();
    std::atomic<int> waits{0};
    std::atomic<bool> stalled{false};
    std::atomic<bool> done{false};
    Ftp.OnWait = [&] {
        if (++waits < StalledWaits)
            return;
        if (StopsFromThread(test.Stop))
            stalled = true;
        else
            Stop(test.Stop);
    };
    std::thread stopper([&] {
        while (!stalled && !done)
            QThread::msleep(5);
        if (stalled)
            Stop(test.Stop);
    });
    bool stoppedAsAsked = false;
    try {
        Run(test.Operation);
        ADD_FAILURE() << "the stalled operation succeeded";
    } catch (const EFtpAborted& error) {
        stoppedAsAsked = StopsByAbort(test.Stop);
        EXPECT_TRUE(stoppedAsAsked) << "aborted: " << error.Message().toStdString();
    } catch (const EFtpConnectionClosed& error) {
        stoppedAsAsked = !StopsByAbort(test.Stop);
        EXPECT_TRUE(stoppedAsAsked) << "closed: " << error.Message().toStdString();
    } catch (const EFtpError& error) {
        ADD_FAILURE() << "not a stop: " << error.Message().toStdString();
    }
    done = true;
    stopper.join();
    Ftp.OnWait = nullptr;
    EXPECT_GE(waits.load(), StalledWaits);

    // An aborted request leaves the session in step: the next request gets its own answer,
    // not the held one that arrives before it.
    const bool keepsSession = test.Operation != soConnect && StopsByAbort(test.Stop);
    EXPECT_EQ(Ftp.Connected(), keepsSession);
    if (keepsSession) {
        EXPECT_TRUE(Names().contains(QStringLiteral("dir")));
    }
    Ftp.Disconnect();
    Ftp.Connect();
    EXPECT_TRUE(Ftp.Connected());
    EXPECT_TRUE(Names().contains(QStringLiteral("dir")));
}

INSTANTIATE_TEST_SUITE_P(
    Stops, FtpClientSftpStopTest,
    ::testing::Values(
        TStopCase{"ListingAbortedFromAnotherThread", "stall-list", soList, sbAbortFromThread},
        TStopCase{"ListingClosedFromTheWaitHook", "stall-list", soList, sbDisconnectFromHook},
        TStopCase{"StatAbortedFromTheWaitHook", "stall-stat", soStat, sbAbortFromHook},
        TStopCase{"StatClosedFromAnotherThread", "stall-stat", soStat, sbDisconnectFromThread},
        TStopCase{"RenameAbortedFromAnotherThread", "stall-rename", soRename, sbAbortFromThread},
        TStopCase{"CheckFileAbortedFromAnotherThread", "stall-check-file", soCheckFile, sbAbortFromThread},
        TStopCase{"CheckFileClosedFromTheWaitHook", "stall-check-file", soCheckFile, sbDisconnectFromHook},
        TStopCase{"SilentServerAbortedFromAnotherThread", "stall-greeting", soConnect, sbAbortFromThread},
        TStopCase{"SilentServerClosedFromTheWaitHook", "stall-greeting", soConnect, sbDisconnectFromHook},
        TStopCase{"KeyExchangeAbortedFromTheWaitHook", "stall-kex", soConnect, sbAbortFromHook},
        TStopCase{"KeyExchangeClosedFromAnotherThread", "stall-kex", soConnect, sbDisconnectFromThread},
        TStopCase{"LoginAbortedFromTheWaitHook", "stall-first-login", soConnect, sbAbortFromHook},
        TStopCase{"LoginClosedFromAnotherThread", "stall-first-login", soConnect, sbDisconnectFromThread}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
