// TFtpClient faults beyond the hostile-server table (tests/engine/FtpHostileServerTest.cpp,
// which holds the refused, malformed, silent and dropped replies at each step): a foreign
// peer in active mode, a connection closed between two commands, a data connection that
// cannot be opened, and local faults at the end of a transfer. Each failure must raise an EFtpError subclass
// that says what failed, within its timeout, and leave the same client able to connect again without leaking
// descriptors.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "ftp/FtpClient.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ProcessUsage.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestWatchdog.h"

namespace {

using TAction = TScriptedAction;

const QByteArray GoodContent = QByteArray("the good file\n").repeated(100);
const QString Password = QStringLiteral("s3cret-pw");
constexpr int ReadTimeoutSeconds = 2;
// Allowed on top of a timeout: process start-up of nothing, just scheduling slack.
constexpr qint64 SlackMs = 3000;

QString ErrorKind(const EFtpError& error) {
    if (dynamic_cast<const EFtpConnectionClosed*>(&error))
        return QStringLiteral("EFtpConnectionClosed");
    if (dynamic_cast<const EFtpTimeout*>(&error))
        return QStringLiteral("EFtpTimeout");
    if (dynamic_cast<const EFtpReplyError*>(&error))
        return QStringLiteral("EFtpReplyError");
    if (dynamic_cast<const EFtpProtocolError*>(&error))
        return QStringLiteral("EFtpProtocolError");
    if (dynamic_cast<const EFtpNetworkError*>(&error))
        return QStringLiteral("EFtpNetworkError");
    if (dynamic_cast<const EFtpLocalFileError*>(&error))
        return QStringLiteral("EFtpLocalFileError");
    return QStringLiteral("EFtpError");
}

// What a failure must look like.
struct TFailure {
    QString Kind;     // expected ErrorKind(), empty: any EFtpError
    QString Fragment; // text the message must contain, empty: none
};

class FtpClientFault : public ::testing::Test {
protected:
    FtpClientFault() {
        TFtpTestServerOptions options;
        options.Password = Password;
        options.Username = QStringLiteral("tester");
        FGood = std::make_unique<TFtpTestServer>(options);
        QFile file(FGood->Root() + QStringLiteral("/good.txt"));
        if (file.open(QIODevice::WriteOnly))
            file.write(GoodContent);
    }

    void SetUp() override {
        FClient.SetUsername(QStringLiteral("tester"));
        FClient.SetPassword(Password);
        FClient.SetReadTimeout(ReadTimeoutSeconds);
        FClient.SetConnectTimeout(5);
        UseScriptedServer();
        FDescriptors = OpenDescriptorCount();
    }

    void UseScriptedServer() {
        FClient.SetHost(FScripted.Host());
        FClient.SetPort(FScripted.Port());
    }

    void ConnectScripted() {
        UseScriptedServer();
        ASSERT_NO_THROW(FClient.Connect());
    }

    QString LocalPath(const QString& name) const { return FLocal.filePath(name); }

