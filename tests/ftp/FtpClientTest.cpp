// TFtpClient against the real loopback server, in every data-connection mode: passive and
// active, IPv4 and IPv6.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <unistd.h>

#include "ftp/FtpChecksum.h"
#include "ftp/FtpClient.h"
#include "tests/ftp/support/FtpClientFixture.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestFiles.h"

namespace {

class FtpClientTest : public testing::TestWithParam<TFtpMode> {
protected:
    // Starts a server with the given options (IPv6 from the mode) and a connected client.
    void Start(TFtpTestServerOptions options = {}) {
        options.Ipv6 = GetParam().Ipv6;
        FServer = std::make_unique<TFtpTestServer>(options);
        FClient = MakeFtpClient(*FServer, GetParam().Passive);
        FClient->Connect();
    }
    QString ServerPath(const QString& name) const { return FServer->Root() + QLatin1Char('/') + name; }
    QString LocalPath(const QString& name) const { return FLocal.filePath(name); }
    // Commands the server received since the last ClearCommands, without the data-connection
    // set-up (EPSV, PASV, EPRT, PORT) that differs between the modes.
    QStringList CommandsWithoutSetUp() const { return WireCommands(FServer->Commands(), true); }

    QTemporaryDir FLocal;
    std::unique_ptr<TFtpTestServer> FServer;
    std::unique_ptr<TFtpClient> FClient;
};

// Session ----------------------------------------------------------------------------------

TEST_P(FtpClientTest, LogsInKeepsTheRepliesAndReconnectsAfterAWrongPassword) {
    Start();
    EXPECT_TRUE(FClient->Connected());
    EXPECT_EQ(FClient->GreetingReply().Code, 220);
    EXPECT_EQ(FClient->LoginReply().Code, 230);
    EXPECT_TRUE(FClient->SupportsFeature(QStringLiteral("utf8")));
    EXPECT_FALSE(FClient->SupportsFeature(QStringLiteral("UTF")));
    FClient->Disconnect();
    EXPECT_FALSE(FClient->Connected());
    EXPECT_TRUE(FServer->Commands().contains(QStringLiteral("QUIT")));

    FClient->SetPassword(QStringLiteral("wrong-password"));
    try {
        FClient->Connect();
        FAIL() << "login with a wrong password succeeded";
    } catch (const EFtpReplyError& error) {
        EXPECT_EQ(error.Code(), 530);
        EXPECT_TRUE(error.Message().contains(QStringLiteral("530"))) << error.Message().toStdString();
        EXPECT_FALSE(error.Message().contains(QStringLiteral("wrong-password")));
    }
    EXPECT_FALSE(FClient->Connected());
    EXPECT_TRUE(FServer->Commands().contains(QStringLiteral("PASS ****")));

    FClient->SetPassword(FServer->Password());
    FClient->Connect();
    EXPECT_TRUE(FClient->Connected());
    EXPECT_EQ(FClient->RetrieveCurrentDir(), QStringLiteral("/"));
}

TEST_P(FtpClientTest, NoticesAServerThatWentAway) {
    Start();
    FServer.reset();
    QElapsedTimer timer;
    timer.start();
    while (FClient->Connected() && timer.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_FALSE(FClient->Connected());
    EXPECT_THROW(FClient->ChangeDir(QStringLiteral("/")), EFtpConnectionClosed);
    EXPECT_THROW(FClient->Get(QStringLiteral("x"), LocalPath(QStringLiteral("x"))), EFtpConnectionClosed);
    EXPECT_NO_THROW(FClient->Disconnect());
}

TEST_P(FtpClientTest, AnnouncesItselfAfterFeatWhenTheServerOffersClnt) {
    TFtpTestServerOptions options;
    options.Clnt = true;
    options.Ipv6 = GetParam().Ipv6;
    FServer = std::make_unique<TFtpTestServer>(options);
    FClient = MakeFtpClient(*FServer, GetParam().Passive);
    FClient->ClientInfo() = {QStringLiteral("TMwFernview"), QStringLiteral("3.0"), QStringLiteral("Win32")};
    FClient->Connect();
    FClient->SendOption(QStringLiteral("UTF8"), QStringLiteral("ON"));
    EXPECT_EQ(FServer->Commands(),
              (QStringList{"USER user", "PASS ****", "FEAT", "CLNT TMwFernview 3.0 Win32", "OPTS UTF8 ON"}));
}

TEST_P(FtpClientTest, SendsNoClntWhenNotOfferedAndRefusedOptionsRaise) {
    TFtpTestServerOptions options;
    options.Utf8 = false;
    Start(options);
    FClient->ClientInfo().ClientName = QStringLiteral("Skerry");
    EXPECT_THROW(FClient->SendOption(QStringLiteral("UTF8"), QStringLiteral("ON")), EFtpReplyError);
    EXPECT_EQ(FServer->Commands(), (QStringList{"USER user", "PASS ****", "FEAT", "OPTS UTF8 ON"}));
    EXPECT_TRUE(FClient->Connected());
}

// Directories and files --------------------------------------------------------------------

TEST_P(FtpClientTest, NavigatesFoldersWithQuotesAndNonAsciiLetters) {
    Start();
    for (const QString& name : {QStringLiteral("plain"), QStringLiteral("say \"hi\""),
                                QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                                  "e \xE6\x97\xA5\xE6\x9C\xAC")}) {
        SCOPED_TRACE(name.toStdString());
        FClient->MakeDir(name);
        EXPECT_TRUE(QFileInfo(ServerPath(name)).isDir());
        FClient->ChangeDir(name);
        EXPECT_EQ(FClient->RetrieveCurrentDir(), QLatin1Char('/') + name);
        FClient->MakeDir(QStringLiteral("inner"));
        FClient->ChangeDir(QStringLiteral("inner"));
        EXPECT_EQ(FClient->RetrieveCurrentDir(), QLatin1Char('/') + name + QStringLiteral("/inner"));
        FClient->ChangeDirUp();
        FClient->RemoveDir(QStringLiteral("inner"));
        FClient->ChangeDir(QStringLiteral("/"));
        FClient->RemoveDir(name);
        EXPECT_FALSE(QFileInfo::exists(ServerPath(name)));
    }
}

TEST_P(FtpClientTest, RefusedCommandsNameTheCommandAndQuoteTheServer) {
    Start();
    WriteFile(ServerPath(QStringLiteral("file.txt")), "x");
    struct TCase {
        const char* Id;
        std::function<void()> Call;
        QString Expected;
    };
    const TCase cases[] = {
        {"cwd", [&] { FClient->ChangeDir(QStringLiteral("/missing")); },
         QStringLiteral("CWD /missing failed: 550 ")},
        {"mkd", [&] { FClient->MakeDir(QStringLiteral("file.txt")); },
         QStringLiteral("MKD file.txt failed: 550 ")},
        {"rmd", [&] { FClient->RemoveDir(QStringLiteral("nodir")); },
         QStringLiteral("RMD nodir failed: 550 ")},
        {"dele", [&] { FClient->Delete(QStringLiteral("nofile")); },
         QStringLiteral("DELE nofile failed: 550 ")},
        {"rnfr", [&] { FClient->Rename(QStringLiteral("nofile"), QStringLiteral("x")); },
         QStringLiteral("RNFR nofile failed: 550 ")},
        {"retr", [&] { FClient->Get(QStringLiteral("nofile"), LocalPath(QStringLiteral("n"))); },
         QStringLiteral("RETR nofile failed: 550 ")},
        {"sendcmd", [&] { FClient->SendCmd(QStringLiteral("SITE NOSUCH"), {200}); },
         QStringLiteral("SITE NOSUCH failed: 5")},
    };
    for (const TCase& c : cases) {
        try {
            c.Call();
            ADD_FAILURE() << c.Id << " did not raise";
        } catch (const EFtpReplyError& error) {
            EXPECT_TRUE(error.Message().startsWith(c.Expected))
                << c.Id << ": " << error.Message().toStdString();
            EXPECT_EQ(FClient->LastReply().Code, error.Code()) << c.Id;
        }
    }
    EXPECT_FALSE(QFileInfo::exists(LocalPath(QStringLiteral("n"))));
    EXPECT_TRUE(FClient->Connected());
    EXPECT_EQ(FClient->SendCmd(QStringLiteral("NOOP"), {200}), 200);
}

TEST_P(FtpClientTest, DeletesAndRenames) {
    Start();
    WriteFile(ServerPath(QStringLiteral("old name.txt")), "content");
    FClient->Rename(QStringLiteral("old name.txt"), QStringLiteral("new name.txt"));
    EXPECT_FALSE(QFileInfo::exists(ServerPath(QStringLiteral("old name.txt"))));
    EXPECT_EQ(ReadFile(ServerPath(QStringLiteral("new name.txt"))), QByteArray("content"));
    FClient->Delete(QStringLiteral("new name.txt"));
    EXPECT_FALSE(QFileInfo::exists(ServerPath(QStringLiteral("new name.txt"))));
    EXPECT_EQ(CommandsWithoutSetUp().mid(3),
              (QStringList{"RNFR old name.txt", "RNTO new name.txt", "DELE new name.txt"}));
}

TEST_P(FtpClientTest, NeverSendsANameHoldingCrLfOrNul) {
    Start();
    FServer->ClearCommands();
    const QString bad[] = {QStringLiteral("a\r\nDELE b"), QStringLiteral("a\nb"), QStringLiteral("a\rb"),
                           QStringLiteral("a") + QChar(0) + QStringLiteral("b")};
    for (const QString& name : bad) {
        EXPECT_THROW(FClient->ChangeDir(name), EFtpInvalidArgument);
        EXPECT_THROW(FClient->MakeDir(name), EFtpInvalidArgument);
        EXPECT_THROW(FClient->RemoveDir(name), EFtpInvalidArgument);
        EXPECT_THROW(FClient->Delete(name), EFtpInvalidArgument);
        EXPECT_THROW(FClient->Rename(QStringLiteral("ok"), name), EFtpInvalidArgument);
        EXPECT_THROW(FClient->Rename(name, QStringLiteral("ok")), EFtpInvalidArgument);
        EXPECT_THROW(FClient->Get(name, LocalPath(QStringLiteral("x"))), EFtpInvalidArgument);
        EXPECT_THROW(FClient->Put(FLocal.path(), name), EFtpInvalidArgument);
        EXPECT_THROW(FClient->SendCmd(QStringLiteral("CWD ") + name), EFtpInvalidArgument);
        EXPECT_THROW(FClient->VerifyFile(FLocal.path(), name), EFtpInvalidArgument);
    }
    try {
        FClient->ChangeDir(QStringLiteral("a\r\nDELE b"));
    } catch (const EFtpInvalidArgument& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("CR, LF or NUL")))
            << error.Message().toStdString();
    }
    EXPECT_TRUE(FServer->Commands().isEmpty()) << FServer->Commands().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(FClient->Connected());
}

