#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/FtpPartialDownload.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestFiles.h"

namespace {
struct TRun {
    int Exit = -1;
    QByteArray Out;
    QByteArray Err;
};

// The tool is built beside the test executables; SKERRY_BIN_DIR names that folder when set.
QString ToolPath() {
    const QString dir = qEnvironmentVariable("SKERRY_BIN_DIR");
    return QDir(dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir)
        .filePath(QStringLiteral("skerry-ftp"));
}

TRun RunTool(const QStringList& arguments, const QByteArray& input = QByteArray(),
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(ToolPath(), arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << ToolPath().toStdString();
        return {};
    }
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// Runs the tool with the dynamic loader naming on standard error every file it maps (glibc's
// LD_DEBUG=files): whatever the process loads, at start or later, shows up there.
TRun RunToolShowingLoadedFiles(const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    environment.remove(QStringLiteral("LD_DEBUG_OUTPUT"));
    return RunTool(arguments, QByteArray(), environment);
}

// The lines of the loader's output that name TLS machinery: Qt's TLS plugins, OpenSSL.
QList<QByteArray> TlsFilesLoaded(const QByteArray& loaderOutput) {
    static const QRegularExpression tls(QStringLiteral("file=\\S*(plugins/tls/|libssl|libcrypto\\.)"));
    QList<QByteArray> lines;
    for (const QByteArray& line : loaderOutput.split('\n'))
        if (tls.match(QString::fromUtf8(line)).hasMatch())
            lines.append(line);
    return lines;
}

// The lines of the loader's output that name SSH machinery: the SFTP module, libssh.
QList<QByteArray> SshFilesLoaded(const QByteArray& loaderOutput) {
    static const QRegularExpression ssh(QStringLiteral("file=\\S*(libskerry-sftp|libssh\\.)"));
    QList<QByteArray> lines;
    for (const QByteArray& line : loaderOutput.split('\n'))
        if (ssh.match(QString::fromUtf8(line)).hasMatch())
            lines.append(line);
    return lines;
}

class SkerryFtpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Local.isValid()); }
    // An address with the password in it.
    QString Url(const QString& path) const {
        return QStringLiteral("ftp://%1:%2@%3:%4%5")
            .arg(Server.Username(), Server.Password(), Server.Host())
            .arg(Server.Port())
            .arg(path);
    }
    // An address without the password (given on standard input).
    QString BareUrl(const QString& path) const {
        return QStringLiteral("ftp://%1@%2:%3%4")
            .arg(Server.Username(), Server.Host())
            .arg(Server.Port())
            .arg(path);
    }
    QString Remote(const QString& relative) const { return Server.Root() + QStringLiteral("/") + relative; }
    QString LocalPath(const QString& relative) const { return Local.path() + QStringLiteral("/") + relative; }
    // Runs the tool and checks that the password shows up nowhere.
    TRun Run(const QStringList& arguments, const QByteArray& input = QByteArray()) {
        TRun run = RunTool(QStringList{"--log-level", "debug"} + arguments, input);
        EXPECT_FALSE(run.Out.contains(Server.Password().toUtf8())) << run.Out.toStdString();
        EXPECT_FALSE(run.Err.contains(Server.Password().toUtf8())) << run.Err.toStdString();
        return run;
    }

    TFtpTestServer Server;
    QTemporaryDir Local;
};
} // namespace

TEST(SkerryFtpUsage, BadUsageExitsWithTwo) {
    const QList<QStringList> cases{
        {},
        {"frobnicate", "ftp://h/"},
        {"ls"},
        {"get", "ftp://h/x"},
        {"mv", "ftp://h/x"},
        {"--bogus", "ls", "ftp://h/"},
        {"--log-level", "loud", "ls", "ftp://h/"},
        {"ls", "http://h/"},
        {"ls", "ftp:///x"},
        {"ls", "ftp://h:99999/"},
        {"ls", "ftp://[::1/"},
        {"ls", "ftps://h/"},
        {"--trust-fingerprint", "SHA256:12:34", "ls", "ftp://h/"},
        {"ls", "ftp://h/", "--trust-fingerprint"},
        {"--parallel", "0", "download", "ftp://h/x", "d"},
        {"--parallel=11", "download", "ftp://h/x", "d"},
        {"--parallel", "some", "download", "ftp://h/x", "d"},
        {"download", "ftp://h/x", "d", "--parallel"},
        {"ls", "sftp://h:0/"},
        {"--tls", "ls", "sftp://h/"},
        {"--active", "get", "sftp://h/x", "x"},
        {"--identity", "key", "ls", "ftp://h/"},
        {"--trust-host-key", "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "ls", "ftpes://h/"},
        {"--trust-host-key", "SHA256:12:34", "ls", "sftp://h/"},
    };
    for (const QStringList& args : cases) {
        const TRun run = RunTool(args);
        EXPECT_EQ(run.Exit, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.Err.contains("usage: skerry-ftp")) << args.join(' ').toStdString();
    }
    const TRun help = RunTool({"--help"});
    EXPECT_EQ(help.Exit, 0);
    EXPECT_TRUE(help.Out.contains("usage: skerry-ftp"));
    EXPECT_TRUE(help.Err.isEmpty());
}

TEST_F(SkerryFtpTest, ListsOneEntryPerLineWithEscapedControlCharacters) {
    WriteFile(Remote("pub/a.txt"), "12345");
    WriteFile(Remote("pub/tab\there"), "");
    QDir().mkpath(Remote("pub/sub"));
    const TRun run = Run({"ls", Url("/pub")});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    QList<QByteArray> lines = run.Out.split('\n');
    lines.removeAll(QByteArray());
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 3) << run.Out.toStdString();
    EXPECT_EQ(lines[0].left(2), QByteArray("d\t"));
    EXPECT_TRUE(lines[0].endsWith("\tsub"));
    EXPECT_EQ(lines[1], QByteArray("f\t0\ttab\\x09here"));
    EXPECT_EQ(lines[2], QByteArray("f\t5\ta.txt"));
    EXPECT_TRUE(run.Err.contains("Setting working directory to /pub\n")) << run.Err.toStdString();

    EXPECT_EQ(Run({"ls", Url("/nowhere")}).Exit, 5);
}

