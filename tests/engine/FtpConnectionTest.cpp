#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/FtpConnection.h"
#include "ftp/FtpChecksum.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"

namespace {
class FtpConnectionTest : public ::testing::Test {
protected:
    FtpConnectionTest() : Session(Server.Host(), Server.Port(), Server.Username(), Server.Password()) {}
    void SetUp() override {
        ASSERT_TRUE(Local.isValid());
        Session.Connect();
        Session.Log.Clear();
        Server.ClearCommands();
    }
    QString Remote(const QString& relative) const { return Server.Root() + QStringLiteral("/") + relative; }

    TFtpTestServer Server;
    TEngineSession Session;
    QTemporaryDir Local;
};
} // namespace

TEST_F(FtpConnectionTest, ConnectLogsGreetingAndLoginReplyThenEntersTheInitialDirectory) {
    QDir(Server.Root()).mkdir(QStringLiteral("start"));
    TEngineSession other(Server.Host(), Server.Port(), Server.Username(), Server.Password());
    ASSERT_TRUE(other.Connection->Connect(QStringLiteral("/start")));
    const QStringList lines = other.Log.Messages();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("220 Test FTP server ready."));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("230 "))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("Setting working directory to /start"));
    EXPECT_EQ(other.Ftp.RetrieveCurrentDir(), QStringLiteral("/start"));
    EXPECT_TRUE(other.Connection->IsConnected());
    other.Connection->Disconnect();
    EXPECT_FALSE(other.Connection->IsConnected());
    EXPECT_TRUE(Server.Commands().contains(QStringLiteral("QUIT")));
}

TEST_F(FtpConnectionTest, WrongPasswordLogsTheErrorOnlyAndNeverThePassword) {
    TEngineSession other(Server.Host(), Server.Port(), Server.Username(), QStringLiteral("wrong-pw-1234"));
    EXPECT_FALSE(other.Connection->Connect(QString()));
    EXPECT_EQ(other.Log.MessagesAt(logInfo), QStringList());
    ASSERT_EQ(other.Log.MessagesAt(logError).size(), 1);
    EXPECT_FALSE(other.Log.Mentions(QStringLiteral("wrong-pw-1234")));
    EXPECT_FALSE(other.Connection->IsConnected());
}

TEST(FtpConnectionUnset, WithoutClientEverythingAnswersFalseOrEmpty) {
    TLogCapture log;
    TFtpConnection connection;
    connection.SetLogger(log.Logger);
    EXPECT_FALSE(connection.Connect(QStringLiteral("/x")));
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_FALSE(connection.SupportsVerification());
    EXPECT_EQ(connection.CurrentDir(), QString());
    connection.Disconnect();
    EXPECT_TRUE(log.Messages().isEmpty());
    {
        TFtpClient client;
        connection.SetFtp(&client);
        EXPECT_EQ(connection.GetFtp(), &client);
    }
    EXPECT_EQ(connection.GetFtp(), nullptr); // a destroyed client unsets itself
}

TEST_F(FtpConnectionTest, ChangeDirLogsAndSendsCwdAlsoForParent) {
    QDir(Server.Root()).mkpath(QStringLiteral("pub/sub"));
    EXPECT_TRUE(Session.Connection->ChangeDir(QStringLiteral("/pub/sub")));
    EXPECT_TRUE(Session.Connection->ChangeDir(QStringLiteral("..")));
    EXPECT_EQ(Session.Connection->CurrentDir(), QStringLiteral("/pub"));
    EXPECT_FALSE(Session.Connection->ChangeDir(QStringLiteral("missing")));
    const QStringList lines = Session.Log.Messages();
    ASSERT_EQ(lines.size(), 4) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Setting working directory to /pub/sub"));
    EXPECT_EQ(lines[1], QStringLiteral("Returning to parent directory"));
    EXPECT_EQ(lines[2], QStringLiteral("Setting working directory to missing"));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("No such file"))) << lines[3].toStdString();
    EXPECT_EQ(WireCommands(Server.Commands()), (QStringList{"CWD /pub/sub", "CWD ..", "PWD", "CWD missing"}));
}

