#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/FtpBatchProcessing.h"
#include "ftp/FtpLocalFile.h"
#include "ftp/FtpNameCodec.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"

namespace {
class FtpFileDownloaderTest : public ::testing::Test {
protected:
    FtpFileDownloaderTest() : Session(Server.Host(), Server.Port(), Server.Username(), Server.Password()) {}
    void SetUp() override {
        ASSERT_TRUE(Local.isValid());
        Session.Connect();
        Downloader->SetConnection(Session.Connection);
        Downloader->SetFilesProgress(Progress);
        Downloader->SetLocalDir(Local.path());
    }
    QString Remote(const QString& relative) const { return Server.Root() + QStringLiteral("/") + relative; }
    std::shared_ptr<TFtpFileCollector> Collect(const QString& dir, const QString& dirs,
                                               const QString& files) {
        Session.Ftp.ChangeDir(dir);
        auto collector = std::make_shared<TFtpFileCollector>();
        collector->SetFtp(&Session.Ftp);
        collector->Collect(dirs, files);
        Session.Log.Clear();
        return collector;
    }
    // The lines a download of the given files logs when none is verified or skipped.
    QStringList FileLines(const QStringList& remoteAndLocal) const {
        QStringList lines;
        for (qsizetype i = 0; i + 1 < remoteAndLocal.size(); i += 2)
            lines << "Get " + remoteAndLocal[i] << "-> " + remoteAndLocal[i + 1]
                  << "Verifying transfer integrity ..."
                  << "Transfer integrity verification successful!";
        return lines;
    }

    TFtpTestServer Server;
    TEngineSession Session;
    QTemporaryDir Local;
    std::shared_ptr<TRecordingProgress> Progress = std::make_shared<TRecordingProgress>();
    std::shared_ptr<TFtpFileDownloader> Downloader = std::make_shared<TFtpFileDownloader>();
};
} // namespace