// A plain session starts quickly: no TLS backend, no OpenSSL, no system certificates.
TEST_F(SkerryFtpTest, APlainSessionLoadsNoTlsMachinery) {
    WriteFile(Remote("pub/a.txt"), "12345");
    const TRun run = RunToolShowingLoadedFiles({"ls", Url("/pub")});
    EXPECT_EQ(run.Exit, 0) << run.Err.right(2000).toStdString();
    EXPECT_TRUE(run.Out.contains("\ta.txt")) << run.Out.toStdString();
    ASSERT_TRUE(run.Err.contains("file=")) << "the loader named no files";
    const QList<QByteArray> tls = TlsFilesLoaded(run.Err);
    EXPECT_TRUE(tls.isEmpty()) << tls.join('\n').toStdString();
    // Nor the SSH machinery: SFTP comes as a module loaded at the first SFTP connect.
    const QList<QByteArray> ssh = SshFilesLoaded(run.Err);
    EXPECT_TRUE(ssh.isEmpty()) << ssh.join('\n').toStdString();
}

TEST_F(SkerryFtpTest, GetAndPutOneFileWithPercentEscapesAndThePasswordFromStandardInput) {
    WriteFile(Remote("with space/Grüße.txt"), "grüße");
    const TRun get =
        Run({"--password-stdin", "get", BareUrl("/with%20space/Gr%C3%BC%C3%9Fe.txt"), LocalPath("g.txt")},
            Server.Password().toUtf8() + "\n");
    EXPECT_EQ(get.Exit, 0) << get.Err.toStdString();
    EXPECT_EQ(ReadFile(LocalPath("g.txt")), QByteArray("grüße"));
    EXPECT_TRUE(get.Err.contains("Get /with space/Grüße.txt\n")) << get.Err.toStdString();
    EXPECT_TRUE(get.Err.contains("Transfer integrity verification successful!"));

    // Into a folder: the remote name is kept.
    EXPECT_EQ(Run({"get", Url("/with%20space/Gr%C3%BC%C3%9Fe.txt"), Local.path()}).Exit, 0);
    EXPECT_EQ(ReadFile(LocalPath("Grüße.txt")), QByteArray("grüße"));

    const TRun missing = Run({"get", Url("/absent.txt"), LocalPath("absent.txt")});
    EXPECT_EQ(missing.Exit, 5);
    EXPECT_FALSE(QFileInfo::exists(LocalPath("absent.txt")));

    WriteFile(LocalPath("up.bin"), QByteArray(300000, 'u'));
    EXPECT_EQ(Run({"put", LocalPath("up.bin"), Url("/with%20space/")}).Exit, 0);
    EXPECT_EQ(ReadFile(Remote("with space/up.bin")), QByteArray(300000, 'u'));
    EXPECT_EQ(Run({"put", LocalPath("no-such-file"), Url("/x")}).Exit, 1);
}

// get onto an existing file keeps it and fails with a clear message; --force replaces it by
// the same safe path as every download (a failed get leaves it as it was).
TEST_F(SkerryFtpTest, GetOntoAnExistingFileFailsUnlessForced) {
    WriteFile(Remote("new.txt"), "new content");
    WriteFile(LocalPath("here.txt"), "old content");
    const TRun kept = Run({"get", Url("/new.txt"), LocalPath("here.txt")});
    EXPECT_EQ(kept.Exit, 1);
    EXPECT_TRUE(kept.Err.contains("exists already; give --force to replace it")) << kept.Err.toStdString();
    EXPECT_EQ(ReadFile(LocalPath("here.txt")), QByteArray("old content"));

    const TRun failed = Run({"--force", "get", Url("/absent.txt"), LocalPath("here.txt")});
    EXPECT_EQ(failed.Exit, 5); // not found
    EXPECT_EQ(ReadFile(LocalPath("here.txt")), QByteArray("old content"));

    const TRun forced = Run({"--force", "get", Url("/new.txt"), LocalPath("here.txt")});
    EXPECT_EQ(forced.Exit, 0) << forced.Err.toStdString();
    EXPECT_EQ(ReadFile(LocalPath("here.txt")), QByteArray("new content"));
    EXPECT_EQ(FolderEntries(Local.path()), QStringList{"here.txt"});
}

TEST_F(SkerryFtpTest, WrongPasswordIsARefusedLogin) {
    const TRun run = RunTool({"--password-stdin", "ls", BareUrl("/")}, "not-the-password\n");
    EXPECT_EQ(run.Exit, 4);
    EXPECT_FALSE(run.Err.contains("not-the-password"));
}