// Transfers --------------------------------------------------------------------------------

TEST_P(FtpClientTest, BinaryRoundTripsAreByteIdentical) {
    Start();
    FClient->SetTransferType(ftBinary);
    const QList<QByteArray> contents = {PatternBytes(3 * 1024 * 1024 + 17), QByteArray(),
                                        QByteArray("a\r\nb\nc\r")};
    for (qsizetype i = 0; i < contents.size(); ++i) {
        SCOPED_TRACE(i);
        const QString name = QStringLiteral("file%1.bin").arg(i);
        WriteFile(LocalPath(name), contents[i]);
        FClient->Put(LocalPath(name), name);
        EXPECT_EQ(ReadFile(ServerPath(name)), contents[i]);
        const QString back = LocalPath(name + QStringLiteral(".back"));
        WriteFile(back, "old content that must be replaced entirely");
        FClient->Get(name, back);
        EXPECT_EQ(ReadFile(back), contents[i]);
    }
    // TYPE is sent once, before the first transfer.
    EXPECT_EQ(FServer->Commands().filter(QStringLiteral("TYPE")), QStringList{"TYPE I"});
}

// A work handler that runs the event loop lets Qt take bytes of the data connection into its
// own buffer between the client's reads; the file must still arrive whole and in order.
TEST_P(FtpClientTest, DownloadsStayByteIdenticalWhenWorkHandlersRunTheEventLoop) {
    Start();
    FClient->SetTransferType(ftBinary);
    const QByteArray content = PatternBytes(8 * 1024 * 1024 + 5);
    WriteFile(ServerPath(QStringLiteral("big.bin")), content);
    int works = 0;
    FClient->OnWork = [&works](TWorkMode, qint64) {
        ++works;
        QCoreApplication::processEvents();
    };
    FClient->Get(QStringLiteral("big.bin"), LocalPath(QStringLiteral("big.bin")));
    EXPECT_GT(works, 1);
    EXPECT_TRUE(ReadFile(LocalPath(QStringLiteral("big.bin"))) == content);
}