    // Runs op, which must raise an EFtpError of the expected kind within maxMs; returns the
    // message. The password must never appear in it.
    QString ExpectFailure(const std::function<void()>& op, const TFailure& expected, qint64 maxMs) {
        QElapsedTimer timer;
        timer.start();
        QString message;
        try {
            op();
            ADD_FAILURE() << "no error was raised";
            return {};
        } catch (const EFtpError& error) {
            message = error.Message();
            if (!expected.Kind.isEmpty()) {
                EXPECT_EQ(ErrorKind(error), expected.Kind) << message.toStdString();
            }
        } catch (const std::exception& error) {
            ADD_FAILURE() << "not an EFtpError: " << error.what();
            return {};
        }
        EXPECT_LE(timer.elapsed(), maxMs) << "the failure took too long: " << message.toStdString();
        EXPECT_FALSE(message.trimmed().isEmpty());
        if (!expected.Fragment.isEmpty()) {
            EXPECT_TRUE(message.contains(expected.Fragment))
                << "message: " << message.toStdString()
                << "\nexpected to contain: " << expected.Fragment.toStdString();
        }
        EXPECT_FALSE(message.contains(Password)) << message.toStdString();
        // Server bytes quoted in a message must not bring control characters (NUL cuts the
        // text short, CR LF forges log lines).
        const bool clean = std::none_of(message.cbegin(), message.cend(),
                                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
        EXPECT_TRUE(clean) << "control characters in: "
                           << message.toUtf8().toPercentEncoding(" :\"()").toStdString();
        return message;
    }

    // The same client object connects to a good server, fetches a file and disconnects;
    // afterwards no descriptor is left open that was not open before the test.
    void ExpectRecovers() {
        FClient.Disconnect();
        FClient.SetHost(FGood->Host());
        FClient.SetPort(FGood->Port());
        try {
            FClient.Connect();
            EXPECT_EQ(FClient.RetrieveCurrentDir(), QStringLiteral("/"));
            FClient.SetTransferType(ftBinary);
            const QString local = LocalPath(QStringLiteral("recovered.txt"));
            FClient.Get(QStringLiteral("good.txt"), local);
            EXPECT_EQ(ReadFile(local), GoodContent);
        } catch (const EFtpError& error) {
            ADD_FAILURE() << "the client did not recover: " << error.Message().toStdString();
        }
        FClient.Disconnect();
        EXPECT_FALSE(FClient.Connected());
        QFile::remove(LocalPath(QStringLiteral("recovered.txt")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_EQ(OpenDescriptorCount(), FDescriptors)
            << "file descriptors leaked; open now:\n"
            << DescriptorTargets().join(QLatin1Char('\n')).toStdString();
    }

    TWatchdog FWatchdog{90, "FtpClientFaultTest"};
    std::unique_ptr<TFtpTestServer> FGood;
    TScriptedFtpServer FScripted;
    TFtpClient FClient;
    QTemporaryDir FLocal;
    int FDescriptors = 0;
};

// Hostile data-connection addresses ---------------------------------------------------------

TEST_F(FtpClientFault, ActiveModeRefusesAForeignPeer) {
    FClient.SetPassive(false);
    // A plain active transfer first: the server connects from its own address.
    FScripted.On(QStringLiteral("RETR"), TAction::Transfer("genuine data"), 1);
    TAction intruded = TAction::Transfer("genuine data");
    intruded.ActiveForeignFrom = QStringLiteral("127.0.0.2");
    intruded.ForeignData = "FOREIGN DATA";
    FScripted.On(QStringLiteral("RETR"), intruded, 2);
    ConnectScripted();
    FClient.SetTransferType(ftBinary);
    const QString local = LocalPath(QStringLiteral("local.bin"));
    ASSERT_NO_THROW(FClient.Get(QStringLiteral("remote.bin"), local));
    EXPECT_EQ(FScripted.Events(), QStringList{QStringLiteral("data-connect 127.0.0.1")});

    // Either the client waits for the genuine connection or it fails; it never takes the
    // foreign peer's bytes.
    try {
        FClient.Get(QStringLiteral("remote.bin"), local);
    } catch (const EFtpError& error) {
        EXPECT_FALSE(error.Message().isEmpty());
    }
    EXPECT_FALSE(ReadFile(local).contains("FOREIGN")) << "data from a foreign peer was accepted";
    EXPECT_TRUE(FScripted.Events().contains(QStringLiteral("data-foreign-connect 127.0.0.2")));
    FClient.SetPassive(true);
    ExpectRecovers();
}

// Closed connections ------------------------------------------------------------------------

TEST_F(FtpClientFault, ServerClosingTheConnectionIsConnectionClosed) {
    FScripted.On(QStringLiteral("NOOP"), TAction::AnswerThenDrop("200 NOOP ok.\r\n"));
    FScripted.On(QStringLiteral("PWD"), TAction::Drop());
    ConnectScripted();

    // Closed while a reply is awaited.
    ExpectFailure([this] { FClient.RetrieveCurrentDir(); }, {QStringLiteral("EFtpConnectionClosed"), {}},
                  ReadTimeoutSeconds * 1000 + SlackMs);
    EXPECT_FALSE(FClient.Connected());

    // Closed between two commands.
    ConnectScripted();
    EXPECT_EQ(FClient.SendCmd(QStringLiteral("NOOP"), {200}), 200);
    ExpectFailure([this] { FClient.ChangeDir(QStringLiteral("somewhere")); },
                  {QStringLiteral("EFtpConnectionClosed"), {}}, ReadTimeoutSeconds * 1000 + SlackMs);
    EXPECT_FALSE(FClient.Connected());
    ExpectRecovers();
}

// A data connection that cannot be opened (its port refuses) is asked for twice more, each
// retry noted for the caller's log; then the transfer fails without its command ever sent,
// and the session stays usable.
TEST_F(FtpClientFault, ARefusedDataConnectionIsAskedForTwiceMoreThenFails) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QByteArray port = QByteArray::number(closed.serverPort());
    closed.close();
    FScripted.On(QStringLiteral("EPSV"),
                 TAction::Answer("229 Entering Extended Passive Mode (|||" + port + "|)\r\n"));
    ConnectScripted();
    FClient.SetTransferType(ftBinary);
    ExpectFailure([this] { FClient.Get(QStringLiteral("a.bin"), LocalPath(QStringLiteral("a.bin"))); },
                  {QStringLiteral("EFtpNetworkError"), QStringLiteral("Could not open the data connection")},
                  SlackMs);
    const QStringList commands = FScripted.Commands();
    EXPECT_EQ(commands.filter(QStringLiteral("EPSV")).size(), 3) << commands.join(u'\n').toStdString();
    EXPECT_TRUE(commands.filter(QStringLiteral("RETR")).isEmpty());
    const QStringList notices = FClient.TakeNotices();
    ASSERT_EQ(notices.size(), 2) << notices.join(u'\n').toStdString();
    EXPECT_TRUE(notices.at(1).endsWith(QStringLiteral("trying again for RETR a.bin (2 of 2)")))
        << notices.at(1).toStdString();
    EXPECT_TRUE(FClient.TakeNotices().isEmpty());
    EXPECT_EQ(FClient.SendCmd(QStringLiteral("NOOP"), {200}), 200);
    ExpectRecovers();
}

} // namespace

// Local faults at the end of a transfer ----------------------------------------------------

namespace {
// Closes every descriptor of this process that is open on the path, behind the file object's
// back, so that its own close fails later.
void CloseDescriptorsOn(const QString& path) {
    const QString target = QFileInfo(path).absoluteFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        if (fd.symLinkTarget() == target)
            ::close(fd.fileName().toInt());
}
} // namespace

// Closing the local file fails after the data arrived: the error says so, and the server's
// final reply is still read, so the next command gets its own answer.
TEST_F(FtpClientFault, ALocalCloseFailureStillReadsTheFinalReply) {
    FScripted.On(QStringLiteral("RETR"), TAction::Transfer("payload"));
    ConnectScripted();
    const QString local = LocalPath(QStringLiteral("closed-behind.txt"));
    FClient.OnWork = [&](TWorkMode, qint64) { CloseDescriptorsOn(local); };
    ExpectFailure([&] { FClient.Get(QStringLiteral("f"), local); },
                  {QStringLiteral("EFtpLocalFileError"), {}}, ReadTimeoutSeconds * 1000 + SlackMs);
    FClient.OnWork = nullptr;
    EXPECT_EQ(FClient.RetrieveCurrentDir(), QStringLiteral("/"));
    ExpectRecovers();
}

// A FIFO to upload is refused before any command, without waiting for a writer.
TEST_F(FtpClientFault, AFifoIsNeverOpenedForAnUpload) {
    ConnectScripted();
    const QString fifo = LocalPath(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    FScripted.ClearCommands();
    const QString message = ExpectFailure([&] { FClient.Put(fifo, QStringLiteral("pipe")); },
                                          {QStringLiteral("EFtpLocalFileError"), {}}, SlackMs);
    EXPECT_TRUE(message.contains(QStringLiteral("not a regular file"))) << message.toStdString();
    EXPECT_TRUE(FScripted.Commands().isEmpty()) << FScripted.Commands().join(u'|').toStdString();
    ExpectRecovers();
}