TEST_F(FtpFileDownloaderTest, CopiesATreeWithEmptyFoldersAndNonAsciiNamesFileByFile) {
    WriteFile(Remote(QStringLiteral("pub/proj/a.txt")), "alpha");
    WriteFile(Remote(QStringLiteral("pub/proj/Grüße/日本.txt")), QByteArray(70000, 'j'));
    WriteFile(Remote(QStringLiteral("pub/proj/Grüße/deep/er/z.bin")), QByteArray("\0\r\n\x01", 4));
    WriteFile(Remote(QStringLiteral("pub/proj/.hidden")), "h");
    QDir(Server.Root()).mkpath(QStringLiteral("pub/proj/empty/also-empty"));
    WriteFile(Remote(QStringLiteral("pub/single.txt")), "one");
    WriteFile(Remote(QStringLiteral("pub/other.txt")), "not selected");

    auto collector =
        Collect(QStringLiteral("/pub"), QStringLiteral("proj\r\n"), QStringLiteral("single.txt\r\n"));
    EXPECT_TRUE(Downloader->Download(collector));

    auto expected = Snapshot(Remote(QStringLiteral("pub")));
    expected.remove(QStringLiteral("other.txt"));
    EXPECT_EQ(Snapshot(Local.path()), expected);
    const QStringList lines = Session.Log.Messages();
    EXPECT_EQ(lines.first(), "Create directory \"" + Local.path() + "/proj\"");
    EXPECT_EQ(lines[1], Local.path() + "/proj");
    EXPECT_EQ(lines.last(), QStringLiteral("Ready"));
    EXPECT_EQ(Progress->Positions, (QList<qint64>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(Progress->Calls.isEmpty()); // neither maximum nor start
}

TEST_F(FtpFileDownloaderTest, OnlyFilesLandDirectlyInTheLocalFolder) {
    WriteFile(Remote(QStringLiteral("pub/a.txt")), "a");
    auto collector = Collect(QStringLiteral("/pub"), QString(), QStringLiteral("a.txt\r\n"));
    EXPECT_TRUE(Downloader->Download(collector));
    const QString local = Local.path() + "/a.txt";
    EXPECT_EQ(Session.Log.Messages(), FileLines({"/pub/a.txt", local}) + QStringList{"Ready"});
}

TEST_F(FtpFileDownloaderTest, FromTheRootWithATrailingSeparatorOnTheLocalFolder) {
    WriteFile(Remote(QStringLiteral("docs/b.txt")), "b");
    WriteFile(Remote(QStringLiteral("a.txt")), "a");
    Downloader->SetLocalDir(Local.path() + "/");
    auto collector = Collect(QStringLiteral("/"), QStringLiteral("docs\r\n"), QStringLiteral("a.txt\r\n"));
    EXPECT_TRUE(Downloader->Download(collector));
    const QString root = Local.path();
    EXPECT_EQ(Session.Log.Messages(),
              QStringList({"Create directory \"" + root + "/docs\"", root + "/docs"}) +
                  FileLines({"/a.txt", root + "/a.txt", "/docs/b.txt", root + "/docs/b.txt"}) +
                  QStringList{"Ready"});
}

TEST_F(FtpFileDownloaderTest, ExistingLocalFilesAndFoldersAreKept) {
    WriteFile(Remote(QStringLiteral("pub/d/x.txt")), "server x");
    WriteFile(Remote(QStringLiteral("pub/d/y.txt")), "server y");
    WriteFile(Local.path() + "/d/x.txt", "local x");
    auto collector = Collect(QStringLiteral("/pub"), QStringLiteral("d\r\n"), QString());
    EXPECT_TRUE(Downloader->Download(collector));
    EXPECT_TRUE(
        Session.Log.Contains("Directory \"" + Local.path() + "/d\" exists already; its files go into it"));
    EXPECT_FALSE(Session.Log.Contains("Failed to create directory \"" + Local.path() + "/d\""));
    EXPECT_TRUE(Session.Log.Contains("Skipping \"/pub/d/x.txt\" (file already exists)"));
    EXPECT_EQ(ReadFile(Local.path() + "/d/x.txt"), QByteArray("local x"));
    EXPECT_EQ(ReadFile(Local.path() + "/d/y.txt"), QByteArray("server y"));
    EXPECT_EQ(Progress->Positions, (QList<qint64>{1, 2}));
}

// A failed file ends nothing but itself: the files after it still arrive, and the last line
// names it with the server's reason instead of "Ready".
TEST_F(FtpFileDownloaderTest, GoesOnAfterAFailedFileAndNamesItAtTheEndWithoutReady) {
    WriteFile(Remote(QStringLiteral("pub/1.txt")), "1");
    WriteFile(Remote(QStringLiteral("pub/2.txt")), "2");
    WriteFile(Remote(QStringLiteral("pub/3.txt")), "3");
    auto collector =
        Collect(QStringLiteral("/pub"), QString(), QStringLiteral("1.txt\r\n2.txt\r\n3.txt\r\n"));
    QFile::remove(Remote(QStringLiteral("pub/2.txt")));
    EXPECT_FALSE(Downloader->Download(collector));
    const QStringList lines = Session.Log.Messages();
    EXPECT_TRUE(lines.contains(QStringLiteral("Failed to get /pub/2.txt")));
    EXPECT_EQ(
        lines.last(),
        QStringLiteral("1 of 3 files could not be fetched: /pub/2.txt (550 No such file or directory.)"));
    EXPECT_FALSE(Session.Log.Contains(QStringLiteral("Ready")));
    EXPECT_EQ(FolderEntries(Local.path()), (QStringList{"1.txt", "3.txt"}));
    EXPECT_EQ(Progress->Positions, (QList<qint64>{1, 2})); // the files that arrived
}

// Collected paths outside the base, or with names that cannot be local names, are refused
// one by one; the rest still arrives, and the download does not report success.
TEST_F(FtpFileDownloaderTest, RefusesPathsOutsideTheBaseOrWithUnusableNames) {
    WriteFile(Remote(QStringLiteral("pub/ok.txt")), "ok");
    WriteFile(Remote(QStringLiteral("pub/a\\b.txt")), "backslash");
    WriteFile(Remote(QStringLiteral("other/x.txt")), "outside");
    WriteFile(Remote(QStringLiteral("pubX/y.txt")), "outside too");
    Session.Ftp.ChangeDir(QStringLiteral("/pub"));
    auto collector = std::make_shared<TFixedCollector>(
        QStringList{"/other", "/pub/sub/../..", "/pub"},
        QStringList{"/other/x.txt", "/pubX/y.txt", "/pub/../other/x.txt", "/pub/a\\b.txt", "/pub/./ok.txt",
                    "/pub//ok.txt", "/pub/ok.txt"});
    EXPECT_FALSE(Downloader->Download(collector));
    EXPECT_EQ(Snapshot(Local.path()),
              (QMap<QString, QByteArray>{{"a\\b.txt", "backslash"}, {"ok.txt", "ok"}}));
    EXPECT_TRUE(
        Session.Log.Contains(QStringLiteral("Refusing \"/other/x.txt\": it does not lie below \"/pub\"")));
    EXPECT_TRUE(
        Session.Log.Contains(QStringLiteral("Refusing \"/pubX/y.txt\": it does not lie below \"/pub\"")));
    EXPECT_TRUE(Session.Log.Contains(
        QStringLiteral("Refusing \"/pub/../other/x.txt\": \"..\" cannot be a local name")));
    // A backslash is an ordinary byte of a Linux name.
    EXPECT_FALSE(Session.Log.Mentions(QStringLiteral("\"a\\b.txt\" cannot be a local name")));
    // What was refused keeps the download from reporting success.
    EXPECT_EQ(Session.Log.Messages().last(),
              QStringLiteral("Not complete: 8 entries were left out, their names cannot be used"));
    EXPECT_FALSE(Session.Log.Contains(QStringLiteral("Ready")));
    EXPECT_FALSE(QFileInfo::exists(Local.path() + "/../x.txt"));
}

// Some servers answer PWD with a trailing "/": the collected paths then read "/pub//docs",
// and the base is still cut so that every file lands inside the local folder.
TEST(FtpFileDownloaderPwd, ABaseEndingInASlashStillPlacesEveryFile) {
    TScriptedFtpServer server;
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/pub/docs/\" is current.\r\n"), 2);
    server.On(QStringLiteral("PWD"), TScriptedAction::Answer("257 \"/pub/\" is current.\r\n"));
    server.On(QStringLiteral("LIST"), TScriptedAction::Transfer("-rw-r--r-- 1 u g 5 Jan 01 2020 a.txt\r\n"));
    server.On(QStringLiteral("RETR"), TScriptedAction::Transfer("hello"));
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
    session.Connect();
    auto collector = std::make_shared<TFtpFileCollector>();
    collector->SetFtp(&session.Ftp);
    collector->Collect(QStringLiteral("docs\r\n"), QStringLiteral("top.txt\r\n"));
    QTemporaryDir local;
    TFtpFileDownloader downloader;
    downloader.SetConnection(session.Connection);
    downloader.SetLocalDir(local.path());
    EXPECT_TRUE(downloader.Download(collector)) << session.Log.Messages().join(u'|').toStdString();
    EXPECT_EQ(Snapshot(local.path()),
              (QMap<QString, QByteArray>{{"docs", "<dir>"}, {"docs/a.txt", "hello"}, {"top.txt", "hello"}}));
}