TEST_F(SkerryFtpTest, DownloadUploadAndRemoveATree) {
    WriteFile(Remote("pub/tree/a.txt"), "a");
    WriteFile(Remote("pub/tree/日本/b.txt"), QByteArray(50000, 'b'));
    QDir().mkpath(Remote("pub/tree/empty"));
    const TRun down = Run({"--json", "download", Url("/pub/tree"), LocalPath("dl")});
    EXPECT_EQ(down.Exit, 0) << down.Err.toStdString();
    // The session's connection and four more (the default) for the walk and the files;
    // --parallel 1 keeps to the one.
    EXPECT_EQ(Server.Commands().filter(QStringLiteral("USER ")).size(), 5);
    EXPECT_EQ(ReadFile(LocalPath("dl/tree/a.txt")), QByteArray("a"));
    EXPECT_EQ(ReadFile(LocalPath("dl/tree/日本/b.txt")), QByteArray(50000, 'b'));
    EXPECT_TRUE(QFileInfo(LocalPath("dl/tree/empty")).isDir());
    EXPECT_TRUE(down.Err.endsWith("Ready\n"));
    const QList<QByteArray> outLines = down.Out.trimmed().split('\n');
    const QJsonObject figures = QJsonDocument::fromJson(outLines.last()).object();
    EXPECT_EQ(figures.value("files").toInt(), 2);
    EXPECT_EQ(figures.value("directories").toInt(), 3);
    EXPECT_GE(figures.value("bytes").toInteger(), 50001);
    EXPECT_TRUE(figures.contains("seconds"));

    // A single file through download, on one connection.
    Server.ClearCommands();
    EXPECT_EQ(Run({"--parallel", "1", "download", Url("/pub/tree/a.txt"), LocalPath("one")}).Exit, 0);
    EXPECT_EQ(Server.Commands().filter(QStringLiteral("USER ")).size(), 1);
    EXPECT_EQ(ReadFile(LocalPath("one/a.txt")), QByteArray("a"));

    QDir().mkpath(Remote("back"));
    const TRun up = Run({"upload", LocalPath("dl/tree"), LocalPath("one/a.txt"), Url("/back")});
    EXPECT_EQ(up.Exit, 0) << up.Err.toStdString();
    EXPECT_EQ(ReadFile(Remote("back/tree/日本/b.txt")), QByteArray(50000, 'b'));
    EXPECT_EQ(ReadFile(Remote("back/a.txt")), QByteArray("a"));
    EXPECT_TRUE(QFileInfo(Remote("back/tree/empty")).isDir());
    // Again: the folder exists now and is filled, as put replaces a file.
    WriteFile(LocalPath("dl/tree/c.txt"), "c");
    EXPECT_EQ(Run({"upload", LocalPath("dl/tree"), Url("/back")}).Exit, 0);
    EXPECT_EQ(ReadFile(Remote("back/tree/c.txt")), QByteArray("c"));

    const TRun rm = Run({"rm", Url("/back/tree")});
    EXPECT_EQ(rm.Exit, 0) << rm.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Remote("back/tree")));
    EXPECT_TRUE(rm.Err.contains("Delete /back/tree/日本/b.txt\n")); // debug lines shown
    EXPECT_EQ(Run({"rm", Url("/back/absent")}).Exit, 5);
}

// A partial copy of an earlier run is continued with --continue (or -c) only; put --continue
// sends only what a shorter remote file lacks.
TEST_F(SkerryFtpTest, ContinuesPartialTransfersWhenAsked) {
    QByteArray content(500 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 7919) % 251);
    WriteFile(Remote("big.bin"), content);
    const QString target = LocalPath("big.bin");
    const TFtpPartialDownload partial(target);
    const auto leavePartial = [&] {
        WriteFile(partial.DataFile(), content.left(200 * 1024));
        TFtpRemoteIdentity identity;
        identity.Source =
            QStringLiteral("ftp://%1@%2:%3/big.bin").arg(Server.Username(), Server.Host()).arg(Server.Port());
        identity.Size = content.size();
        const QDateTime modified = QFileInfo(Remote("big.bin")).lastModified().toUTC();
        identity.Modified =
            modified.addMSecs(-modified.time().msec()); // the server's facts are whole seconds
        QString error;
        ASSERT_TRUE(partial.WriteIdentity(identity, error)) << error.toStdString();
    };
    const QString restAt = QStringLiteral("REST %1").arg(200 * 1024 - 64 * 1024);

    leavePartial();
    const TRun fresh = Run({"get", Url("/big.bin"), target});
    EXPECT_EQ(fresh.Exit, 0) << fresh.Err.toStdString();
    EXPECT_EQ(ReadFile(target), content);
    EXPECT_TRUE(fresh.Err.contains("from the beginning: continuing was not asked for"))
        << fresh.Err.toStdString();
    EXPECT_FALSE(Server.Commands().contains(restAt));

    for (const char* option : {"--continue", "-c"}) {
        QFile::remove(target);
        leavePartial();
        Server.ClearCommands();
        const TRun resumed = Run({QString::fromUtf8(option), "get", Url("/big.bin"), target});
        EXPECT_EQ(resumed.Exit, 0) << option << resumed.Err.toStdString();
        EXPECT_EQ(ReadFile(target), content) << option;
        EXPECT_TRUE(resumed.Err.contains("Resuming /big.bin at 204800 bytes")) << resumed.Err.toStdString();
        EXPECT_TRUE(Server.Commands().contains(restAt)) << option;
        EXPECT_FALSE(QFileInfo::exists(partial.DataFile()));
        EXPECT_FALSE(QFileInfo::exists(partial.InfoFile()));
    }

    // The server holds the first 100 KiB of the upload.
    WriteFile(LocalPath("up.bin"), content);
    WriteFile(Remote("up.bin"), content.left(100 * 1024));
    Server.ClearCommands();
    const TRun put = Run({"--continue", "put", LocalPath("up.bin"), Url("/up.bin")});
    EXPECT_EQ(put.Exit, 0) << put.Err.toStdString();
    EXPECT_EQ(ReadFile(Remote("up.bin")), content);
    EXPECT_TRUE(Server.Commands().contains(QStringLiteral("REST 102400")))
        << Server.Commands().join(u',').toStdString();
    EXPECT_TRUE(put.Err.contains("Transfer integrity verification successful!")) << put.Err.toStdString();
}

// A second program on a partial copy that another one is writing (here: this test, holding
// its lock as a window would) says so and stops; the partial copy stays as it was.
TEST_F(SkerryFtpTest, APartialCopyAnotherProgramWritesIsLeftAlone) {
    WriteFile(Remote("big.bin"), QByteArray(300 * 1024, 'b'));
    const QString target = LocalPath("big.bin");
    const TFtpPartialDownload partial(target);
    WriteFile(partial.DataFile(), QByteArray(1000, 'b'));
    TFtpRemoteIdentity identity;
    identity.Source = QStringLiteral("ftp://someone@192.0.2.1:21/big.bin");
    identity.Size = 300 * 1024;
    identity.Modified = QDateTime::currentDateTimeUtc();
    QString error;
    ASSERT_TRUE(partial.WriteIdentity(identity, error)) << error.toStdString();
    const QByteArray record = ReadFile(partial.InfoFile());
    const int held = ::open(QFile::encodeName(partial.DataFile()).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const TRun run = Run({"get", Url("/big.bin"), target});
    ::close(held);
    EXPECT_EQ(run.Exit, 1); // a local failure
    EXPECT_TRUE(run.Err.contains("another download is writing its partial copy")) << run.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(ReadFile(partial.DataFile()), QByteArray(1000, 'b'));
    EXPECT_EQ(ReadFile(partial.InfoFile()), record);
}

TEST_F(SkerryFtpTest, MakeDirAndMove) {
    EXPECT_EQ(Run({"mkdir", Url("/new%20dir")}).Exit, 0);
    EXPECT_TRUE(QFileInfo(Remote("new dir")).isDir());
    EXPECT_EQ(Run({"mkdir", Url("/new%20dir")}).Exit, 8);
    WriteFile(Remote("new dir/old.txt"), "o");
    EXPECT_EQ(Run({"mv", Url("/new%20dir/old.txt"), "neu.txt"}).Exit, 0);
    EXPECT_EQ(ReadFile(Remote("new dir/neu.txt")), QByteArray("o"));
    EXPECT_EQ(Run({"mv", Url("/new%20dir/old.txt"), "again.txt"}).Exit, 5);
    // A name that would split the command line is refused before anything is sent.
    const TRun hostile = Run({"mkdir", Url("/x%0D%0ADELE%20new%20dir/neu.txt")});
    EXPECT_EQ(hostile.Exit, 1);
    EXPECT_TRUE(hostile.Err.contains("contains a line break or NUL character")) << hostile.Err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Remote("new dir/neu.txt")));
}

