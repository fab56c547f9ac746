#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "engine/FtpBatchProcessing.h"
#include "engine/FtpConnectionPool.h"
#include "engine/FtpFileCollector.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"

namespace {
// Collector is declared last and so destroyed first, before the session whose client it points to;
// the server outlives both. The same order builds the server before Session, which needs its host
// and port.
class FtpFileCollectorTest : public ::testing::Test {
protected:
    FtpFileCollectorTest() : Session(Server.Host(), Server.Port(), Server.Username(), Server.Password()) {}
    void SetUp() override {
        Session.Connect();
        Collector->SetFtp(&Session.Ftp);
    }
    QString Remote(const QString& relative) const { return Server.Root() + QStringLiteral("/") + relative; }
    // Puts the client in the folder where the selection is made, then drops the commands recorded
    // so far, so a later check of the command list starts with the walk itself.
    void Enter(const QString& dir) {
        Session.Ftp.ChangeDir(dir);
        Server.ClearCommands();
    }

    TFtpTestServer Server;
    TEngineSession Session;
    std::shared_ptr<TFtpFileCollector> Collector = std::make_shared<TFtpFileCollector>();
};

} // namespace

// Folders with the server's unique fact are listed by their paths, one command each: no CWD,
// PWD or CDUP per folder.
TEST_F(FtpFileCollectorTest, ListsEachFolderOfTheExampleTreeByItsPath) {
    WriteFile(Remote(QStringLiteral("pub/a.txt")), "a");
    WriteFile(Remote(QStringLiteral("pub/docs/b.txt")), QByteArray(3000, 'b'));
    WriteFile(Remote(QStringLiteral("pub/docs/img/c.png")), "c");
    Enter(QStringLiteral("/pub"));
    Collector->SetTotalSizeKB(5);
    Collector->Collect(QStringLiteral("docs\r\n"), QStringLiteral("a.txt\r\n"));

    EXPECT_EQ(Collector->GetFiles(), (QStringList{"/pub/a.txt", "/pub/docs/b.txt", "/pub/docs/img/c.png"}));
    EXPECT_EQ(Collector->GetDirectories(), (QStringList{"/pub/docs", "/pub/docs/img"}));
    EXPECT_EQ(Collector->GetTotalSizeKB(), 5 + 3 + 1);
    // MLST asks for the identity of the folders that hold the selection and of the selected
    // folder, which the loop rules compare with the folders walked.
    // The session never left /pub: no CWD back to it.
    EXPECT_EQ(WireCommands(Server.Commands()), (QStringList{"PWD", "MLST /", "MLST /pub", "MLST /pub/docs",
                                                            "MLSD /pub/docs", "MLSD /pub/docs/img"}));
    EXPECT_EQ(Session.Ftp.RetrieveCurrentDir(), QStringLiteral("/pub"));
}

TEST_F(FtpFileCollectorTest, OnlyFilesSelectedListsNothing) {
    Enter(QStringLiteral("/"));
    Collector->Collect(QString(), QStringLiteral("x.txt\r\ny.txt\r\n"));
    EXPECT_EQ(Collector->GetFiles(), (QStringList{"/x.txt", "/y.txt"}));
    EXPECT_TRUE(Collector->GetDirectories().isEmpty());
    EXPECT_EQ(Collector->GetTotalSizeKB(), 0);
    EXPECT_EQ(WireCommands(Server.Commands()), QStringList{"PWD"});
    EXPECT_EQ(Session.Ftp.RetrieveCurrentDir(), QStringLiteral("/"));
}

TEST_F(FtpFileCollectorTest, RootSelectionGivesSingleSlashesAndKeepsEmptyFolders) {
    WriteFile(Remote(QStringLiteral("top/Grüße/über.txt")), QByteArray(1025, 'u'));
    QDir(Server.Root()).mkpath(QStringLiteral("top/empty"));
    QDir(Server.Root()).mkpath(QStringLiteral("lonely"));
    WriteFile(Remote(QStringLiteral("top/zero.txt")), QByteArray());
    Enter(QStringLiteral("/"));
    Collector->Collect(QStringLiteral("top\r\nlonely\r\n"), QString());
    // The order ignores case: "empty" comes before "Grüße", while a comparison by character code
    // would put the capital G first.
    EXPECT_EQ(Collector->GetDirectories(), (QStringList{"/lonely", "/top", "/top/empty", "/top/Grüße"}));
    // Files come in the order the server lists them, which a disk folder does not fix, so the copy
    // is sorted before comparing.
    QStringList files = Collector->GetFiles();
    files.sort();
    EXPECT_EQ(files, (QStringList{"/top/Grüße/über.txt", "/top/zero.txt"}));
    EXPECT_EQ(Collector->GetTotalSizeKB(), 2);
    for (const QString& path : Collector->GetDirectories() + files)
        EXPECT_FALSE(path.contains(QStringLiteral("//"))) << path.toStdString();
}