// LIST shows "name -> target" without saying whether the target is a folder. A link is never
// walked: a link to a folder of the tree becomes a local link to the same relative place, a
// link to a folder outside the selection is left out with a line, and a link to a file is a
// file with its target's bytes, whatever size the listing gives the link itself.
TEST(FtpFileDownloaderLinks, LinksOfUnknownKindAreEnteredToLearnTheirKind) {
    for (const bool mlsd : {false, true}) {
        TFtpTestServerOptions options;
        options.Mlsd = mlsd;
        TFtpTestServer server(options);
        const QString root = server.Root();
        WriteFile(root + QStringLiteral("/real/inner.txt"), "inner");
        WriteFile(root + QStringLiteral("/sel/f.txt"), "f");
        WriteFile(root + QStringLiteral("/sel/sub dir/g.txt"), "g");
        ASSERT_TRUE(QFile::link(QStringLiteral("../real"), root + QStringLiteral("/sel/dirlink")));
        ASSERT_TRUE(QFile::link(QStringLiteral("f.txt"), root + QStringLiteral("/sel/filelink")));
        // Listed before and after the real folder: either way the real one keeps its name.
        ASSERT_TRUE(QFile::link(QStringLiteral("sub dir"), root + QStringLiteral("/sel/a-inside")));
        ASSERT_TRUE(QFile::link(QStringLiteral("sub dir"), root + QStringLiteral("/sel/z-inside")));
        TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
        session.Connect();
        auto collector = std::make_shared<TFtpFileCollector>();
        collector->SetFtp(&session.Ftp);
        collector->SetLogger(session.Log.Logger);
        collector->Collect(QStringLiteral("sel\r\n"), QString());
        QTemporaryDir local;
        TFtpFileDownloader downloader;
        downloader.SetConnection(session.Connection);
        downloader.SetLocalDir(local.path());
        const std::string log = session.Log.Messages().join(u'|').toStdString();
        EXPECT_TRUE(downloader.Download(collector)) << mlsd << log;
        QMap<QString, QByteArray> expected{{"sel", "<dir>"},       {"sel/f.txt", "f"},
                                           {"sel/filelink", "f"}, {"sel/sub dir", "<dir>"},
                                           {"sel/sub dir/g.txt", "g"}, {"sel/a-inside", "<dir>"},
                                           {"sel/z-inside", "<dir>"}};
        // MLSD shows the link to the outside folder as a plain folder of its own: a whole copy.
        if (mlsd) {
            expected.insert("sel/dirlink", "<dir>");
            expected.insert("sel/dirlink/inner.txt", "inner");
        }
        EXPECT_EQ(Snapshot(local.path()), expected) << mlsd << log;
        for (const char* link : {"a-inside", "z-inside"}) {
            const QFileInfo info(local.path() + QStringLiteral("/sel/") + QLatin1String(link));
            EXPECT_TRUE(info.isSymLink()) << mlsd << link;
            EXPECT_EQ(QFile::symLinkTarget(info.filePath()), local.path() + QStringLiteral("/sel/sub dir"));
        }
        EXPECT_FALSE(QFileInfo(local.path() + QStringLiteral("/sel/filelink")).isSymLink());
        EXPECT_EQ(session.Log.Contains(QStringLiteral(
                      "Skipping link \"/sel/dirlink\": the folder it leads to is not known to lie inside "
                      "the selection")),
                  !mlsd)
            << mlsd << log;
    }
}