TEST_F(FtpConnectionTest, MakeDirRemoveDirDeleteAndRenameWithNonAsciiNames) {
    const QString name = QStringLiteral("Grüße-日本");
    for (const bool utf8 : {false, true}) {
        Session.Connection->SetUseUTF8(utf8);
        const QString dir = name + (utf8 ? QStringLiteral("-u") : QStringLiteral("-d"));
        EXPECT_TRUE(Session.Connection->MakeDir(dir));
        EXPECT_TRUE(QFileInfo(Remote(dir)).isDir());
        EXPECT_FALSE(Session.Connection->MakeDir(dir)); // exists now
    }
    WriteFile(Remote(QStringLiteral("old.txt")), "x");
    Session.Connection->SetUseUTF8(false);
    EXPECT_TRUE(Session.Connection->Rename(QStringLiteral("old.txt"), name + QStringLiteral(".txt")));
    EXPECT_TRUE(QFileInfo::exists(Remote(name + QStringLiteral(".txt"))));
    EXPECT_TRUE(Session.Connection->DeleteFile(name + QStringLiteral(".txt")));
    EXPECT_FALSE(QFileInfo::exists(Remote(name + QStringLiteral(".txt"))));
    EXPECT_TRUE(Session.Connection->RemoveDir(name + QStringLiteral("-u")));
    EXPECT_FALSE(Session.Connection->RemoveDir(name + QStringLiteral("-u")));
    EXPECT_FALSE(Session.Connection->DeleteFile(QStringLiteral("nothing.txt")));

    const QStringList wire = WireCommands(Server.Commands());
    EXPECT_EQ(wire, (QStringList{"MKD " + name + "-d", "MKD " + name + "-d", "MKD " + name + "-u",
                                 "MKD " + name + "-u", "RNFR old.txt", "RNTO " + name + ".txt",
                                 "DELE " + name + ".txt", "RMD " + name + "-u", "RMD " + name + "-u",
                                 "DELE nothing.txt"}));
}

TEST_F(FtpConnectionTest, FailedRenameFromSendsNoRenameTo) {
    EXPECT_FALSE(Session.Connection->Rename(QStringLiteral("absent"), QStringLiteral("new")));
    EXPECT_EQ(WireCommands(Server.Commands()), QStringList{"RNFR absent"});
    EXPECT_EQ(Session.Log.Messages().size(), 1); // the server's reply
}

TEST_F(FtpConnectionTest, GetFileDownloadsVerifiesAndLeavesNoTemporaryFile) {
    WriteFile(Remote(QStringLiteral("data.bin")), QByteArray(100000, 'z'));
    const QString target = Local.filePath(QStringLiteral("data.bin"));
    ASSERT_TRUE(Session.Connection->GetFile(QStringLiteral("/data.bin"), target));
    EXPECT_EQ(ReadFile(target), QByteArray(100000, 'z'));
    EXPECT_EQ(FolderEntries(Local.path()), QStringList{"data.bin"});
    EXPECT_EQ(Session.Log.Messages(),
              (QStringList{"Get /data.bin", "-> " + target, "Verifying transfer integrity ...",
                           "Transfer integrity verification successful!"}));
    EXPECT_TRUE(WireCommands(Server.Commands()).contains(QStringLiteral("XSHA512 \"/data.bin\"")))
        << Server.Commands().join(u'|').toStdString();
}

TEST_F(FtpConnectionTest, GetFileSkipsAnExistingLocalFileWithoutACommand) {
    const QString target = Local.filePath(QStringLiteral("here.txt"));
    WriteFile(target, "mine");
    ASSERT_TRUE(Session.Connection->GetFile(QStringLiteral("/here.txt"), target));
    EXPECT_EQ(ReadFile(target), QByteArray("mine"));
    EXPECT_EQ(Session.Log.Messages(),
              (QStringList{"Get /here.txt", "-> " + target, "Skipping \"/here.txt\" (file already exists)"}));
    EXPECT_TRUE(Server.Commands().isEmpty());
}

TEST_F(FtpConnectionTest, FailedGetLeavesNothingBehind) {
    const QString target = Local.filePath(QStringLiteral("absent.txt"));
    EXPECT_FALSE(Session.Connection->GetFile(QStringLiteral("/absent.txt"), target));
    EXPECT_TRUE(FolderEntries(Local.path()).isEmpty());
    EXPECT_EQ(Session.Log.Messages().size(), 3); // Get, ->, the server's reply
}