TEST_P(FtpClientTest, AsciiTypeConvertsLineEnds) {
    Start();
    EXPECT_EQ(FClient->TransferType(), ftASCII);
    // Long lines put CR LF pairs across the client's chunk boundaries.
    QByteArray local;
    QByteArray wire;
    for (int i = 0; i < 40000; ++i) {
        const QByteArray line = QByteArray(i % 97, char('a' + i % 26));
        local += line + "\n";
        wire += line + "\r\n";
    }
    // The server sends a stored CR LF as it is and a stored bare LF as CR LF; the client
    // turns each CR LF into LF and keeps a CR that ends no line.
    WriteFile(ServerPath(QStringLiteral("down.txt")), wire + "lone\rcr\r\nlf\nend\r");
    FClient->Get(QStringLiteral("down.txt"), LocalPath(QStringLiteral("down.txt")));
    const QByteArray downloaded = ReadFile(LocalPath(QStringLiteral("down.txt")));
    EXPECT_EQ(downloaded.size(), local.size() + 15);
    EXPECT_TRUE(downloaded == local + "lone\rcr\nlf\nend\r");

    // The server stores ASCII uploads with its own line ends (LF), so a round trip of LF text
    // gives it back unchanged.
    WriteFile(LocalPath(QStringLiteral("up.txt")), local);
    FClient->Put(LocalPath(QStringLiteral("up.txt")), QStringLiteral("up.txt"));
    EXPECT_TRUE(ReadFile(ServerPath(QStringLiteral("up.txt"))) == local);
    FClient->SetTransferType(ftBinary);
    FClient->Get(QStringLiteral("down.txt"), LocalPath(QStringLiteral("raw.txt")));
    EXPECT_TRUE(ReadFile(LocalPath(QStringLiteral("raw.txt"))) == wire + "lone\rcr\r\nlf\nend\r");
    EXPECT_EQ(FServer->Commands().filter(QStringLiteral("TYPE")), (QStringList{"TYPE A", "TYPE I"}));
}