// Links count by what they point at: a link to a folder is walked, a link to a file is a file.
TEST_F(FtpFileCollectorTest, LinksToFoldersAreWalkedAndLinksToFilesCollected) {
    WriteFile(Remote(QStringLiteral("real/inner.txt")), QByteArray(2048, 'i'));
    WriteFile(Remote(QStringLiteral("sel/f.txt")), "f");
    // The folder "real" lies outside the selection, so the walk meets it once, through the link,
    // and its file is collected under the link's path.
    ASSERT_TRUE(QFile::link(Remote(QStringLiteral("real")), Remote(QStringLiteral("sel/dirlink"))));
    ASSERT_TRUE(QFile::link(Remote(QStringLiteral("sel/f.txt")), Remote(QStringLiteral("sel/filelink"))));
    Enter(QStringLiteral("/"));
    Collector->Collect(QStringLiteral("sel\r\n"), QString());
    EXPECT_EQ(Collector->GetDirectories(), (QStringList{"/sel", "/sel/dirlink"}));
    QStringList files = Collector->GetFiles();
    files.sort();
    EXPECT_EQ(files, (QStringList{"/sel/dirlink/inner.txt", "/sel/f.txt", "/sel/filelink"}));
    EXPECT_EQ(Collector->GetTotalSizeKB(), 2 + 1 + 1);
}

// Case must not matter between siblings: by character code "/pub/B" would sort before "/pub/a".
// The hyphen in "/pub/A-b" has a lower code than the slash, so a plain comparison would put that
// entry between "/pub/a" and its children; the checks leave its place open and ask only that
// parents precede children.
TEST(FtpFileCollectorSort, ParentsBeforeChildrenCaseInsensitive) {
    QStringList paths{"/pub/B", "/pub/a/x", "/pub/a", "/pub/A-b", "/pub/a/x/y"};
    TFtpFileCollector::SortPaths(paths);
    EXPECT_LT(paths.indexOf("/pub/a"), paths.indexOf("/pub/a/x"));
    EXPECT_LT(paths.indexOf("/pub/a/x"), paths.indexOf("/pub/a/x/y"));
    EXPECT_LT(paths.indexOf("/pub/a/x/y"), paths.indexOf("/pub/B"));
}

// A server that keeps answering ever deeper paths: the walk gives up at the depth limit with
// an error rather than running on.
TEST(FtpFileCollectorFaults, StopsAtTheDepthLimit) {
    TScriptedFtpServer server;
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/\" is current.\r\n"), 1);
    QByteArray path;
    // PWD number 1 is the start folder, so level k of the walk uses PWD k + 1 and LIST k. Running
    // to MaxDepth + 2 scripts one level beyond the limit, so it is the limit that ends the walk
    // and not a lack of answers.
    for (int n = 2; n <= TFtpFileCollector::MaxDepth + 2; ++n) {
        path += "/d";
        server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"" + path + "\" is current.\r\n"), n);
        // Each level lists something of its own, so no level looks like a loop.
        server.On(QStringLiteral("LIST"),
                  TScriptedAction::Transfer("drwxr-xr-x 2 u g 0 Jan 01 2020 d\r\n-rw-r--r-- 1 u g " +
                                            QByteArray::number(n) + " Jan 01 2020 f\r\n"),
                  n - 1);
    }
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
    session.Connect();
    TFtpFileCollector collector;
    collector.SetFtp(&session.Ftp);
    try {
        collector.Collect(QStringLiteral("d\r\n"), QString());
        FAIL() << "the walk did not stop";
    } catch (const EFtpTreeError& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("deeper than 100 levels"))) << error.what();
    }
    EXPECT_EQ(collector.GetDirectories().size(), TFtpFileCollector::MaxDepth);
    EXPECT_EQ(server.Commands().filter(QStringLiteral("LIST")).size(), TFtpFileCollector::MaxDepth);
}