TEST_F(FtpConnectionTest, PutFileUploadsAndVerifies) {
    const QString source = Local.filePath(QStringLiteral("up.txt"));
    WriteFile(source, "upload me");
    ASSERT_TRUE(Session.Connection->PutFile(source, QStringLiteral("up.txt")));
    EXPECT_EQ(ReadFile(Remote(QStringLiteral("up.txt"))), QByteArray("upload me"));
    EXPECT_EQ(Session.Log.Messages(), (QStringList{"Verifying transfer integrity ...",
                                                   "Transfer integrity verification successful!"}));
    EXPECT_FALSE(Session.Connection->PutFile(Local.filePath(QStringLiteral("none")), QStringLiteral("none")));
    EXPECT_FALSE(QFileInfo::exists(Remote(QStringLiteral("none"))));
}

TEST(FtpConnectionNoChecksums, TransfersWithoutVerificationLines) {
    TFtpTestServerOptions options;
    options.Checksums = {};
    TFtpTestServer server(options);
    TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
    session.Connect();
    session.Log.Clear();
    QTemporaryDir local;
    WriteFile(server.Root() + QStringLiteral("/f.txt"), "abc");
    EXPECT_FALSE(session.Connection->SupportsVerification());
    ASSERT_TRUE(
        session.Connection->GetFile(QStringLiteral("f.txt"), local.filePath(QStringLiteral("f.txt"))));
    ASSERT_TRUE(
        session.Connection->PutFile(local.filePath(QStringLiteral("f.txt")), QStringLiteral("g.txt")));
    EXPECT_FALSE(session.Log.Mentions(QStringLiteral("Verifying")));
}

TEST_F(FtpConnectionTest, AbortWhenIdleLogsBothLines) {
    Session.Connection->Abort();
    EXPECT_EQ(Session.Log.Messages(), (QStringList{"Trying to abort current transfer...", "Ready."}));
}

// Names that would end or split a command line are never sent.
TEST_F(FtpConnectionTest, NamesWithLineBreaksOrNulAreRefusedWithAClearLine) {
    WriteFile(Remote(QStringLiteral("victim")), "keep");
    const QString source = Local.filePath(QStringLiteral("s.txt"));
    WriteFile(source, "s");
    const QStringList hostile{QStringLiteral("a\r\nDELE victim"), QStringLiteral("a\nDELE victim"),
                              QStringLiteral("a\rDELE victim"),
                              QStringLiteral("a") + QChar(0) + QStringLiteral("b")};
    for (const QString& name : hostile) {
        auto& c = *Session.Connection;
        EXPECT_FALSE(c.ChangeDir(name));
        EXPECT_FALSE(c.MakeDir(name));
        EXPECT_FALSE(c.RemoveDir(name));
        EXPECT_FALSE(c.DeleteFile(name));
        EXPECT_FALSE(c.Rename(QStringLiteral("victim"), name));
        EXPECT_FALSE(c.Rename(name, QStringLiteral("x")));
        EXPECT_FALSE(c.PutFile(source, name));
        EXPECT_FALSE(c.GetFile(name, Local.filePath(QStringLiteral("g"))));
    }
    EXPECT_EQ(ReadFile(Remote(QStringLiteral("victim"))), QByteArray("keep"));
    EXPECT_TRUE(WireCommands(Server.Commands()).isEmpty()) << Server.Commands().join(u'|').toStdString();
    EXPECT_TRUE(Session.Log.Contains(
        QStringLiteral("Not sent: \"a\\r\\nDELE victim\" contains a line break or NUL character")));
    for (const QString& line : Session.Log.Messages())
        EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n') || line.contains(QChar(0)));
}

// The transport drops in the middle of a download: no file under the final name, no leftover.
TEST(FtpConnectionFaults, BrokenDownloadLeavesNoPartialFile) {
    TScriptedFtpServer server;
    TScriptedAction drop = TScriptedAction::Transfer(QByteArray(200000, 'p'));
    drop.DataDropAfter = 50000;
    server.On(QStringLiteral("RETR"), drop);
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
    session.Connect();
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("big.bin"));
    EXPECT_FALSE(session.Connection->GetFile(QStringLiteral("big.bin"), target));
    EXPECT_TRUE(FolderEntries(local.path()).isEmpty())
        << FolderEntries(local.path()).join(u'|').toStdString();
    // A second batch must fetch it again rather than skip a half file.
    server.ClearRules();
    server.On(QStringLiteral("RETR"), TScriptedAction::Transfer(QByteArray(200000, 'p')));
    EXPECT_TRUE(session.Connection->GetFile(QStringLiteral("big.bin"), target));
    EXPECT_EQ(ReadFile(target), QByteArray(200000, 'p'));
}