TEST_P(FtpClientTest, UploadOfAMissingLocalFileSendsNothing) {
    Start();
    FServer->ClearCommands();
    EXPECT_THROW(FClient->Put(LocalPath(QStringLiteral("missing")), QStringLiteral("x")), EFtpLocalFileError);
    EXPECT_THROW(FClient->Put(FLocal.path(), QStringLiteral("x")), EFtpLocalFileError); // a folder
    EXPECT_TRUE(FServer->Commands().isEmpty());
}

TEST_P(FtpClientTest, ALocalFileThatCannotBeWrittenEndsTheDownloadCleanly) {
    Start();
    FClient->SetTransferType(ftBinary);
    WriteFile(ServerPath(QStringLiteral("f.bin")), PatternBytes(4 * 1024 * 1024));
    EXPECT_THROW(FClient->Get(QStringLiteral("f.bin"), LocalPath(QStringLiteral("no/such/folder/f.bin"))),
                 EFtpLocalFileError);
    // The server was told to stop (ABOR) and the session goes on.
    EXPECT_TRUE(FServer->Commands().contains(QStringLiteral("ABOR")));
    ASSERT_TRUE(FClient->Connected());
    FClient->Get(QStringLiteral("f.bin"), LocalPath(QStringLiteral("f.bin")));
    EXPECT_TRUE(ReadFile(LocalPath(QStringLiteral("f.bin"))) == PatternBytes(4 * 1024 * 1024));
}

