// TFtpClient against servers that misbehave: refused or malformed replies at each step,
// connections dropped mid-way, silence, endless and giant replies, hostile data-connection
// addresses. Each failure must raise an EFtpError subclass that says what failed, within
// its timeout, and leave the same client able to connect again without leaking descriptors.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestFiles.h"

namespace {

using TAction = TScriptedAction;

const QByteArray GoodContent = QByteArray("the good file\n").repeated(100);
const QString Password = QStringLiteral("s3cret-pw");
constexpr int ReadTimeoutSeconds = 2;
// Allowed on top of a timeout: process start-up of nothing, just scheduling slack.
constexpr qint64 SlackMs = 3000;

QStringList DescriptorTargets() {
    QStringList targets;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        targets << fd.fileName() + QStringLiteral(" -> ") + fd.symLinkTarget();
    return targets;
}

int OpenDescriptors() {
    return int(DescriptorTargets().size());
}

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

// Ends the whole test program when one test hangs, instead of waiting for ctest's timeout.
class TWatchdog {
public:
    explicit TWatchdog(int seconds)
        : FThread([this, seconds] {
              std::unique_lock lock(FMutex);
              if (!FDone.wait_for(lock, std::chrono::seconds(seconds), [this] { return FStopped; })) {
                  std::fprintf(stderr, "FtpClientFaultTest: a test hung for %d s\n", seconds);
                  std::_Exit(3);
              }
          }) {}
    ~TWatchdog() {
        {
            std::lock_guard lock(FMutex);
            FStopped = true;
        }
        FDone.notify_all();
        FThread.join();
    }

private:
    std::mutex FMutex;
    std::condition_variable FDone;
    bool FStopped = false;
    std::thread FThread;
};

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
        FDescriptors = OpenDescriptors();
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
        EXPECT_EQ(OpenDescriptors(), FDescriptors)
            << "file descriptors leaked; open now:\n"
            << DescriptorTargets().join(QLatin1Char('\n')).toStdString();
    }

    TWatchdog FWatchdog{90};
    std::unique_ptr<TFtpTestServer> FGood;
    TScriptedFtpServer FScripted;
    TFtpClient FClient;
    QTemporaryDir FLocal;
    int FDescriptors = 0;
};

// Login ------------------------------------------------------------------------------------

struct TLoginCase {
    const char* Id;
    const char* Command; // nullptr: the greeting
    TAction Action;
    TFailure Expected;
    bool PasswordSent; // whether PASS may have gone out before the failure
};

TEST_F(FtpClientFault, WrongReplyAtEachLoginStep) {
    const TLoginCase cases[] = {
        {"greeting 421",
         nullptr,
         TAction::AnswerThenDrop("421 Too many users, try later.\r\n"),
         {{}, QStringLiteral("421 Too many users")},
         false},
        {"greeting 530",
         nullptr,
         TAction::Answer("530 Not welcome here.\r\n"),
         {{}, QStringLiteral("530 Not welcome here.")},
         false},
        {"greeting no code",
         nullptr,
         TAction::Answer("Hello there\r\n"),
         {QStringLiteral("EFtpProtocolError"), {}},
         false},
        {"USER 530",
         "USER",
         TAction::Answer("530 This server is not for you.\r\n"),
         {QStringLiteral("EFtpReplyError"), QStringLiteral("530 This server is not for you.")},
         false},
        {"USER 530 with control bytes",
         "USER",
         TAction::Answer(QByteArray("530 No\0 such\x1b[2J user.\r\n", 24)),
         {QStringLiteral("EFtpReplyError"), QStringLiteral("530 No")},
         false},
        {"USER 250",
         "USER",
         TAction::Answer("250 Something else.\r\n"),
         {QStringLiteral("EFtpReplyError"), QStringLiteral("250 Something else.")},
         false},
        {"USER 4-digit code",
         "USER",
         TAction::Answer("3310 Password required.\r\n"),
         {QStringLiteral("EFtpProtocolError"), {}},
         false},
        {"PASS 530",
         "PASS",
         TAction::Answer("530 Login incorrect.\r\n"),
         {QStringLiteral("EFtpReplyError"), QStringLiteral("530 Login incorrect.")},
         true},
        {"PASS 332",
         "PASS",
         TAction::Answer("332 Need account for login.\r\n"),
         {{}, QStringLiteral("332 Need account")},
         true},
        {"PASS 421 and close",
         "PASS",
         TAction::AnswerThenDrop("421 Closing control connection.\r\n"),
         {{}, QStringLiteral("421 Closing")},
         true},
    };
    for (const TLoginCase& c : cases) {
        SCOPED_TRACE(c.Id);
        FScripted.ClearRules();
        FScripted.ClearCommands();
        if (c.Command)
            FScripted.On(QString::fromLatin1(c.Command), c.Action);
        else
            FScripted.SetGreeting(c.Action);
        UseScriptedServer();
        ExpectFailure([this] { FClient.Connect(); }, c.Expected, ReadTimeoutSeconds * 1000 + SlackMs);
        EXPECT_FALSE(FClient.Connected());
        if (!c.PasswordSent) {
            EXPECT_FALSE(FScripted.Commands().contains(QStringLiteral("PASS ****")))
                << FScripted.Commands().join(QLatin1Char(',')).toStdString();
        }
        ExpectRecovers();
    }
}