TEST(FtpConnectionFaults, AbortedDownloadLeavesNoPartialFile) {
    TScriptedFtpServer server;
    TScriptedAction stall = TScriptedAction::Transfer(QByteArray(200000, 'q'));
    stall.DataStallAfter = 60000;
    server.On(QStringLiteral("RETR"), stall);
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
    session.Connect();
    bool aborted = false;
    session.Ftp.OnWork = [&](TWorkMode, qint64 count) {
        if (count > 0 && !aborted) {
            aborted = true;
            session.Connection->Abort();
        }
    };
    QTemporaryDir local;
    EXPECT_FALSE(
        session.Connection->GetFile(QStringLiteral("big.bin"), local.filePath(QStringLiteral("big.bin"))));
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(FolderEntries(local.path()).isEmpty())
        << FolderEntries(local.path()).join(u'|').toStdString();
}

namespace {
// A scripted server that offers XCRC, and a session on it with a short read timeout.
struct TCheckedServer {
    TCheckedServer() : Session(Server.Host(), Server.Port(), QStringLiteral("u"), QStringLiteral("pw")) {
        Server.SetFeatures({QStringLiteral("EPSV"), QStringLiteral("XCRC")});
        Session.Connect();
        Session.Ftp.SetReadTimeout(1);
        Session.Log.Clear();
    }
    static QString CrcOf(const QByteArray& content) {
        QTemporaryDir folder;
        WriteFile(folder.filePath(QStringLiteral("c")), content);
        return TFtpChecksum::HashLocalFile(QStringLiteral("XCRC"), folder.filePath(QStringLiteral("c")));
    }
    // The server's answer to XCRC for content.
    static QByteArray CrcAnswer(const QByteArray& content) {
        return "250 " + CrcOf(content).toLatin1() + "\r\n";
    }

    TScriptedFtpServer Server;
    TEngineSession Session;
};
} // namespace

// A checksum that disagrees is a failed transfer: the copy never gets the final name, the
// log names both digests, and the next attempt fetches the file again.
TEST(FtpConnectionFaults, ADigestMismatchIsAFailedTransfer) {
    TCheckedServer checked;
    checked.Server.On(QStringLiteral("RETR"), TScriptedAction::Transfer("content"));
    checked.Server.On(QStringLiteral("XCRC"), TScriptedAction::Answer("250 0badc0de\r\n"), 1);
    checked.Server.On(QStringLiteral("XCRC"), TScriptedAction::Answer(TCheckedServer::CrcAnswer("content")),
                      2);
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("f"));
    EXPECT_FALSE(checked.Session.Connection->GetFile(QStringLiteral("f"), target));
    EXPECT_TRUE(FolderEntries(local.path()).isEmpty());
    EXPECT_EQ(checked.Session.Log.MessagesAt(logWarn),
              (QStringList{"Transfer integrity verification FAILED!",
                           "XCRC of the local copy: " + TCheckedServer::CrcOf("content") +
                               "; of the server's file: 0badc0de"}));
    EXPECT_TRUE(checked.Session.Log.Contains(QStringLiteral("The damaged copy of \"f\" was not kept")));

    EXPECT_TRUE(checked.Session.Connection->GetFile(QStringLiteral("f"), target));
    EXPECT_EQ(ReadFile(target), QByteArray("content"));

    // An upload whose digest disagrees fails too; the server keeps what it received.
    checked.Server.On(QStringLiteral("XCRC"), TScriptedAction::Answer("250 0badc0de\r\n"), 3);
    EXPECT_FALSE(checked.Session.Connection->PutFile(target, QStringLiteral("f")));
}