TEST_P(FtpClientTest, WorkNotificationsCountUpToTheFileSize) {
    Start();
    FClient->SetTransferType(ftBinary);
    const QByteArray content = PatternBytes(5 * 1024 * 1024 + 3);
    WriteFile(LocalPath(QStringLiteral("up.bin")), content);
    struct TEvent {
        char Kind;
        TWorkMode Mode;
        qint64 Value;
    };
    QList<TEvent> events;
    FClient->OnWorkBegin = [&](TWorkMode mode, qint64 max) { events.append({'b', mode, max}); };
    FClient->OnWork = [&](TWorkMode mode, qint64 count) { events.append({'w', mode, count}); };
    FClient->OnWorkEnd = [&](TWorkMode mode) { events.append({'e', mode, 0}); };

    const auto check = [&](TWorkMode mode, qint64 max) {
        ASSERT_GE(events.size(), 3);
        EXPECT_EQ(events.first().Kind, 'b');
        EXPECT_EQ(events.first().Value, max);
        EXPECT_EQ(events.last().Kind, 'e');
        qint64 previous = 0;
        for (qsizetype i = 1; i + 1 < events.size(); ++i) {
            EXPECT_EQ(events[i].Kind, 'w');
            EXPECT_EQ(events[i].Mode, mode);
            EXPECT_GT(events[i].Value, previous);
            previous = events[i].Value;
        }
        EXPECT_EQ(previous, content.size());
        // Data moves in large chunks, not byte by byte.
        EXPECT_LT(events.size(), 5 * 1024 * 1024 / 1024);
    };
    FClient->Put(LocalPath(QStringLiteral("up.bin")), QStringLiteral("up.bin"));
    check(wmWrite, content.size());
    events.clear();
    FClient->Get(QStringLiteral("up.bin"), LocalPath(QStringLiteral("down.bin")));
    check(wmRead, 0);
    events.clear();
    FClient->List();
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events.first().Kind, 'b');
    EXPECT_EQ(events.first().Mode, wmRead);
    EXPECT_EQ(events.last().Kind, 'e');
}

TEST_P(FtpClientTest, AbortFromAWorkNotificationStopsATransferAndKeepsTheSession) {
    Start();
    FClient->SetTransferType(ftBinary);
    WriteFile(ServerPath(QStringLiteral("big.bin")), PatternBytes(64 * 1024 * 1024));
    int works = 0;
    bool ended = false;
    FClient->OnWork = [&](TWorkMode, qint64) {
        ++works;
        EXPECT_TRUE(FClient->TransferInProgress());
        FClient->Abort();
    };
    FClient->OnWorkEnd = [&](TWorkMode) { ended = true; };
    EXPECT_THROW(FClient->Get(QStringLiteral("big.bin"), LocalPath(QStringLiteral("big.bin"))), EFtpAborted);
    EXPECT_EQ(works, 1);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(FClient->TransferInProgress());
    EXPECT_FALSE(QFileInfo::exists(LocalPath(QStringLiteral("big.bin"))));
    // The replies to ABOR are read before the next command, which gets its own answer.
    ASSERT_TRUE(FClient->Connected());
    EXPECT_EQ(FClient->RetrieveCurrentDir(), QStringLiteral("/"));
    EXPECT_TRUE(FServer->Commands().contains(QStringLiteral("ABOR")));
    FClient->OnWork = nullptr;
    WriteFile(ServerPath(QStringLiteral("small.bin")), "small");
    FClient->Get(QStringLiteral("small.bin"), LocalPath(QStringLiteral("small.bin")));
    EXPECT_EQ(ReadFile(LocalPath(QStringLiteral("small.bin"))), QByteArray("small"));

    // The same for an upload.
    works = 0;
    FClient->OnWork = [&](TWorkMode mode, qint64) {
        ++works;
        EXPECT_EQ(mode, wmWrite);
        FClient->Abort();
    };
    WriteFile(LocalPath(QStringLiteral("up.bin")), PatternBytes(64 * 1024 * 1024));
    EXPECT_THROW(FClient->Put(LocalPath(QStringLiteral("up.bin")), QStringLiteral("up.bin")), EFtpAborted);
    EXPECT_EQ(works, 1);
    ASSERT_TRUE(FClient->Connected());
    EXPECT_EQ(FClient->RetrieveCurrentDir(), QStringLiteral("/"));
    EXPECT_EQ(FServer->Commands().filter(QStringLiteral("ABOR")).size(), 2);
    FClient->Abort(); // idle: nothing happens
    EXPECT_EQ(FClient->SendCmd(QStringLiteral("NOOP"), {200}), 200);
}