TEST_F(FtpClientFault, RefusedFeatIsNoFeatures) {
    FScripted.On(QStringLiteral("FEAT"), TAction::Answer("500 FEAT not understood.\r\n"));
    ConnectScripted();
    EXPECT_TRUE(FClient.Connected());
    EXPECT_TRUE(FClient.Features().isEmpty());
    EXPECT_FALSE(FClient.SupportsVerification());
    ExpectRecovers();
}

// Transfers --------------------------------------------------------------------------------

enum TOperation { opGet, opPut, opList };

struct TTransferCase {
    const char* Id;
    const char* Command;
    TAction Action;
    TOperation Operation;
    TFailure Expected;
    const char* AlsoDropsAt = nullptr; // a second command at which the server drops the connection
};

TAction DataAction(qint64 dropAfter, qint64 stallAfter, TAction::TCloseControl closeControl,
                   std::optional<QByteArray> final = std::nullopt) {
    TAction action = TAction::Transfer(QByteArray(256 * 1024, 'd'));
    action.DataDropAfter = dropAfter;
    action.DataStallAfter = stallAfter;
    action.CloseControl = closeControl;
    action.Final = final;
    return action;
}

TEST_F(FtpClientFault, FailureAtEachStepOfATransfer) {
    const QString closed = QStringLiteral("EFtpConnectionClosed");
    const TTransferCase cases[] = {
        {"drop at EPSV", "EPSV", TAction::Drop(), opGet, {closed, {}}},
        {"drop at TYPE", "TYPE", TAction::Drop(), opGet, {closed, {}}},
        {"drop at RETR", "RETR", TAction::Drop(), opGet, {closed, {}}},
        {"drop after 150", "RETR", DataAction(-1, -1, TAction::ccAfterPreliminary), opGet, {}},
        {"drop before 226", "RETR", DataAction(-1, -1, TAction::ccAfterData), opGet, {closed, {}}},
        {"data reset midway", "RETR", DataAction(1000, -1, TAction::ccNever), opGet, {}},
        {"data reset and control drop", "RETR", DataAction(1000, -1, TAction::ccAfterData), opGet, {}},
        {"426 after the data",
         "RETR",
         DataAction(-1, -1, TAction::ccNever, QByteArray("426 Transfer aborted.\r\n")),
         opGet,
         {QStringLiteral("EFtpReplyError"), QStringLiteral("426 Transfer aborted.")}},
        {"RETR 550",
         "RETR",
         TAction::Answer("550 remote.bin: No such file.\r\n"),
         opGet,
         {QStringLiteral("EFtpReplyError"), QStringLiteral("550 remote.bin: No such file.")}},
        {"data stalls",
         "RETR",
         DataAction(-1, 1000, TAction::ccNever),
         opGet,
         {QStringLiteral("EFtpTimeout"), {}}},
        {"EPSV refused, drop at PASV",
         "EPSV",
         TAction::Answer("500 EPSV not understood.\r\n"),
         opGet,
         {},
         "PASV"},
        {"STOR reset midway", "STOR", DataAction(1000, -1, TAction::ccNever), opPut, {}},
        {"STOR 553",
         "STOR",
         TAction::Answer("553 Not allowed.\r\n"),
         opPut,
         {QStringLiteral("EFtpReplyError"), QStringLiteral("553 Not allowed.")}},
        {"STOR drop before 226", "STOR", DataAction(-1, -1, TAction::ccAfterData), opPut, {closed, {}}},
        {"LIST reset midway", "LIST", DataAction(1000, -1, TAction::ccNever), opList, {}},
        {"LIST drop before 226", "LIST", DataAction(-1, -1, TAction::ccAfterData), opList, {closed, {}}},
        {"LIST stalls",
         "LIST",
         DataAction(-1, 100, TAction::ccNever),
         opList,
         {QStringLiteral("EFtpTimeout"), {}}},
    };
    const QString upload = LocalPath(QStringLiteral("upload.bin"));
    {
        QFile file(upload);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4 * 1024 * 1024, 'u'));
    }
    FDescriptors = OpenDescriptors();
    for (const TTransferCase& c : cases) {
        SCOPED_TRACE(c.Id);
        FScripted.ClearRules();
        FScripted.On(QString::fromLatin1(c.Command), c.Action);
        if (c.AlsoDropsAt)
            FScripted.On(QString::fromLatin1(c.AlsoDropsAt), TAction::Drop());
        ConnectScripted();
        FClient.SetTransferType(ftBinary);
        const auto op = [&] {
            switch (c.Operation) {
            case opGet:
                FClient.Get(QStringLiteral("remote.bin"), LocalPath(QStringLiteral("local.bin")));
                break;
            case opPut:
                FClient.Put(upload, QStringLiteral("remote.bin"));
                break;
            case opList:
                FClient.List();
                break;
            }
        };
        ExpectFailure(op, c.Expected, ReadTimeoutSeconds * 1000 + SlackMs);
        ExpectRecovers();
    }
}