// Many servers replace an existing target on RNTO: mv refuses that unless --force, whether
// the server offers MLST or is asked with SIZE and CWD.
TEST(SkerryFtpMove, RefusesToReplaceUnlessForced) {
    for (const bool mlsd : {true, false}) {
        TFtpTestServerOptions options;
        options.Mlsd = mlsd;
        TFtpTestServer server(options);
        const QString root = server.Root();
        const auto url = [&server](const QString& path) {
            return QStringLiteral("ftp://%1:%2@%3:%4%5")
                .arg(server.Username(), server.Password(), server.Host())
                .arg(server.Port())
                .arg(path);
        };
        WriteFile(root + "/a.txt", "new");
        WriteFile(root + "/b.txt", "old");
        WriteFile(root + "/dir/keep.txt", "k");
        QDir().mkpath(root + "/folder");
        for (const QString& target : {QStringLiteral("b.txt"), QStringLiteral("folder"),
                                      QStringLiteral("dir/keep.txt"), QStringLiteral("dir")}) {
            const TRun refused = RunTool({"mv", url("/a.txt"), target});
            EXPECT_EQ(refused.Exit, 1) << mlsd << target.toStdString() << refused.Err.toStdString();
            EXPECT_TRUE(refused.Err.contains("\"" + target.toUtf8() +
                                             "\" exists on the server already; give "
                                             "--force to replace it"))
                << refused.Err.toStdString();
            EXPECT_EQ(refused.Err.count("skerry-ftp: "), 1) << refused.Err.toStdString();
        }
        EXPECT_FALSE(server.Commands().contains(QStringLiteral("RNFR a.txt")));
        EXPECT_EQ(ReadFile(root + "/a.txt"), QByteArray("new"));
        EXPECT_EQ(ReadFile(root + "/b.txt"), QByteArray("old"));
        EXPECT_EQ(ReadFile(root + "/dir/keep.txt"), QByteArray("k"));

        const TRun free = RunTool({"mv", url("/a.txt"), "dir/c.txt"});
        EXPECT_EQ(free.Exit, 0) << free.Err.toStdString();
        EXPECT_EQ(ReadFile(root + "/dir/c.txt"), QByteArray("new"));
        const TRun forced = RunTool({"--force", "mv", url("/dir/c.txt"), "../b.txt"});
        EXPECT_EQ(forced.Exit, 0) << forced.Err.toStdString();
        EXPECT_EQ(ReadFile(root + "/b.txt"), QByteArray("new"));
        EXPECT_FALSE(QFileInfo::exists(root + "/dir/c.txt"));
    }
}

// put keeps a remote file as get keeps a local one: --force replaces it, --continue goes on
// with it.
TEST_F(SkerryFtpTest, PutOntoAnExistingRemoteFileFailsUnlessForced) {
    WriteFile(Remote("there.txt"), "old content");
    WriteFile(LocalPath("there.txt"), "new content");
    const TRun kept = Run({"put", LocalPath("there.txt"), Url("/there.txt")});
    EXPECT_EQ(kept.Exit, 1);
    EXPECT_TRUE(kept.Err.contains("\"/there.txt\" exists on the server already; give --force to replace it"))
        << kept.Err.toStdString();
    EXPECT_EQ(ReadFile(Remote("there.txt")), QByteArray("old content"));
    EXPECT_TRUE(Server.Commands().filter(QStringLiteral("STOR")).isEmpty());

    // Into a folder: the local name is the one looked for.
    EXPECT_EQ(Run({"put", LocalPath("there.txt"), Url("/")}).Exit, 1);
    EXPECT_EQ(ReadFile(Remote("there.txt")), QByteArray("old content"));

    const TRun forced = Run({"--force", "put", LocalPath("there.txt"), Url("/there.txt")});
    EXPECT_EQ(forced.Exit, 0) << forced.Err.toStdString();
    EXPECT_EQ(ReadFile(Remote("there.txt")), QByteArray("new content"));
}