// Linux names are bytes: names that are not UTF-8 are made local from the server's bytes, so
// two names that differ in such a byte land as two files and a folder keeps its own bytes.
TEST_F(FtpFileDownloaderTest, NamesThatAreNotUtf8LandUnderTheirOwnBytes) {
    const QByteArray root = QFile::encodeName(Server.Root());
    const QList<QByteArray> names{"caf\xe9/caf\xe9.txt", "caf\xe9/caf\xe8.txt"};
    ASSERT_EQ(::mkdir((root + "/caf\xe9").constData(), 0755), 0);
    for (const QByteArray& name : names) {
        const int fd = ::open((root + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, name.constData(), size_t(name.size())), name.size());
        ::close(fd);
    }
    auto collector = Collect(QStringLiteral("/"), TFtpNameCodec::Decode("caf\xe9\r\n"), QString());
    ASSERT_EQ(collector->GetFiles().size(), 2);
    EXPECT_TRUE(Downloader->Download(collector));
    const QByteArray local = QFile::encodeName(Local.path());
    for (const QByteArray& name : names) {
        QFile file;
        TFtpLocalFile::OpenForReading(file, TFtpNameCodec::Decode(local + '/' + name),
                                      QStringLiteral("test"));
        EXPECT_EQ(file.readAll(), name);
    }
    EXPECT_FALSE(Session.Log.Mentions(QStringLiteral("Skipping")));
    // Qt removes no name that is not UTF-8: both folders are emptied by their bytes.
    std::filesystem::remove_all((local + "/caf\xe9").toStdString());
    std::filesystem::remove_all((root + "/caf\xe9").toStdString());
}

// A size that SIZE of the path confirms stands for the file (MLST may give a link's own); a
// short copy that SIZE does not confirm is still incomplete.
TEST(FtpFileDownloaderLinks, ACopyShorterThanMlstSaysIsCompleteOnlyWhenSizeConfirmsIt) {
    for (const char* size : {"6", "7", ""}) {
        TScriptedFtpServer server;
        server.SetFeatures({QStringLiteral("EPSV"), QStringLiteral("SIZE"), QStringLiteral("MDTM"),
                            QStringLiteral("MLST type*;size*;modify*;")});
        server.On(QStringLiteral("MLST"),
                  TScriptedAction::Answer("250-Facts\r\n modify=20200101000000;size=7;type=file; /f\r\n250 End\r\n"));
        if (*size)
            server.On(QStringLiteral("SIZE"), TScriptedAction::Answer("213 " + QByteArray(size) + "\r\n"));
        server.On(QStringLiteral("RETR"), TScriptedAction::Transfer("top!!!"));
        TEngineSession session(server.Host(), server.Port(), QStringLiteral("u"), QStringLiteral("pw"));
        session.Connect();
        session.Ftp.SetTransferType(ftBinary);
        QTemporaryDir local;
        const bool complete = QByteArray(size) == "6";
        EXPECT_EQ(session.Connection->GetFile(QStringLiteral("/f"), local.filePath(QStringLiteral("f"))), complete)
            << size;
        EXPECT_EQ(QFileInfo::exists(local.filePath(QStringLiteral("f"))), complete) << size;
        EXPECT_EQ(session.Log.Mentions(QStringLiteral("the server sent 6 of the 7 bytes expected")), !complete)
            << size << session.Log.Messages().join(u'|').toStdString();
    }
}