// Silence and malformed replies ------------------------------------------------------------

TEST_F(FtpClientFault, SilenceEndsInATimeout) {
    struct TCase {
        const char* Id;
        const char* Command;                   // nullptr: no greeting
        enum { stConnect, stPwd, stGet } Step; // where the silence is met
    };
    const TCase cases[] = {
        {"no greeting", nullptr, TCase::stConnect},
        {"USER", "USER", TCase::stConnect},
        {"PASS", "PASS", TCase::stConnect},
        {"FEAT", "FEAT", TCase::stConnect},
        {"PWD", "PWD", TCase::stPwd},
        {"EPSV", "EPSV", TCase::stGet},
        {"RETR", "RETR", TCase::stGet},
    };
    FClient.SetReadTimeout(1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Id);
        FScripted.ClearRules();
        if (c.Command)
            FScripted.On(QString::fromLatin1(c.Command), TAction::Silent());
        else
            FScripted.SetGreeting(TAction::Silent());
        UseScriptedServer();
        const auto op = [&] {
            FClient.Connect();
            if (c.Step == TCase::stPwd)
                FClient.RetrieveCurrentDir();
            else if (c.Step == TCase::stGet)
                FClient.Get(QStringLiteral("remote.bin"), LocalPath(QStringLiteral("local.bin")));
        };
        ExpectFailure(op, {QStringLiteral("EFtpTimeout"), {}}, 1000 + SlackMs);
        ExpectRecovers();
        FClient.SetReadTimeout(1);
    }
}