TEST_P(FtpClientTest, DisconnectFromAWorkNotificationEndsTheTransferAndTheSession) {
    Start();
    FClient->SetTransferType(ftBinary);
    WriteFile(ServerPath(QStringLiteral("big.bin")), PatternBytes(32 * 1024 * 1024));
    FClient->OnWork = [&](TWorkMode, qint64) { FClient->Disconnect(); };
    EXPECT_THROW(FClient->Get(QStringLiteral("big.bin"), LocalPath(QStringLiteral("big.bin"))), EFtpError);
    EXPECT_FALSE(FClient->Connected());
    EXPECT_FALSE(FClient->TransferInProgress());
    EXPECT_FALSE(QFileInfo::exists(LocalPath(QStringLiteral("big.bin"))));
    FClient->OnWork = nullptr;
    FClient->Connect();
    EXPECT_EQ(FClient->RetrieveCurrentDir(), QStringLiteral("/"));
}

TEST_P(FtpClientTest, CommandsFromAWorkNotificationAreRefusedDuringATransfer) {
    Start();
    WriteFile(ServerPath(QStringLiteral("f.txt")), "data");
    bool refused = false;
    FClient->OnWork = [&](TWorkMode, qint64) {
        try {
            FClient->ChangeDir(QStringLiteral("/"));
        } catch (const EFtpError&) {
            refused = true;
        }
    };
    FClient->Get(QStringLiteral("f.txt"), LocalPath(QStringLiteral("f.txt")));
    EXPECT_TRUE(refused);
    EXPECT_EQ(ReadFile(LocalPath(QStringLiteral("f.txt"))), QByteArray("data"));
}

// Listings ---------------------------------------------------------------------------------