// A link is never walked: the server is asked whether it can be entered, and a server that
// resolves links (as proftpd does) answers PWD with the folder that holds it: skipped, never
// listed a second time.
TEST(FtpFileCollectorFaults, StopsAtADirectoryWhosePwdAnswerWasWalked) {
    TScriptedFtpServer server;
    server.On(QStringLiteral("LIST"),
              TScriptedAction::Transfer(
                  "lrwxrwxrwx 1 u g 2 Jan 01 2020 b -> /srv/a\r\n-rw-r--r-- 1 u g 10 Jan 01 2020 f\r\n"));
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/\" is current.\r\n"), 1);
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/a\" is current.\r\n"));
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
    session.Connect();
    session.Log.Clear();
    TFtpFileCollector collector;
    collector.SetFtp(&session.Ftp);
    collector.SetLogger(session.Log.Logger);
    collector.Collect(QStringLiteral("a\r\n"), QString());
    EXPECT_EQ(collector.GetDirectories(), (QStringList{"/a"}));
    EXPECT_EQ(collector.GetFiles(), QStringList{"/a/f"});
    EXPECT_TRUE(collector.GetFolderLinks().isEmpty());
    EXPECT_EQ(session.Log.Messages(), QStringList{"Skipping \"/a/b\": it links to \"/a\", which holds it"});
    EXPECT_EQ(WireCommands(server.Commands()).mid(WireCommands(server.Commands()).indexOf("PWD")),
              (QStringList{"PWD", "CWD /a", "PWD", "LIST", "CWD /a/b", "PWD", "CWD /"}));
}

// Listed names that are not single entries never become collected paths.
TEST(FtpFileCollectorFaults, HostileListedNamesAreSkipped) {
    TScriptedFtpServer server;
    server.SetFeatures({QStringLiteral("EPSV"), QStringLiteral("UTF8"), QStringLiteral("MLST type*;size*;")});
    // Names with a slash could lead out of /a once joined to it: "../../escape.txt" climbs above
    // the folder. A backslash is no separator here, so back\slash.txt, with one backslash on the
    // wire, is kept.
    server.On(QStringLiteral("MLSD"), TScriptedAction::Transfer("type=file;size=5; ok.txt\r\n"
                                                                "type=file;size=5; ../../escape.txt\r\n"
                                                                "type=file;size=5; ..\r\n"
                                                                "type=dir; sub/../..\r\n"
                                                                "type=dir; .\r\n"
                                                                "type=pdir; ..\r\n"
                                                                "type=file;size=3; back\\slash.txt\r\n"
                                                                "type=file; nosize.txt\r\n"));
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/\" is current.\r\n"), 1);
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/a\" is current.\r\n"));
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
    session.Connect();
    session.Log.Clear();
    TFtpFileCollector collector;
    collector.SetFtp(&session.Ftp);
    collector.SetLogger(session.Log.Logger);
    collector.Collect(QStringLiteral("a\r\n"), QString());
    EXPECT_EQ(collector.GetDirectories(), QStringList{"/a"});
    EXPECT_EQ(collector.GetFiles(), (QStringList{"/a/ok.txt", "/a/back\\slash.txt", "/a/nosize.txt"}));
    EXPECT_EQ(collector.GetTotalSizeKB(), 1 + 1); // the file without a size counts 0 KB
    EXPECT_TRUE(session.Log.Mentions(QStringLiteral("\"../../escape.txt\"")));
    EXPECT_TRUE(session.Log.Mentions(QStringLiteral("\"sub/../..\"")));
    EXPECT_EQ(collector.GetLeftOut(), 2); // "." and ".." stand for folders, no entries lost
}