// A server that refuses to check a file (or answers without a digest) cannot verify: that is
// no failure, and the log says that the file was not checked.
TEST(FtpConnectionFaults, ARefusedCheckIsNoFailure) {
    TCheckedServer checked;
    checked.Server.On(QStringLiteral("RETR"), TScriptedAction::Transfer("content"));
    checked.Server.On(QStringLiteral("XCRC"), TScriptedAction::Answer("550 Cannot\x1b[2J hash.\r\n"), 1);
    checked.Server.On(QStringLiteral("XCRC"), TScriptedAction::Answer("250 Done.\r\n"), 2);
    QTemporaryDir local;
    for (const QString& name : {QStringLiteral("refused"), QStringLiteral("no-digest")}) {
        checked.Session.Log.Clear();
        EXPECT_TRUE(checked.Session.Connection->GetFile(name, local.filePath(name))) << name.toStdString();
        EXPECT_EQ(ReadFile(local.filePath(name)), QByteArray("content"));
        EXPECT_TRUE(checked.Session.Log.MessagesAt(logWarn).isEmpty());
    }
    checked.Session.Log.Clear();
    checked.Server.On(QStringLiteral("XCRC"), TScriptedAction::Answer("550 Cannot\x1b[2J hash.\r\n"), 3);
    EXPECT_TRUE(checked.Session.Connection->GetFile(QStringLiteral("again"),
                                                    local.filePath(QStringLiteral("again"))));
    EXPECT_TRUE(checked.Session.Log.Contains(
        QStringLiteral("The server did not check the file: 550 Cannot\\x1b[2J hash.")))
        << checked.Session.Log.Messages().join(u'|').toStdString();
}

// A data connection that is reset is no end of the data, whatever the server replies then:
// the part that arrived never takes the final name. With a wait hook that runs the event
// loop, Qt never gets to read the connection and take the reset for an end.
TEST(FtpConnectionFaults, AResetDataConnectionFailsEvenWhenTheServerSays226) {
    for (const bool eventLoop : {false, true}) {
        TScriptedFtpServer server;
        TScriptedAction reset = TScriptedAction::Transfer(QByteArray(200000, 'r'));
        reset.DataDropAfter = 70000;
        reset.Final = "226 Transfer complete.\r\n";
        server.On(QStringLiteral("RETR"), reset);
        TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
        if (eventLoop)
            session.Ftp.OnWait = [] { QCoreApplication::processEvents(); };
        session.Connect();
        QTemporaryDir local;
        EXPECT_FALSE(session.Connection->GetFile(QStringLiteral("big.bin"),
                                                 local.filePath(QStringLiteral("big.bin"))));
        EXPECT_TRUE(FolderEntries(local.path()).isEmpty())
            << FolderEntries(local.path()).join(u'|').toStdString();
        EXPECT_TRUE(session.Log.Mentions(QStringLiteral("was reset before the end of the data")))
            << session.Log.Messages().join(u'|').toStdString();
    }
}

// An agreed replacement waits for a complete, verified copy: whatever ends the download
// early leaves the old file as it was, and nothing else beside it.
TEST(FtpConnectionReplace, TheOldFileStaysUntilACompleteVerifiedCopyReplacesIt) {
    struct TCase {
        const char* Id;
        std::function<void(TScriptedFtpServer&)> Script;
        bool Stop = false; // the user stops as soon as data flows
        bool Done = false;
        QMap<QString, QByteArray> After;
    };
    const QByteArray fresh(100000, 'n');
    const auto retr = [fresh](qint64 dropAfter, qint64 stallAfter, TScriptedAction::TCloseControl close) {
        TScriptedAction action = TScriptedAction::Transfer(fresh);
        action.DataDropAfter = dropAfter;
        action.DataStallAfter = stallAfter;
        action.CloseControl = close;
        return action;
    };
    const QByteArray crc = TCheckedServer::CrcAnswer(fresh);
    const TCase cases[] = {
        {"Verified",
         [&](TScriptedFtpServer& s) {
             s.On(QStringLiteral("RETR"), retr(-1, -1, TScriptedAction::ccNever));
             s.On(QStringLiteral("XCRC"), TScriptedAction::Answer(crc));
         },
         false,
         true,
         {{"a.bin", fresh}}},
        {"Refused550",
         [](TScriptedFtpServer& s) { s.On(QStringLiteral("RETR"), TScriptedAction::Answer("550 No.\r\n")); },
         false,
         false,
         {{"a.bin", "old"}}},
        {"DataReset",
         [&](TScriptedFtpServer& s) {
             s.On(QStringLiteral("RETR"), retr(30000, -1, TScriptedAction::ccNever));
         },
         false,
         false,
         {{"a.bin", "old"}}},
        {"ConnectionDropped",
         [&](TScriptedFtpServer& s) {
             s.On(QStringLiteral("RETR"), retr(-1, -1, TScriptedAction::ccAfterData));
         },
         false,
         false,
         {{"a.bin", "old"}}},
        {"Stopped",
         [&](TScriptedFtpServer& s) {
             s.On(QStringLiteral("RETR"), retr(-1, 30000, TScriptedAction::ccNever));
         },
         true,
         false,
         {{"a.bin", "old"}}},
        {"DigestDiffers",
         [&](TScriptedFtpServer& s) {
             s.On(QStringLiteral("RETR"), retr(-1, -1, TScriptedAction::ccNever));
             s.On(QStringLiteral("XCRC"), TScriptedAction::Answer("250 0badc0de\r\n"));
         },
         false,
         false,
         {{"a.bin", "old"}}},
        // Arrived whole but not checked: kept, beside the old file, which it does not replace.
        {"CheckNotMade",
         [&](TScriptedFtpServer& s) {
             s.On(QStringLiteral("RETR"), retr(-1, -1, TScriptedAction::ccNever));
             s.On(QStringLiteral("XCRC"), TScriptedAction::Silent());
         },
         false,
         false,
         {{"a.bin", "old"}, {"a (1).bin", fresh}}},
    };
    for (const TCase& c : cases) {
        TCheckedServer checked;
        c.Script(checked.Server);
        TEngineSession& session = checked.Session;
        if (c.Stop)
            session.Ftp.OnWork = [&session](TWorkMode, qint64 count) {
                if (count > 0)
                    session.Connection->Abort();
            };
        QTemporaryDir local;
        const QString target = local.filePath(QStringLiteral("a.bin"));
        WriteFile(target, "old");
        EXPECT_EQ(session.Connection->GetFile(QStringLiteral("a.bin"), target, elReplace), c.Done) << c.Id;
        EXPECT_EQ(Snapshot(local.path()), c.After)
            << c.Id << ": " << session.Log.Messages().join(u'|').toStdString();
    }
}