TEST_P(FtpClientTest, MlsdAndListAgreeOnNamesKindsAndSizes) {
    Start();
    TFtpTestServerOptions listOnly;
    listOnly.Mlsd = false;
    listOnly.Ipv6 = GetParam().Ipv6;
    TFtpTestServer plainServer(listOnly);
    auto plainClient = MakeFtpClient(plainServer, GetParam().Passive);
    plainClient->Connect();

    for (const QString& root : {FServer->Root(), plainServer.Root()}) {
        WriteFile(root + QStringLiteral("/empty.txt"), QByteArray());
        WriteFile(root + QStringLiteral("/with blanks.bin"), PatternBytes(12345));
        WriteFile(root + QString::fromUtf8("/\xC3\xA4pfel.txt"), "abc");
        QDir(root).mkdir(QStringLiteral("folder"));
        QFile::link(root + QStringLiteral("/with blanks.bin"), root + QStringLiteral("/link-to-file"));
        QFile::link(root + QStringLiteral("/folder"), root + QStringLiteral("/link-to-folder"));
    }
    const TFtpListItems mlsd = FClient->List();
    const TFtpListItems list = plainClient->List();
    EXPECT_TRUE(FServer->Commands().contains(QStringLiteral("MLSD")));
    EXPECT_TRUE(plainServer.Commands().contains(QStringLiteral("LIST")));

    const auto find = [](const TFtpListItems& items, const QString& name) -> const TFtpListItem* {
        for (const TFtpListItem& item : items)
            if (item.FileName == name)
                return &item;
        return nullptr;
    };
    struct TExpected {
        QString Name;
        TFtpListItemType Type;
        qint64 Size; // -1: not compared (folders)
    };
    const TExpected expected[] = {{QStringLiteral("empty.txt"), litFile, 0},
                                  {QStringLiteral("with blanks.bin"), litFile, 12345},
                                  {QString::fromUtf8("\xC3\xA4pfel.txt"), litFile, 3},
                                  {QStringLiteral("folder"), litDirectory, -1}};
    for (const TExpected& e : expected) {
        for (const TFtpListItems* items : {&mlsd, &list}) {
            const TFtpListItem* item = find(*items, e.Name);
            ASSERT_NE(item, nullptr) << e.Name.toStdString() << (items == &mlsd ? " (MLSD)" : " (LIST)");
            EXPECT_EQ(item->ItemType, e.Type) << e.Name.toStdString();
            if (e.Size >= 0) {
                EXPECT_TRUE(item->SizeAvail) << e.Name.toStdString();
                EXPECT_EQ(item->Size, e.Size) << e.Name.toStdString();
            }
            EXPECT_TRUE(item->ModifiedDate.isValid()) << e.Name.toStdString();
        }
    }
    // Links: LIST shows them as links; MLSD (without a unix.mode fact) may name the target's kind.
    for (const TFtpListItems* items : {&mlsd, &list}) {
        const TFtpListItem* toFile = find(*items, QStringLiteral("link-to-file"));
        const TFtpListItem* toFolder = find(*items, QStringLiteral("link-to-folder"));
        ASSERT_NE(toFile, nullptr);
        ASSERT_NE(toFolder, nullptr);
        EXPECT_NE(toFile->ItemType, litDirectory);
        EXPECT_NE(toFolder->ItemType, litFile);
    }
    EXPECT_EQ(find(list, QStringLiteral("link-to-file"))->ItemType, litSymbolicLink);
    EXPECT_TRUE(find(list, QStringLiteral("link-to-folder"))->ItemType == litSymbolicLink ||
                find(list, QStringLiteral("link-to-folder"))->ItemType == litSymbolicLinkDir);
    EXPECT_EQ(mlsd.size(), list.size());
}

TEST_P(FtpClientTest, ANameThatIsNotUtf8IsListedFetchedRenamedAndDeletedByteForByte) {
    Start();
    const QByteArray rawName("caf\xE9 \xFF.txt");
    const QByteArray rawPath = QFile::encodeName(FServer->Root()) + '/' + rawName;
    {
        const int fd = ::open(rawPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "bytes", 5), 5);
        ::close(fd);
    }
    const TFtpListItems items = FClient->List();
    QString listed;
    for (const TFtpListItem& item : items)
        if (item.FileName.startsWith(QStringLiteral("caf")))
            listed = item.FileName;
    ASSERT_FALSE(listed.isEmpty());
    FClient->SetTransferType(ftBinary);
    FClient->Get(listed, LocalPath(QStringLiteral("fetched")));
    EXPECT_EQ(ReadFile(LocalPath(QStringLiteral("fetched"))), QByteArray("bytes"));
    const QString renamed = listed + QStringLiteral(".old");
    FClient->Rename(listed, renamed);
    EXPECT_EQ(::access((rawPath + ".old").constData(), F_OK), 0);
    FClient->Delete(renamed);
    EXPECT_NE(::access((rawPath + ".old").constData(), F_OK), 0);
    EXPECT_TRUE(FServer->RawCommands().contains(QByteArray("RNFR ") + rawName));
}

// Verification -----------------------------------------------------------------------------