// A server that offers the unique fact without sending it is asked for it with the facts it
// sends already; folders with it are then listed by their paths.
TEST(FtpFileCollectorFaults, AsksForTheUniqueFactWhenOffered) {
    TScriptedFtpServer server;
    // A star marks a fact that the server sends unasked. unique has none, so it takes an OPTS
    // command to switch it on; modify is off as well and is not asked for, as the expected OPTS
    // line shows.
    server.SetFeatures({QStringLiteral("EPSV"), QStringLiteral("MLST type*;size*;modify;unique;")});
    server.On(QStringLiteral("OPTS"), TScriptedAction::Answer("200 MLST OPTS type;size;unique;\r\n"));
    // The first MLST is for the start folder / and the second for the selected /a, whose u1 the
    // cdir line of the listing repeats. The two values must differ, or /a would count as a way
    // back to the folder above it.
    server.On(QStringLiteral("MLST"),
              TScriptedAction::Answer("250-Listing\r\n type=dir;unique=u0; /\r\n250 End\r\n"), 1);
    server.On(QStringLiteral("MLST"),
              TScriptedAction::Answer("250-Listing\r\n type=dir;unique=u1; /a\r\n250 End\r\n"), 2);
    server.On(QStringLiteral("MLSD"), TScriptedAction::Transfer("type=cdir;unique=u1; /a\r\n"
                                                                "type=file;size=5;unique=u2; f.txt\r\n"));
    // One answer does for the whole walk, since listing by path leaves the current folder at "/".
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/\" is current.\r\n"));
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
    session.Connect();
    TFtpFileCollector collector;
    collector.SetFtp(&session.Ftp);
    collector.Collect(QStringLiteral("a\r\n"), QString());
    EXPECT_EQ(collector.GetFiles(), QStringList{"/a/f.txt"});
    const QStringList wire = WireCommands(server.Commands());
    EXPECT_TRUE(wire.contains(QStringLiteral("OPTS MLST type;size;unique;")))
        << wire.join(u'|').toStdString();
    EXPECT_TRUE(wire.contains(QStringLiteral("MLSD /a"))) << wire.join(u'|').toStdString();
    EXPECT_FALSE(wire.contains(QStringLiteral("CWD /a")));
}

TEST(FtpFileCollectorFaults, AClientErrorEndsTheWalkAndReachesTheCaller) {
    TScriptedFtpServer server;
    // The first CWD tries to enter /gone and is refused. The refusal is limited to that one, so
    // the CWD back to / can succeed; if it failed too, the error would be of the kind for a failed
    // return.
    server.On(QStringLiteral("CWD"), TScriptedAction::Answer("550 No such directory.\r\n"), 1);
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
    session.Connect();
    TFtpFileCollector collector;
    collector.SetFtp(&session.Ftp);
    EXPECT_THROW(collector.Collect(QStringLiteral("gone\r\n"), QStringLiteral("f\r\n")), EFtpReplyError);
    // Selected files are stored before the walk begins, so they survive its failure.
    EXPECT_EQ(collector.GetFiles(), QStringList{"/f"});
}

// A selected entry whose name holds a lone CR stays one name: it is never split into two
// names of other entries, and a listed folder name holding a line break is skipped.
TEST(FtpFileCollectorFaults, LoneLineBreaksStayInsideTheirNames) {
    TScriptedFtpServer server;
    // A listed line ends with CRLF, so the lone CR stays in the name. Such a name cannot be sent
    // back in a command, where a line break could end the command early.
    server.On(QStringLiteral("LIST"),
              TScriptedAction::Transfer("drwxr-xr-x 2 u g 0 Jan 01 2020 bad\rname\r\n"
                                        "drwxr-xr-x 2 u g 0 Jan 01 2020 ok\r\n"),
              1);
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/\" is current.\r\n"), 1);
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/top\" is current.\r\n"), 2);
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/top/ok\" is current.\r\n"), 3);
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
    session.Connect();
    session.Log.Clear();
    TFtpFileCollector collector;
    collector.SetFtp(&session.Ftp);
    collector.SetLogger(session.Log.Logger);
    // The CRLF pair separates selected names, so "lone\ncut" and "a\rb" are one name each. The
    // folder is skipped because walking it would need a command with its name; the file is kept
    // because collecting it sends nothing.
    collector.Collect(QStringLiteral("top\r\nlone\ncut\r\n"), QStringLiteral("a\rb\r\n"));
    EXPECT_EQ(collector.GetFiles(), QStringList{"/a\rb"});
    EXPECT_EQ(collector.GetDirectories(), (QStringList{"/top", "/top/ok"}));
    // The log shows a line break as a backslash and a letter, so one message stays on one line.
    EXPECT_TRUE(session.Log.Contains(
        QStringLiteral("Skipping \"/lone\\ncut\": a name holding a line break or NUL cannot be sent")))
        << session.Log.Messages().join(u'|').toStdString();
    EXPECT_TRUE(
        session.Log.Contains(QStringLiteral("Skipping entry \"bad\\rname\" of \"/top\": not a usable name")));
}