// A file that appears at the local name while a download runs is never replaced by it: the
// download is kept under a free name beside it, and the log names both.
TEST_F(FtpConnectionTest, AFileThatAppearsDuringTheDownloadIsNotReplaced) {
    WriteFile(Remote(QStringLiteral("a.txt")), QByteArray(300000, 'a'));
    const QString target = Local.filePath(QStringLiteral("a.txt"));
    bool planted = false;
    Session.Ftp.OnWork = [&](TWorkMode, qint64) {
        if (!planted)
            WriteFile(target, "mine");
        planted = true;
    };
    ASSERT_TRUE(Session.Connection->GetFile(QStringLiteral("/a.txt"), target, elKeepBoth));
    EXPECT_EQ(ReadFile(target), QByteArray("mine"));
    const QString beside = Local.filePath(QStringLiteral("a (1).txt"));
    EXPECT_EQ(ReadFile(beside), QByteArray(300000, 'a'));
    EXPECT_TRUE(Session.Log.Contains("\"" + target +
                                     "\" appeared during the download and was left as it is; the "
                                     "download was kept as \"" +
                                     beside + "\""))
        << Session.Log.Messages().join(u'|').toStdString();
    EXPECT_EQ(FolderEntries(Local.path()), (QStringList{"a (1).txt", "a.txt"}));
}

// A stop that comes once the data is in, before the check, is not lost: the check is not
// made and nothing more is asked of the server. A stopped check is no check: the copy stays
// a partial copy with its record, never under the final name.
TEST(FtpConnectionFaults, AStopBetweenTheDataAndTheCheckSkipsTheCheck) {
    TCheckedServer checked;
    checked.Server.On(QStringLiteral("RETR"), TScriptedAction::Transfer("content"));
    bool stopped = false;
    checked.Session.Ftp.OnWorkEnd = [&stopped](TWorkMode) { stopped = true; };
    checked.Session.Connection->SetStopCheck([&stopped] { return stopped; });
    QTemporaryDir local;
    checked.Server.ClearCommands();
    EXPECT_FALSE(
        checked.Session.Connection->GetFile(QStringLiteral("f"), local.filePath(QStringLiteral("f"))));
    EXPECT_EQ(FolderEntries(local.path()), (QStringList{"f.skerry-part", "f.skerry-part.info"}));
    EXPECT_EQ(ReadFile(local.filePath(QStringLiteral("f.skerry-part"))), QByteArray("content"));
    EXPECT_FALSE(checked.Server.Commands().join(u'|').contains(QStringLiteral("XCRC")));
    EXPECT_EQ(checked.Session.Log.MessagesAt(logWarn),
              QStringList{"Transfer integrity could not be verified: stopped before the check"});
}