// --quiet says each failure once; --json tells a failure as one, with its status and line.
TEST_F(SkerryFtpTest, QuietAndJsonTellAFailureOnce) {
    WriteFile(Remote("here.txt"), "here");
    const QString wrongPassword =
        QStringLiteral("ftp://%1:wrong@%2:%3/").arg(Server.Username(), Server.Host()).arg(Server.Port());
    const struct {
        QStringList Arguments;
        int Exit;
        QByteArray Line;
    } cases[] = {
        {{"get", Url("/absent.txt"), LocalPath("absent.txt")},
         5,
         "skerry-ftp: cannot get /absent.txt: 550 No such file or directory."},
        {{"ls", wrongPassword},
         4,
         "skerry-ftp: login refused by " + Server.Host().toUtf8() + " port " +
             QByteArray::number(Server.Port()) + ": 530 Authentication failed."},
        {{"mkdir", Url("/here.txt")}, 8, "skerry-ftp: cannot create the folder /here.txt: 550 "},
    };
    for (const auto& c : cases) {
        const std::string at = c.Arguments.join(' ').toStdString();
        const TRun quiet = RunTool(QStringList{"--quiet"} + c.Arguments);
        EXPECT_EQ(quiet.Exit, c.Exit) << at;
        EXPECT_TRUE(quiet.Err.startsWith(c.Line)) << at << "\n" << quiet.Err.toStdString();
        EXPECT_EQ(quiet.Err.count('\n'), 1) << at << "\n" << quiet.Err.toStdString();

        const TRun json = RunTool(QStringList{"--quiet", "--json"} + c.Arguments);
        EXPECT_EQ(json.Exit, c.Exit) << at;
        const QJsonObject report = QJsonDocument::fromJson(json.Out).object();
        EXPECT_EQ(report.value("exit").toInt(-1), c.Exit) << at << json.Out.toStdString();
        EXPECT_TRUE(("skerry-ftp: " + report.value("error").toString().toUtf8()).startsWith(c.Line))
            << at << json.Out.toStdString();
        EXPECT_FALSE(report.contains("bytes")) << json.Out.toStdString();
    }
    const TRun done = RunTool({"--json", "get", Url("/here.txt"), LocalPath("here.txt")});
    EXPECT_EQ(done.Exit, 0);
    EXPECT_EQ(QJsonDocument::fromJson(done.Out).object().value("bytes").toInt(), 4) << done.Out.toStdString();
    const TRun help = RunTool({"--help"});
    EXPECT_TRUE(help.Out.contains("--json ")) << help.Out.toStdString();
}

namespace {
// A server whose login leads into /home/user rather than "/", as on servers whose logins are
// not chrooted.
TFtpTestServerOptions HomeLogin(bool ipv6 = false) {
    TFtpTestServerOptions options;
    options.LoginDir = QStringLiteral("/home/user");
    options.Ipv6 = ipv6;
    return options;
}
} // namespace

// RFC 1738: the path of ftp://host/pub/file is pub/file in the login folder; an escaped slash
// (or a second slash) makes it absolute; escapes decode to the name's bytes; an IPv6 address
// stands in brackets.
TEST(SkerryFtpAddresses, MeanWhatTheyMeanElsewhere) {
    for (const bool ipv6 : {false, true}) {
        TFtpTestServer server(HomeLogin(ipv6));
        const QString root = server.Root();
        QDir().mkpath(root + "/home/user");
        WriteFile(root + "/home/user/pub/file.txt", "below the login folder");
        WriteFile(root + "/pub/file.txt", "below the root");
        WriteFile(root + "/home/user/a b/c%d.txt", "space and percent");
        WriteFile(root + "/home/user/\u00e9t\u00e9.txt", "utf-8");
        {
            std::ofstream latin1((QFile::encodeName(root) + "/home/user/caf\xe9.txt").toStdString());
            latin1 << "latin-1";
        }
        QTemporaryDir local;
        const QString authority = QStringLiteral("ftp://%1:%2@%3:%4")
                                      .arg(server.Username(), server.Password(), server.Host())
                                      .arg(server.Port());
        const struct {
            const char* Path;
            QByteArray Content;
        } cases[] = {
            {"/pub/file.txt", "below the login folder"},
            {"/%2Fpub/file.txt", "below the root"},
            {"/%2fpub/file.txt", "below the root"},
            {"//pub/file.txt", "below the root"},
            {"/%2Fhome/user/pub/file.txt", "below the login folder"},
            {"/a%20b/c%25d.txt", "space and percent"},
            {"/%C3%A9t%C3%A9.txt", "utf-8"},
            {"/caf%E9.txt", "latin-1"},
        };
        int n = 0;
        for (const auto& c : cases) {
            const QString target = local.filePath(QString::number(++n));
            const TRun run = RunTool({"get", authority + QString::fromUtf8(c.Path), target});
            EXPECT_EQ(run.Exit, 0) << ipv6 << c.Path << "\n" << run.Err.toStdString();
            EXPECT_EQ(ReadFile(target), c.Content) << ipv6 << c.Path;
        }
        // No path, or an empty one, is the login folder.
        for (const QString& address : {authority, authority + "/"}) {
            const TRun listing = RunTool({"ls", address});
            EXPECT_EQ(listing.Exit, 0) << listing.Err.toStdString();
            EXPECT_TRUE(listing.Out.contains("\tpub\n")) << listing.Out.toStdString();
            EXPECT_TRUE(listing.Out.contains("\ta b\n")) << listing.Out.toStdString();
        }
        const TRun rootListing = RunTool({"ls", authority + "/%2F"});
        EXPECT_EQ(rootListing.Exit, 0);
        EXPECT_TRUE(rootListing.Out.contains("\thome\n")) << rootListing.Out.toStdString();
        // The login folder itself is no entry to delete.
        EXPECT_EQ(RunTool({"rm", authority + "/"}).Exit, 1);
        EXPECT_TRUE(QFileInfo::exists(root + "/home/user/pub/file.txt"));
    }
}

namespace {
// Runs the tool on a pseudo-terminal: answer is typed once the prompt shows. Gives what the
// terminal showed and the exit status.
TRun RunOnTerminal(const QStringList& arguments, const QByteArray& prompt, const QByteArray& answer) {
    std::vector<std::string> words{ToolPath().toStdString()};
    for (const QString& argument : arguments)
        words.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    TRun run;
    if (child < 0) {
        ADD_FAILURE() << "forkpty failed";
        return run;
    }
    bool answered = false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 200) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0)
            break; // the child is gone: EIO on the master
        run.Out.append(buffer, got);
        if (!answered && run.Out.contains(prompt)) {
            answered = true;
            EXPECT_EQ(write(master, answer.constData(), size_t(answer.size())), answer.size());
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
} // namespace