namespace {
// A selection with links back into itself and above it, as a new user finds them on a real
// server: "l1 -> .", "l2 -> .", "up -> ..", "sub/back -> ../..", with "other.txt" beside the
// selection. LIST shows the links as links of unknown kind; MLSD shows them as folders with
// the unique fact of the folder they lead to.
class FtpFileCollectorLoopTest : public ::testing::TestWithParam<bool> {
protected:
    // Static, because it runs in the constructor's initializer list while the members are not yet
    // built; GetParam is static too and already has its value there.
    static TFtpTestServerOptions Options() {
        TFtpTestServerOptions options;
        options.Mlsd = GetParam();
        return options;
    }
    FtpFileCollectorLoopTest()
        : Server(Options()), Session(Server.Host(), Server.Port(), Server.Username(), Server.Password()) {}
    // ASSERT_TRUE returns from the function it is in, which a constructor does not permit, so the
    // tree is built here. A failed link also keeps the test body from running on half a tree.
    void SetUp() override {
        const QString root = Server.Root();
        WriteFile(root + QStringLiteral("/other.txt"), "not selected");
        WriteFile(root + QStringLiteral("/sel/f.txt"), "f");
        WriteFile(root + QStringLiteral("/sel/sub/g.txt"), "g");
        // Relative link targets are read from the folder that holds the link: l1 and l2 lead to
        // /sel, while up and back both lead to the root, where other.txt would give away a link
        // that was followed.
        ASSERT_TRUE(QFile::link(QStringLiteral("."), root + QStringLiteral("/sel/l1")));
        ASSERT_TRUE(QFile::link(QStringLiteral("."), root + QStringLiteral("/sel/l2")));
        ASSERT_TRUE(QFile::link(QStringLiteral(".."), root + QStringLiteral("/sel/up")));
        ASSERT_TRUE(QFile::link(QStringLiteral("../.."), root + QStringLiteral("/sel/sub/back")));
        Session.Connect();
        Session.Log.Clear();
        Server.ClearCommands();
    }

    TFtpTestServer Server;
    TEngineSession Session;
};
} // namespace

TEST_P(FtpFileCollectorLoopTest, LinksBackIntoTheSelectionOrAboveItAreSkippedWithALine) {
    TFtpFileCollector collector;
    collector.SetFtp(&Session.Ftp);
    collector.SetLogger(Session.Log.Logger);
    collector.Collect(QStringLiteral("sel\r\n"), QString());
    QStringList files = collector.GetFiles();
    files.sort();
    EXPECT_EQ(files, (QStringList{"/sel/f.txt", "/sel/sub/g.txt"}));
    EXPECT_EQ(collector.GetDirectories(), (QStringList{"/sel", "/sel/sub"}));
    for (const char* link : {"/sel/l1", "/sel/l2", "/sel/up", "/sel/sub/back"})
        EXPECT_TRUE(Session.Log.Mentions(QStringLiteral("Skipping \"%1\"").arg(QLatin1String(link))))
            << link << ": " << Session.Log.Messages().join(u'|').toStdString();
    // MLSD lists the links as the folders they lead to: one LIST of their folder tells them apart.
    const QStringList listings = Server.Commands().filter(QRegularExpression(QStringLiteral("^(LIST|MLSD)")));
    EXPECT_EQ(listings.size(), GetParam() ? 3 : 2) << Server.Commands().join(u'|').toStdString();
    EXPECT_EQ(Server.Commands().filter(QRegularExpression(QStringLiteral("^MLSD /sel/(l1|l2|up)"))),
              QStringList());
}

INSTANTIATE_TEST_SUITE_P(Listings, FtpFileCollectorLoopTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Mlsd" : "List");
                         });

// A server that gives no identity and answers PWD with ever longer paths: a folder that lists
// the same as one above it on its path is a loop.
TEST(FtpFileCollectorFaults, AFolderListingLikeOneAboveItIsALoop) {
    TScriptedFtpServer server;
    // Both folders get this listing. PWD gives a new path each time, so the rule on folders
    // already walked cannot fire and the equal listing is what gives the loop away.
    server.On(QStringLiteral("LIST"), TScriptedAction::Transfer("drwxr-xr-x 2 u g 0 Jan 01 2020 again\r\n"
                                                                "-rw-r--r-- 1 u g 10 Jan 01 2020 f\r\n"));
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/\" is current.\r\n"), 1);
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/d\" is current.\r\n"), 2);
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/d/again\" is current.\r\n"), 3);
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
    session.Connect();
    session.Log.Clear();
    TFtpFileCollector collector;
    collector.SetFtp(&session.Ftp);
    collector.SetLogger(session.Log.Logger);
    collector.Collect(QStringLiteral("d\r\n"), QString());
    EXPECT_EQ(collector.GetFiles(), QStringList{"/d/f"});
    EXPECT_EQ(session.Log.Messages(),
              QStringList{"Skipping \"/d/again\": it lists the same as \"/d\" above it, a loop"});
}