TEST(FtpConnectionFaults, EmptyReplyTextLogsNothingAndEchoedPasswordIsMasked) {
    TScriptedFtpServer server;
    server.On(QStringLiteral("DELE"), TScriptedAction::Answer("550 \r\n"));
    server.On(QStringLiteral("RMD"),
              TScriptedAction::Answer("550 Cannot remove: PASS hunter2-secret given\r\n"));
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"),
                           QStringLiteral("hunter2-secret"));
    session.Connect();
    session.Log.Clear();
    EXPECT_FALSE(session.Connection->DeleteFile(QStringLiteral("x")));
    EXPECT_TRUE(session.Log.Messages().isEmpty());
    EXPECT_FALSE(session.Connection->RemoveDir(QStringLiteral("d")));
    EXPECT_EQ(session.Log.Messages(), QStringList{"Cannot remove: PASS **** given"});
}

// The mask covers what may echo the password: the greeting came before it was sent, so a
// word of it that equals the password stays; the reply to PASS is masked.
TEST(FtpConnectionFaults, TheGreetingIsShownAsTheServerWroteIt) {
    TScriptedFtpServer server;
    server.SetGreeting(TScriptedAction::Answer("220 Skerry demo FTP server ready.\r\n"));
    server.On(QStringLiteral("PASS"), TScriptedAction::Answer("230 Welcome, demo.\r\n"));
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("demo"), QStringLiteral("demo"));
    session.Connect();
    EXPECT_EQ(session.Log.Messages().mid(0, 2),
              QStringList({"220 Skerry demo FTP server ready.", "230 Welcome, ****."}));
}

TEST(FtpConnectionFaults, AServerThatClosesAtOnceFailsConnectSilently) {
    TScriptedFtpServer server;
    server.SetGreeting(TScriptedAction::Drop());
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
    EXPECT_FALSE(session.Connection->Connect(QString()));
    EXPECT_TRUE(session.Log.Messages().isEmpty()) << session.Log.Messages().join(u'|').toStdString();
}

// Without a reply to quote (a timeout), the error's own text says what failed, not the
// previous command's reply.
TEST(FtpConnectionFaults, AFailureWithoutAReplyLogsTheErrorInstead) {
    TScriptedFtpServer server;
    server.On(QStringLiteral("DELE"), TScriptedAction::Silent());
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
    session.Ftp.SetReadTimeout(1);
    session.Connect();
    session.Log.Clear();
    EXPECT_FALSE(session.Connection->DeleteFile(QStringLiteral("x")));
    const QStringList lines = session.Log.Messages();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("DELE"))) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(QStringLiteral("Logged in"))) << lines[0].toStdString();
}

// A local folder where the downloaded file belongs is noticed before anything is fetched.
TEST_F(FtpConnectionTest, ALocalFolderInTheWayIsNoticedBeforeRetr) {
    WriteFile(Remote(QStringLiteral("a.txt")), "a");
    const QString target = Local.filePath(QStringLiteral("a.txt"));
    ASSERT_TRUE(QDir().mkdir(target));
    EXPECT_FALSE(Session.Connection->GetFile(QStringLiteral("/a.txt"), target));
    EXPECT_EQ(Session.Log.Messages(),
              (QStringList{"Get /a.txt", "-> " + target,
                           "Not fetched: a local folder \"" + target + "\" is in the way of \"/a.txt\""}));
    EXPECT_TRUE(WireCommands(Server.Commands()).isEmpty()) << Server.Commands().join(u'|').toStdString();
    EXPECT_EQ(FolderEntries(Local.path()), QStringList{"a.txt"});
}

// An aborted get or put ends at once with a line naming what was stopped; the server's
// answers to ABOR are read before the next command, which gets its own reply.
TEST_F(FtpConnectionTest, AnAbortedTransferSaysWhatWasStoppedAndTheSessionStaysInStep) {
    WriteFile(Remote(QStringLiteral("big.bin")), QByteArray(32 * 1024 * 1024, 'b'));
    const QString source = Local.filePath(QStringLiteral("up.bin"));
    WriteFile(source, QByteArray(32 * 1024 * 1024, 'u'));
    Session.Ftp.OnWork = [this](TWorkMode, qint64 count) {
        if (count > 0)
            Session.Connection->Abort();
    };
    EXPECT_FALSE(
        Session.Connection->GetFile(QStringLiteral("/big.bin"), Local.filePath(QStringLiteral("big.bin"))));
    EXPECT_TRUE(Session.Log.Messages().contains(QStringLiteral("RETR /big.bin was aborted")))
        << Session.Log.Messages().join(u'|').toStdString();
    EXPECT_EQ(Session.Connection->CurrentDir(), QStringLiteral("/"));
    Session.Log.Clear();
    EXPECT_FALSE(Session.Connection->PutFile(source, QStringLiteral("up.bin")));
    EXPECT_TRUE(Session.Log.Messages().contains(QStringLiteral("STOR up.bin was aborted")))
        << Session.Log.Messages().join(u'|').toStdString();
    EXPECT_EQ(Session.Connection->CurrentDir(), QStringLiteral("/"));
}