TEST_P(FtpClientTest, VerifiesWithEachAlgorithmAndNoticesAMismatch) {
    const QByteArray content = PatternBytes(300 * 1024 + 5);
    for (const QString& algorithm : TFtpChecksum::Commands()) {
        SCOPED_TRACE(algorithm.toStdString());
        TFtpTestServerOptions options;
        options.Checksums = {algorithm};
        Start(options);
        EXPECT_TRUE(FClient->SupportsVerification());
        WriteFile(ServerPath(QStringLiteral("data bin")), content);
        WriteFile(LocalPath(QStringLiteral("same")), content);
        FServer->ClearCommands();
        EXPECT_TRUE(FClient->VerifyFile(LocalPath(QStringLiteral("same")), QStringLiteral("data bin")));
        EXPECT_EQ(FServer->Commands(), QStringList{algorithm + QStringLiteral(" \"data bin\"")});
        QByteArray changed = content;
        changed[1000] = char(changed[1000] ^ 1);
        WriteFile(LocalPath(QStringLiteral("other")), changed);
        EXPECT_FALSE(FClient->VerifyFile(LocalPath(QStringLiteral("other")), QStringLiteral("data bin")));
        EXPECT_FALSE(FClient->VerifyFile(LocalPath(QStringLiteral("same")), QStringLiteral("missing")));
        EXPECT_TRUE(FClient->Connected());
    }
}

TEST_P(FtpClientTest, PrefersTheStrongestAlgorithmAndNeedsOne) {
    TFtpTestServerOptions options;
    options.Checksums = {QStringLiteral("XCRC"), QStringLiteral("XMD5"), QStringLiteral("XSHA1")};
    Start(options);
    WriteFile(ServerPath(QStringLiteral("f")), "abc");
    WriteFile(LocalPath(QStringLiteral("f")), "abc");
    FServer->ClearCommands();
    EXPECT_TRUE(FClient->VerifyFile(LocalPath(QStringLiteral("f")), QStringLiteral("f")));
    EXPECT_EQ(FServer->Commands(), QStringList{"XSHA1 \"f\""});

    options.Checksums = {};
    Start(options);
    EXPECT_FALSE(FClient->SupportsVerification());
    FClient->Disconnect();
    EXPECT_FALSE(FClient->SupportsVerification());
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpClientTest,
                         testing::Values(TFtpMode{true, false}, TFtpMode{false, false}, TFtpMode{true, true},
                                         TFtpMode{false, true}),
                         [](const testing::TestParamInfo<TFtpMode>& info) {
                             return FtpModeName(info.param);
                         });

// Settings ---------------------------------------------------------------------------------

TEST(FtpClientSettings, StartWithTheDocumentedDefaults) {
    TFtpClient client;
    EXPECT_EQ(client.Port(), 21);
    EXPECT_TRUE(client.Passive());
    EXPECT_EQ(client.TransferType(), ftASCII);
    EXPECT_EQ(client.ConnectTimeout(), 20);
    EXPECT_EQ(client.ReadTimeout(), 60);
    EXPECT_EQ(client.DefaultEncoding(), feUtf8);
    EXPECT_FALSE(client.Connected());
    EXPECT_FALSE(client.SupportsVerification());
    EXPECT_NO_THROW(client.Disconnect());
    EXPECT_THROW(client.ChangeDir(QStringLiteral("/")), EFtpConnectionClosed);
}

TEST(FtpClientSettings, APortInTheHostOverridesThePortSetting) {
    TFtpTestServer server;
    for (const QString& host :
         {QStringLiteral("127.0.0.1:%1"), QStringLiteral("[127.0.0.1]:%1"), QStringLiteral("localhost:%1")}) {
        TFtpClient client;
        client.SetHost(host.arg(server.Port()));
        client.SetPort(1);
        client.SetUsername(server.Username());
        client.SetPassword(server.Password());
        client.Connect();
        EXPECT_TRUE(client.Connected()) << host.toStdString();
    }
    TFtpClient client;
    for (const QString& host :
         {QString(), QStringLiteral("127.0.0.1:0"), QStringLiteral("127.0.0.1:x"), QStringLiteral("[::1")}) {
        client.SetHost(host);
        EXPECT_THROW(client.Connect(), EFtpInvalidArgument) << host.toStdString();
    }
}

} // namespace