// However wide the tree, one walk enters at most the folders its setting allows.
TEST(FtpFileCollectorFaults, StopsAtTheFolderCap) {
    TScriptedFtpServer server;
    QByteArray wide;
    for (int i = 0; i < 5; ++i)
        wide += "drwxr-xr-x 2 u g 0 Jan 01 2020 d" + QByteArray::number(i) + "\r\n";
    server.On(QStringLiteral("LIST"), TScriptedAction::Transfer(wide), 1);
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/\" is current.\r\n"), 1);
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/top\" is current.\r\n"), 2);
    for (int i = 0; i < 5; ++i)
        server.On(QStringLiteral("PWD"),
                  TScriptedAction::Answer("257 \"/top/d" + QByteArray::number(i) + "\" is current.\r\n"),
                  i + 3);
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
    session.Connect();
    TFtpFileCollector collector;
    EXPECT_EQ(collector.GetMaxFolders(), TFtpFileCollector::DefaultMaxFolders);
    collector.SetFtp(&session.Ftp);
    // The selected folder counts too: /top, d0 and d1 fill the cap of 3. Entering d2 would make
    // four, so the error names it and the server sees three LIST commands.
    collector.SetMaxFolders(3);
    try {
        collector.Collect(QStringLiteral("top\r\n"), QString());
        FAIL() << "the walk did not stop";
    } catch (const EFtpTreeError& error) {
        EXPECT_EQ(
            error.Message(),
            QStringLiteral("The directory tree has more than 3 folders; the walk stopped at \"/top/d2\""));
    }
    EXPECT_EQ(server.Commands().filter(QStringLiteral("LIST")).size(), 3);
}

// A server that answers PWD with a link's real place outside the selection: the entries are
// still collected under the path the user selected, so they land inside the local folder.
TEST(FtpFileCollectorFaults, PathsStayInsideTheSelectionWhenPwdResolvesALink) {
    TScriptedFtpServer server;
    server.On(QStringLiteral("LIST"), TScriptedAction::Transfer("drwxr-xr-x 2 u g 0 Jan 01 2020 lnk\r\n"), 1);
    server.On(QStringLiteral("LIST"), TScriptedAction::Transfer("-rw-r--r-- 1 u g 10 Jan 01 2020 x\r\n"), 2);
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/\" is current.\r\n"), 1);
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/sel\" is current.\r\n"), 2);
    // A PWD asked inside lnk would hear /elsewhere. Collected paths do not follow that answer;
    // they are made from the selected path and the listed names, so /sel, lnk and x give
    // /sel/lnk/x.
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/elsewhere\" is current.\r\n"), 3);
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
    session.Connect();
    TFtpFileCollector collector;
    collector.SetFtp(&session.Ftp);
    collector.Collect(QStringLiteral("sel\r\n"), QString());
    EXPECT_EQ(collector.GetDirectories(), (QStringList{"/sel", "/sel/lnk"}));
    EXPECT_EQ(collector.GetFiles(), QStringList{"/sel/lnk/x"});
}