// An address without a password, on a terminal: the password is asked for and never shown.
TEST_F(SkerryFtpTest, AsksForThePasswordOnATerminalWithoutEcho) {
    WriteFile(Remote("pub/a.txt"), "a");
    const QByteArray prompt =
        "Password for " + Server.Username().toUtf8() + "@" + Server.Host().toUtf8() + ": ";
    const TRun run = RunOnTerminal({"ls", BareUrl("/pub")}, prompt, Server.Password().toUtf8() + "\n");
    EXPECT_EQ(run.Exit, 0) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(prompt)) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains("f\t1\ta.txt")) << run.Out.toStdString();
    EXPECT_FALSE(run.Out.contains(Server.Password().toUtf8())) << run.Out.toStdString();
    EXPECT_TRUE(Server.Commands().contains(QStringLiteral("PASS ****")));

    // Not a terminal: nothing is asked (the login is refused for the empty password).
    const TRun piped = RunTool({"ls", BareUrl("/pub")});
    EXPECT_EQ(piped.Exit, 4);
    EXPECT_FALSE(piped.Err.contains("Password for")) << piped.Err.toStdString();
}

// A download or upload over N connections shows one line for the whole batch while standard
// error is a terminal: bytes of every connection against the batch's size, percent, speed
// and files done.
TEST_F(SkerryFtpTest, ADownloadShowsOneProgressLineOverAllItsConnections) {
    for (int i = 0; i < 8; ++i)
        WriteFile(Remote(QStringLiteral("pub/tree/f%1.bin").arg(i)), QByteArray(512 * 1024, char('a' + i)));
    for (const char* parallel : {"4", "1"}) {
        const QString target = LocalPath(QStringLiteral("dl") + QLatin1String(parallel));
        const TRun run =
            RunOnTerminal({"--parallel", parallel, "download", Url("/pub/tree"), target}, "", "");
        EXPECT_EQ(run.Exit, 0) << parallel << run.Out.toStdString();
        EXPECT_TRUE(run.Out.contains("\r\033[K")) << parallel << run.Out.toStdString();
        EXPECT_TRUE(run.Out.contains("4.0 MiB of 4.0 MiB  100%")) << parallel << run.Out.toStdString();
        EXPECT_TRUE(run.Out.contains("/s  8/8 files")) << parallel << run.Out.toStdString();
        EXPECT_EQ(ReadFile(target + QStringLiteral("/tree/f7.bin")), QByteArray(512 * 1024, 'h')) << parallel;
        // The same line for an upload.
        ASSERT_TRUE(QDir().mkpath(Remote(QStringLiteral("up") + QLatin1String(parallel))));
        const TRun up = RunOnTerminal({"--parallel", parallel, "upload", target + QStringLiteral("/tree"),
                                       Url(QStringLiteral("/up") + QLatin1String(parallel))},
                                      "", "");
        EXPECT_EQ(up.Exit, 0) << parallel << up.Out.toStdString();
        EXPECT_TRUE(up.Out.contains("4.0 MiB of 4.0 MiB  100%")) << parallel << up.Out.toStdString();
        EXPECT_TRUE(up.Out.contains("/s  8/8 files")) << parallel << up.Out.toStdString();
    }
    // Not on a terminal: no progress line.
    const TRun piped = RunTool({"download", Url("/pub/tree"), LocalPath("piped")});
    EXPECT_EQ(piped.Exit, 0) << piped.Err.toStdString();
    EXPECT_FALSE(piped.Err.contains("files\r")) << piped.Err.toStdString();
    EXPECT_FALSE(piped.Err.contains("MiB")) << piped.Err.toStdString();
}

// Over one connection as over four, an upload goes on past failed files, says each failure
// in a line of its own (also with --quiet, and then only those), and exits with the kind of
// the first: refused by the server (8), or a transfer the server broke off (6).
TEST(SkerryFtpBatchFailures, ExitWithTheKindOfTheFirstFailure) {
    const struct {
        const char* Id;
        QByteArray Second; // the reply to the second STOR
        QByteArray Fourth; // the reply to the fourth
        int Exit;          // with one connection, where the second STOR is the first to fail
    } cases[] = {
        {"refused_first", "553 Could not create file.\r\n", "426 Connection closed; transfer aborted.\r\n",
         8},
        {"broken_first", "426 Connection closed; transfer aborted.\r\n", "553 Could not create file.\r\n", 6},
    };
    QTemporaryDir local;
    QStringList files;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
        files << local.filePath(QLatin1String(name));
        WriteFile(files.last(), name);
    }
    for (const auto& c : cases) {
        for (const char* parallel : {"1", "4"}) {
            for (const bool quiet : {false, true}) {
                const std::string at = std::string(c.Id) + " parallel " + parallel + (quiet ? " quiet" : "");
                TScriptedFtpServer server;
                server.On(QStringLiteral("STOR"), TScriptedAction::Answer(c.Second), 2);
                server.On(QStringLiteral("STOR"), TScriptedAction::Answer(c.Fourth), 4);
                QStringList arguments =
                    QStringList{"--parallel", parallel, "upload"} + files +
                    QStringList{
                        QStringLiteral("ftp://user:pw@%1:%2/up").arg(server.Host()).arg(server.Port())};
                if (quiet)
                    arguments.prepend(QStringLiteral("--quiet"));
                const TRun run = RunTool(arguments);
                const std::string err = run.Err.toStdString();
                EXPECT_EQ(server.StoredFiles().size(), 3) << at << err; // the other files went
                QList<QByteArray> failures;
                for (const QByteArray& line : run.Err.split('\n'))
                    if (line.startsWith("skerry-ftp: "))
                        failures << line;
                ASSERT_EQ(failures.size(), 2) << at << err;
                for (const QByteArray& line : failures)
                    EXPECT_TRUE(line.startsWith("skerry-ftp: cannot put ")) << at << err;
                // The first line tells the first failure; its kind is the exit status.
                EXPECT_TRUE(failures.first().contains(": 553 ") || failures.first().contains(": 426 "))
                    << at << err;
                EXPECT_EQ(run.Exit, failures.first().contains(": 553 ") ? 8 : 6) << at << err;
                if (QByteArray(parallel) == "1") {
                    EXPECT_EQ(run.Exit, c.Exit) << at << err;
                    EXPECT_TRUE(failures.first().startsWith("skerry-ftp: cannot put b.txt: ")) << at << err;
                }
                if (quiet)
                    EXPECT_EQ(run.Err.count('\n'), 2) << at << err;
                else
                    EXPECT_TRUE(run.Err.contains("2 of 5 files could not be put: ")) << at << err;
            }
        }
    }
}