TEST_F(FtpClientFault, MalformedRepliesAreProtocolErrors) {
    struct TCase {
        const char* Id;
        TAction Action;
        QString Kind; // empty: any EFtpError
    };
    const QString protocol = QStringLiteral("EFtpProtocolError");
    const QByteArray giant(5 * 1024 * 1024, 'a');
    const TCase cases[] = {
        {"4-digit code", TAction::Answer("2570 \"/\"\r\n"), protocol},
        {"2-digit code", TAction::Answer("25 \"/\"\r\n"), protocol},
        {"letters for a code", TAction::Answer("abc \"/\"\r\n"), protocol},
        {"binary garbage", TAction::Answer(QByteArray("\x00\xff\xfe\x01garbage\r\n", 13)), protocol},
        {"giant line", TAction::Answer("257 \"" + giant + "\"\r\n"), protocol},
        {"giant unterminated line", TAction::Answer("257 \"" + giant), protocol},
        {"multi-line reply flooding", TAction::Endless("257-more and more\r\n", 0), protocol},
        {"multi-line reply trickling", TAction::Endless("257-slowly more\r\n", 50), {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Id);
        FScripted.ClearRules();
        FScripted.On(QStringLiteral("PWD"), c.Action);
        ConnectScripted();
        ExpectFailure([this] { FClient.RetrieveCurrentDir(); }, {c.Kind, {}},
                      ReadTimeoutSeconds * 1000 + SlackMs);
        ExpectRecovers();
    }
}

// Hostile data-connection addresses ---------------------------------------------------------

TEST_F(FtpClientFault, PassiveModeIgnoresTheAddressInThePasvReply) {
    FScripted.On(QStringLiteral("EPSV"), TAction::Answer("500 EPSV not understood.\r\n"));
    TAction pasv;
    pasv.PasvAddress = QStringLiteral("10.1.2.3");
    FScripted.On(QStringLiteral("PASV"), pasv);
    FScripted.On(QStringLiteral("RETR"), TAction::Transfer("payload from the real server"));
    ConnectScripted();
    FClient.SetTransferType(ftBinary);
    const QString local = LocalPath(QStringLiteral("local.bin"));
    ASSERT_NO_THROW(FClient.Get(QStringLiteral("remote.bin"), local));
    EXPECT_EQ(ReadFile(local), QByteArray("payload from the real server"));
    EXPECT_TRUE(FScripted.Commands().contains(QStringLiteral("PASV")));
    EXPECT_EQ(FScripted.Events(), QStringList{QStringLiteral("data-accept 127.0.0.1")});
    ExpectRecovers();
}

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

// Hostile listings ------------------------------------------------------------------------

TEST_F(FtpClientFault, HostileListingGivesOnlyTheEntriesThatParse) {
    const QByteArray unix = "total 5\r\n"
                            "drwxr-xr-x 2 o g 4096 Jan 1 2020 .\r\n"
                            "drwxr-xr-x 2 o g 4096 Jan 1 2020 ..\r\n" +
                            QByteArray(1024 * 1024, 'x') + "\r\n" + QByteArray("\0\0\0\xff garbage\r\n", 14) +
                            "-rw-r--r-- 1 o g 99999999999999999999999 Jan 1 2020 huge\r\n"
                            "-rw-r--r-- 1 o g 3 Jan 1 2020 ok.txt\r\n"
                            "-rw-r--r-- 1 o g 3 Jan 1 2020"; // cut off
    FScripted.On(QStringLiteral("LIST"), TAction::Transfer(unix));
    ConnectScripted();
    TFtpListItems items;
    ASSERT_NO_THROW(items = FClient.List());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].FileName, QStringLiteral("ok.txt"));
    EXPECT_EQ(items[0].Size, 3);

    FScripted.SetFeatures({QStringLiteral("EPSV"), QStringLiteral("MLST type*;size*;modify*;")});
    const QByteArray mlsd = "type=cdir; /\r\n"
                            "type=pdir; /\r\n"
                            "type=dir; ..\r\n"
                            "size=1; untyped\r\n"
                            "type=file;size=2;modify=99999999999999; bad date\r\n"
                            "type=file;size=-4; negative\r\n";
    FScripted.On(QStringLiteral("MLSD"), TAction::Transfer(mlsd));
    ConnectScripted();
    ASSERT_NO_THROW(items = FClient.List());
    EXPECT_TRUE(FScripted.Commands().contains(QStringLiteral("MLSD")));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].FileName, QStringLiteral("bad date"));
    EXPECT_FALSE(items[0].ModifiedDate.isValid());
    EXPECT_EQ(items[1].FileName, QStringLiteral("negative"));
    EXPECT_FALSE(items[1].SizeAvail);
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