// However a walk ends inside the tree, the server is sent back to the folder where the
// selection was made before the error leaves; when that fails, the error says so. The
// selected folder is entered (CWD /top); the plain folders below it are listed by path.
TEST(FtpFileCollectorFaults, AWalkThatFailsInsideTheTreeReturnsToTheStartFolder) {
    struct TCase {
        const char* Id;
        std::function<void(TScriptedFtpServer&)> Fault;
        qint64 MaxFolders = TFtpFileCollector::DefaultMaxFolders;
        const char* Raised; // "Reply", "Tree" or "Return"
        QString Fragment;
    };
    const TCase cases[] = {
        {"RefusedCwd",
         [](TScriptedFtpServer& s) {
             s.On(QStringLiteral("CWD"), TScriptedAction::Answer("550 No.\r\n"), 1);
         },
         TFtpFileCollector::DefaultMaxFolders, "Reply", QStringLiteral("550 No.")},
        {"RefusedList",
         [](TScriptedFtpServer& s) {
             s.On(QStringLiteral("LIST"), TScriptedAction::Answer("550 No.\r\n"), 2);
         },
         TFtpFileCollector::DefaultMaxFolders, "Reply", QStringLiteral("550 No.")},
        {"FolderCap", {}, 2, "Tree", QStringLiteral("more than 2 folders")},
        {"ReturnRefused",
         [](TScriptedFtpServer& s) {
             s.On(QStringLiteral("LIST"), TScriptedAction::Answer("450 Busy.\r\n"), 2);
             // CWD /top, CWD /top/a, then the way back.
             s.On(QStringLiteral("CWD"), TScriptedAction::Answer("550 Not there.\r\n"), 3);
         },
         TFtpFileCollector::DefaultMaxFolders, "Return", QStringLiteral("450 Busy.")},
        {"ConnectionLost",
         [](TScriptedFtpServer& s) { s.On(QStringLiteral("LIST"), TScriptedAction::Drop(), 2); },
         TFtpFileCollector::DefaultMaxFolders, "Return", QStringLiteral("could not return to \"/\"")},
    };
    for (const TCase& c : cases) {
        TScriptedFtpServer server;
        server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/\" is current.\r\n"), 1);
        server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/top\" is current.\r\n"), 2);
        server.On(QStringLiteral("LIST"),
                  TScriptedAction::Transfer("drwxr-xr-x 2 u g 0 Jan 01 2020 a\r\n"
                                            "drwxr-xr-x 2 u g 0 Jan 01 2020 b\r\n"),
                  1);
        if (c.Fault)
            c.Fault(server);
        TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
        session.Connect();
        TFtpFileCollector collector;
        collector.SetFtp(&session.Ftp);
        collector.SetMaxFolders(c.MaxFolders);
        QString raised;
        QString message;
        try {
            collector.Collect(QStringLiteral("top\r\n"), QString());
        } catch (const EFtpWalkReturnError& error) {
            raised = QStringLiteral("Return");
            message = error.Message();
        } catch (const EFtpTreeError& error) {
            raised = QStringLiteral("Tree");
            message = error.Message();
        } catch (const EFtpReplyError& error) {
            raised = QStringLiteral("Reply");
            message = error.Message();
        }
        EXPECT_EQ(raised, QString::fromLatin1(c.Raised)) << c.Id << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(c.Fragment)) << c.Id << ": " << message.toStdString();
        if (raised == QStringLiteral("Return")) {
            EXPECT_TRUE(message.contains(QStringLiteral("could not return to \"/\"")))
                << message.toStdString();
        }
        const QStringList wire = WireCommands(server.Commands());
        EXPECT_TRUE(wire.contains(QStringLiteral("CWD /top"))) << c.Id;
        if (raised != QStringLiteral("Return") ||
            QString::fromLatin1(c.Id) == QStringLiteral("ReturnRefused")) {
            EXPECT_EQ(wire.last(), QStringLiteral("CWD /")) << c.Id << ": " << wire.join(u'|').toStdString();
        }
    }
}

namespace {
// How a server reads LIST's argument, and what the batch does over the walk.
struct TListArgumentCase {
    const char* Id;
    const char* ListArgs; // "ignore" or "shell" (see tests/servers/ftp_test_server.py)
    bool Mlsd;
    int Connections;
    bool Delete;
};

class FtpFileCollectorListArguments : public ::testing::TestWithParam<TListArgumentCase> {};
} // namespace