// A download's failure on the local side is told by its file too, and the others arrive.
TEST_F(SkerryFtpTest, ADownloadNamesAFileThatCouldNotLandAndFetchesTheOthers) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        WriteFile(Remote(QStringLiteral("t/") + QLatin1String(name)), name);
    for (const char* parallel : {"1", "4"}) {
        const QString target = LocalPath(QStringLiteral("dl") + QLatin1String(parallel));
        ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/t/b.txt"))); // a folder in the way
        const TRun run = RunTool({"--parallel", parallel, "download", Url("/t"), target});
        EXPECT_EQ(run.Exit, 1) << parallel << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains("skerry-ftp: cannot get /t/b.txt: a local folder \"" + target.toUtf8() +
                                     "/t/b.txt\" is in the way\n"))
            << parallel << run.Err.toStdString();
        EXPECT_EQ(ReadFile(target + QStringLiteral("/t/a.txt")), QByteArray("a.txt")) << parallel;
        EXPECT_EQ(ReadFile(target + QStringLiteral("/t/c.txt")), QByteArray("c.txt")) << parallel;
    }
}

TEST_F(SkerryFtpTest, ActiveModeAndAsciiType) {
    WriteFile(Remote("text.txt"), "one\r\ntwo\r\n");
    const TRun run = Run({"--active", "--ascii", "--json", "get", Url("/text.txt"), LocalPath("text.txt")});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_EQ(ReadFile(LocalPath("text.txt")), QByteArray("one\ntwo\n"));
    // The converted file cannot have the server's checksum: that difference is no failure.
    EXPECT_TRUE(run.Err.contains("Transfer integrity not confirmed: the ASCII type converted line ends"))
        << run.Err.toStdString();
    EXPECT_FALSE(Server.Commands().filter(QRegularExpression("^(EPRT|PORT) ")).isEmpty());
    EXPECT_TRUE(Server.Commands().contains(QStringLiteral("TYPE A")));
    EXPECT_EQ(QJsonDocument::fromJson(run.Out.trimmed()).object().value("files").toInt(), 1);
}

// A folder holding two links to itself, as a new user tried it: the download ends with one
// line per skipped link and the folder's own file.
TEST_F(SkerryFtpTest, DownloadOfAFolderLinkingToItselfEnds) {
    WriteFile(Remote("loop/f.txt"), "f");
    ASSERT_TRUE(QFile::link(".", Remote("loop/l1")));
    ASSERT_TRUE(QFile::link(".", Remote("loop/l2")));
    const TRun down = Run({"download", Url("/loop"), LocalPath("dl")});
    EXPECT_EQ(down.Exit, 0) << down.Err.toStdString();
    EXPECT_TRUE(down.Err.contains("Skipping \"/loop/l1\"")) << down.Err.toStdString();
    EXPECT_TRUE(down.Err.contains("Skipping \"/loop/l2\"")) << down.Err.toStdString();
    EXPECT_EQ(ReadFile(LocalPath("dl/loop/f.txt")), QByteArray("f"));
    EXPECT_FALSE(QFileInfo::exists(LocalPath("dl/loop/l1/f.txt")));
}

// rm removes links themselves, selected or met inside the tree: what they point at stays.
TEST_F(SkerryFtpTest, RemoveNeverDeletesThroughALink) {
    WriteFile(Remote("keep/precious.txt"), "precious");
    WriteFile(Remote("del/own.txt"), "own");
    ASSERT_TRUE(QFile::link("../keep", Remote("del/inner-link")));
    ASSERT_TRUE(QFile::link("keep", Remote("top-link")));
    const TRun inside = Run({"rm", Url("/del")});
    EXPECT_EQ(inside.Exit, 0) << inside.Err.toStdString();
    const TRun selected = Run({"rm", Url("/top-link")});
    EXPECT_EQ(selected.Exit, 0) << selected.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Remote("del")));
    EXPECT_FALSE(QFileInfo(Remote("top-link")).isSymLink());
    EXPECT_EQ(ReadFile(Remote("keep/precious.txt")), QByteArray("precious"));
}

// A FIFO given to put or upload is refused at once with a line; nothing waits for a writer.
TEST_F(SkerryFtpTest, PutAndUploadOfAFifoFailAtOnce) {
    const QString fifo = LocalPath("pipe");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const TRun put = Run({"put", fifo, Url("/")});
    EXPECT_EQ(put.Exit, 1);
    EXPECT_TRUE(put.Err.contains("not a regular file")) << put.Err.toStdString();
    const TRun upload = Run({"upload", fifo, Url("/")});
    EXPECT_EQ(upload.Exit, 1);
    EXPECT_TRUE(upload.Err.contains("Skipping \"" + fifo.toUtf8() + "\": not a regular file or folder"))
        << upload.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Remote("pipe")));
}

namespace {
// skerry-ftp against a server that insists on TLS, with a self-signed certificate: refused
// until its fingerprint is trusted.
class SkerryFtpTlsTest : public ::testing::Test {
protected:
    SkerryFtpTlsTest() : Server(Options()) {}
    static TFtpTestServerOptions Options() {
        TFtpTestServerOptions options;
        options.TlsCertificate = TTestCertificates::Get().SelfSigned().Certificate;
        options.TlsKey = TTestCertificates::Get().SelfSigned().Key;
        options.RequireTlsReuse = true;
        return options;
    }
    QString Url(const QString& scheme, const QString& path) const {
        return QStringLiteral("%1://%2:%3@%4:%5%6")
            .arg(scheme, Server.Username(), Server.Password(), Server.Host())
            .arg(Server.Port())
            .arg(path);
    }
    QString Fingerprint() const {
        return TTestCertificates::Fingerprint(TTestCertificates::Get().SelfSigned().Certificate);
    }

    TFtpTestServer Server;
    QTemporaryDir Local;
};
} // namespace

TEST_F(SkerryFtpTlsTest, RefusesAnUnverifiedCertificateAndNamesItsFingerprint) {
    for (const QStringList& args :
         {QStringList{"ls", Url("ftpes", "/")}, QStringList{"--tls", "ls", Url("ftp", "/")}}) {
        const TRun run = RunTool(args);
        EXPECT_EQ(run.Exit, 3) << args.join(' ').toStdString();
        EXPECT_TRUE(run.Err.contains("--trust-fingerprint " + Fingerprint().toUtf8()))
            << run.Err.toStdString();
        EXPECT_FALSE(run.Err.contains(Server.Password().toUtf8()));
    }
    EXPECT_TRUE(Server.Commands().filter(QStringLiteral("USER")).isEmpty())
        << Server.Commands().join(' ').toStdString();
}