// A FIFO handed to PutFile fails at once with a line; the open never waits for a writer.
TEST_F(FtpConnectionTest, PutFileOfAFifoFailsWithoutBlocking) {
    const QString fifo = Local.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(Session.Connection->PutFile(fifo, QStringLiteral("pipe")));
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_TRUE(Session.Log.Mentions(QStringLiteral("not a regular file")))
        << Session.Log.Messages().join(u'|').toStdString();
    EXPECT_FALSE(Server.Commands().join(u'|').contains(QStringLiteral("STOR")));
}

namespace {
// A scripted server that offers XCRC; the tests decide how it answers.
class FtpConnectionVerifyTest : public ::testing::Test {
protected:
    FtpConnectionVerifyTest()
        : Session(Server.Host(), Server.Port(), QStringLiteral("u"), QStringLiteral("pw")) {}
    void SetUp() override {
        ASSERT_TRUE(Local.isValid());
        Server.SetFeatures({QStringLiteral("EPSV"), QStringLiteral("XCRC")});
        Session.Connect();
        Session.Ftp.SetReadTimeout(1);
        Session.Log.Clear();
    }

    TScriptedFtpServer Server;
    TEngineSession Session;
    QTemporaryDir Local;
};
} // namespace

// A server hashes a large file for a while: the answer is awaited longer than a normal reply,
// in proportion to the file's size.
TEST_F(FtpConnectionVerifyTest, TheChecksumAnswerIsAwaitedLongerForLargerFiles) {
    const QString source = Local.filePath(QStringLiteral("large.bin"));
    WriteFile(source, QByteArray(1024 * 1024, 'l'));
    // The answer comes later than the read timeout allows for other replies, and well inside
    // the 3 s + 8 s the check allows for this file.
    Session.Ftp.SetReadTimeout(3);
    Session.Ftp.SetVerifyRate(128 * 1024);
    TScriptedAction slow = TScriptedAction::Answer(
        "250 " + TFtpChecksum::HashLocalFile(QStringLiteral("XCRC"), source).toLatin1() + "\r\n");
    slow.DelayMs = 5000;
    Server.On(QStringLiteral("XCRC"), slow);
    EXPECT_TRUE(Session.Connection->PutFile(source, QStringLiteral("large.bin")));
    EXPECT_TRUE(Session.Log.Contains(QStringLiteral("Transfer integrity verification successful!")))
        << Session.Log.Messages().join(u'|').toStdString();
}

// A file that arrived whole is kept under its name when its check times out or the
// connection drops before the answer; the log says it could not be verified.
TEST_F(FtpConnectionVerifyTest, AWholeDownloadIsKeptWhenItsCheckCannotBeMade) {
    Server.On(QStringLiteral("RETR"), TScriptedAction::Transfer("complete content"));
    Server.On(QStringLiteral("XCRC"), TScriptedAction::Silent(), 1);
    Server.On(QStringLiteral("XCRC"), TScriptedAction::Drop(), 2);
    for (const QString& name : {QStringLiteral("timed-out.txt"), QStringLiteral("dropped.txt")}) {
        if (!Session.Ftp.Connected())
            Session.Connect();
        Session.Ftp.SetReadTimeout(1);
        Session.Log.Clear();
        const QString target = Local.filePath(name);
        EXPECT_FALSE(Session.Connection->GetFile(name, target));
        EXPECT_EQ(ReadFile(target), QByteArray("complete content")) << name.toStdString();
        EXPECT_EQ(FolderEntries(Local.path()).filter(QStringLiteral(".part")), QStringList());
        ASSERT_EQ(Session.Log.MessagesAt(logWarn).size(), 1)
            << Session.Log.Messages().join(u'|').toStdString();
        EXPECT_TRUE(Session.Log.MessagesAt(logWarn).first().startsWith(
            QStringLiteral("Transfer integrity could not be verified: ")));
    }
}