// Folders whose names hold blanks, patterns or a leading "-", on servers that hand LIST's
// argument to ls or ignore it: the walk never gives LIST an argument, so a download is the
// server's tree and a delete leaves nothing, over one connection and over four.
TEST_P(FtpFileCollectorListArguments, TreesWithAwkwardNamesArriveWholeAndGoWhole) {
    const TListArgumentCase& c = GetParam();
    TFtpTestServerOptions options;
    options.Mlsd = c.Mlsd;
    options.ListArgs = QString::fromLatin1(c.ListArgs);
    TFtpTestServer server(options);
    const QString sel = server.Root() + QStringLiteral("/sel");
    for (const char* file : {"with space/a.txt", "star*/b.txt", "q?/c.txt", "br[x]/d.txt", "-dash/e.txt",
                             "plain/sub/f.txt", "plain/g.txt", "brx/h.txt", "top.txt"})
        WriteFile(sel + u'/' + QString::fromUtf8(file), QByteArray(file) + " bytes");
    QDir(sel).mkpath(QStringLiteral("with space/empty [1]"));
    TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
    session.Connect();
    const QMap<QString, QByteArray> tree = Snapshot(sel);

    auto collector = std::make_shared<TFtpFileCollector>();
    collector->SetFtp(&session.Ftp);
    collector->SetFollowLinks(!c.Delete);
    std::shared_ptr<TFtpConnectionPool> pool;
    if (c.Connections > 1) {
        pool = TFtpConnectionPool::ForSession(session.Connection, c.Connections);
        collector->SetConnectionPool(pool);
    }
    collector->Collect(QStringLiteral("sel\r\n"), QString());
    EXPECT_EQ(session.Ftp.RetrieveCurrentDir(), QStringLiteral("/"));
    QTemporaryDir local;
    if (c.Delete) {
        TFtpFileDeleter deleter;
        deleter.SetConnection(session.Connection);
        deleter.SetSleep([](std::uint32_t) {});
        EXPECT_TRUE(deleter.Delete(collector)) << session.Log.Messages().join(u'|').toStdString();
        EXPECT_FALSE(QFileInfo::exists(sel)) << Snapshot(server.Root()).keys().join(u'|').toStdString();
    } else {
        TFtpFileDownloader downloader;
        downloader.SetConnection(session.Connection);
        downloader.SetLocalDir(local.path());
        EXPECT_TRUE(downloader.Download(collector)) << session.Log.Messages().join(u'|').toStdString();
        EXPECT_EQ(Snapshot(local.path() + QStringLiteral("/sel")), tree);
    }
    if (pool)
        pool->Close();
    const QStringList listsWithArgument =
        server.Commands().filter(QRegularExpression(QStringLiteral("^(LIST|NLST) ")));
    EXPECT_TRUE(listsWithArgument.isEmpty()) << listsWithArgument.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FtpFileCollectorListArguments,
    ::testing::Values(TListArgumentCase{"ShellDownload", "shell", false, 1, false},
                      TListArgumentCase{"ShellDownloadFourConnections", "shell", false, 4, false},
                      TListArgumentCase{"ShellDelete", "shell", false, 1, true},
                      TListArgumentCase{"ShellDeleteFourConnections", "shell", false, 4, true},
                      TListArgumentCase{"IgnoredDownload", "ignore", false, 1, false},
                      TListArgumentCase{"IgnoredDownloadFourConnections", "ignore", false, 4, false},
                      TListArgumentCase{"IgnoredDelete", "ignore", false, 1, true},
                      TListArgumentCase{"IgnoredDeleteFourConnections", "ignore", false, 4, true},
                      TListArgumentCase{"MlsdShellDownloadFourConnections", "shell", true, 4, false},
                      TListArgumentCase{"MlsdShellDeleteFourConnections", "shell", true, 4, true}),
    [](const ::testing::TestParamInfo<TListArgumentCase>& info) { return std::string(info.param.Id); });

// A link the server will not enter is a file only where the server can read one there; a link
// that leads nowhere it can read (outside a locked-in login) is left out with a line, never a
// file whose download must fail.
TEST(FtpFileCollectorFaults, ALinkTheServerCanNeitherEnterNorSizeIsLeftOut) {
    for (const bool sized : {false, true}) {
        TScriptedFtpServer server;
        server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/\" is current.\r\n"), 1);
        server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/d\" is current.\r\n"), 2);
        server.On(QStringLiteral("LIST"),
                  TScriptedAction::Transfer("lrwxrwxrwx 1 u g 12 Jan 01 2020 abs -> /srv/outside\r\n"));
        server.On(QStringLiteral("CWD"), TScriptedAction::Answer("550 No such directory.\r\n"), 2);
        if (sized)
            server.On(QStringLiteral("SIZE"), TScriptedAction::Answer("213 5\r\n"));
        TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
        session.Connect();
        session.Log.Clear();
        TFtpFileCollector collector;
        collector.SetFtp(&session.Ftp);
        collector.SetLogger(session.Log.Logger);
        collector.Collect(QStringLiteral("d\r\n"), QString());
        EXPECT_EQ(collector.GetFiles(), sized ? QStringList{"/d/abs"} : QStringList()) << sized;
        EXPECT_EQ(session.Log.Messages(),
                  sized ? QStringList()
                        : QStringList{"Skipping link \"/d/abs\": the server reads neither a folder nor a file there"});
        const QStringList wire = WireCommands(server.Commands());
        EXPECT_TRUE(wire.contains(QStringLiteral("CWD /d/abs"))) << wire.join(u'|').toStdString();
        EXPECT_EQ(wire.last(), QStringLiteral("CWD /"));
    }
}