// The counterpart of APlainSessionLoadsNoTlsMachinery: the same check sees the TLS backend of
// a session that asks for TLS.
TEST_F(SkerryFtpTlsTest, ASessionWithTlsLoadsTheTlsBackend) {
    const QString trust = QStringLiteral("--trust-fingerprint=") + Fingerprint();
    const TRun run = RunToolShowingLoadedFiles({trust, "ls", Url("ftpes", "/")});
    EXPECT_EQ(run.Exit, 0) << run.Err.right(2000).toStdString();
    EXPECT_FALSE(TlsFilesLoaded(run.Err).isEmpty());
}

TEST_F(SkerryFtpTlsTest, TransfersOverTlsWithATrustedFingerprint) {
    const QByteArray content = QByteArray("over tls\n").repeated(70000);
    QFile file(Local.filePath("up.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const QString trust = QStringLiteral("--trust-fingerprint=") + Fingerprint();
    const TRun put =
        RunTool({"--log-level", "info", trust, "put", Local.filePath("up.bin"), Url("ftpes", "/up.bin")});
    EXPECT_EQ(put.Exit, 0) << put.Err.toStdString();
    EXPECT_TRUE(put.Err.contains("TLS: TLSv1.")) << put.Err.toStdString();
    EXPECT_EQ(ReadFile(Server.Root() + "/up.bin"), content);
    const TRun get =
        RunTool({"--active", "--tls", trust, "get", Url("ftp", "/up.bin"), Local.filePath("down.bin")});
    EXPECT_EQ(get.Exit, 0) << get.Err.toStdString();
    EXPECT_EQ(ReadFile(Local.filePath("down.bin")), content);
    EXPECT_EQ(Server.Commands().filter(QStringLiteral("PROT P")).size(), 2);
    for (const QString& event : Server.TlsEvents())
        EXPECT_EQ(event, QStringLiteral("data-tls reused"));
}

// The demo server that scripts/run starts serves its folder to a client with the demo login.
TEST(SkerryDemoServer, ServesItsFolderWithTheDemoLogin) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    WriteFile(root.filePath(QStringLiteral("hello.txt")), "hello");
    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(SKERRY_SOURCE_DIR "/scripts/demo_ftp_server.py"), QStringLiteral("--root"),
                  root.path(), QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(server.waitForStarted(10000));
    while (!server.canReadLine() && server.state() == QProcess::Running)
        server.waitForReadyRead(1000);
    const int port = server.readLine().trimmed().toInt();
    ASSERT_GT(port, 0) << server.readAllStandardError().toStdString();

    const TRun run = RunTool({"ls", QStringLiteral("ftp://demo:demo@127.0.0.1:%1/").arg(port)});
    server.terminate();
    server.waitForFinished(10000);
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QByteArray("f\t5\thello.txt\n"));
}

// The tool's session agrees on UTF-8 names as every connection of a session does: both forms
// of the option where the server announces UTF8 (a refusal of both leaves UTF-8 on), none
// where it does not.
TEST(SkerryFtpUtf8, AgreesOnUtf8AsEveryConnectionDoes) {
    const struct {
        const char* Id;
        QList<int> Refused; // which OPTS commands the server refuses (1-based)
        bool AnnouncesUtf8;
        QStringList Opts;
    } cases[] = {
        {"usual_form_only", {1}, true, {"OPTS UTF-8 ON", "OPTS UTF8 ON"}},
        {"refuses_both", {1, 2}, true, {"OPTS UTF-8 ON", "OPTS UTF8 ON"}},
        {"dashed_form_taken", {}, true, {"OPTS UTF-8 ON"}},
        {"no_utf8", {}, false, {}},
    };
    for (const auto& c : cases) {
        TScriptedFtpServer server;
        for (int occurrence : c.Refused)
            server.On(QStringLiteral("OPTS"), TScriptedAction::Answer("501 Option not understood.\r\n"),
                      occurrence);
        if (!c.AnnouncesUtf8)
            server.SetFeatures({QStringLiteral("EPRT"), QStringLiteral("EPSV"), QStringLiteral("SIZE")});
        const TRun run =
            RunTool({"ls", QStringLiteral("ftp://user:pw@%1:%2/").arg(server.Host()).arg(server.Port())});
        EXPECT_EQ(run.Exit, 0) << c.Id << run.Err.toStdString();
        EXPECT_EQ(server.Commands().filter(QRegularExpression(QStringLiteral("^OPTS "))), c.Opts) << c.Id;
    }
}

// The look for an existing remote file goes through the session facade and the client's own
// type: one TYPE for the look (SIZE answers for the binary form) and the upload after it.
TEST(SkerryFtpPut, LooksForTheRemoteFileWithTheSessionsOwnType) {
    TFtpTestServerOptions options;
    options.Mlsd = false; // the look asks SIZE
    TFtpTestServer server(options);
    QTemporaryDir local;
    WriteFile(local.filePath(QStringLiteral("new.txt")), "new content");
    const TRun run = RunTool({"put", local.filePath(QStringLiteral("new.txt")),
                              QStringLiteral("ftp://%1:%2@%3:%4/new.txt")
                                  .arg(server.Username(), server.Password(), server.Host())
                                  .arg(server.Port())});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_EQ(ReadFile(server.Root() + QStringLiteral("/new.txt")), QByteArray("new content"));
    const QStringList commands = server.Commands();
    EXPECT_EQ(commands.filter(QRegularExpression(QStringLiteral("^TYPE "))), QStringList({"TYPE I"}))
        << commands.join(u' ').toStdString();
    const qsizetype type = commands.indexOf(QStringLiteral("TYPE I"));
    const qsizetype size = commands.indexOf(QStringLiteral("SIZE /new.txt"));
    EXPECT_TRUE(type >= 0 && size > type) << commands.join(u' ').toStdString();
}
