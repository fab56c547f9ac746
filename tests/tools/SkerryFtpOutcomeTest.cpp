// What skerry-ftp tells about a failure: one error line with the server's reply and its code,
// and an exit status for each kind of failure; and its progress display, shown only on a
// terminal.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestFiles.h"
#include "tools/SkerryFtpOutcome.h"

namespace {

// Exit stays -1 when the tool did not start or did not end normally; no test here expects that
// value, so such a run cannot pass for a real exit status.
struct TRun {
    int Exit = -1;
    QByteArray Out;
    QByteArray Err;
};

QString ToolPath() {
    // An unset and an empty variable are treated alike: the tool is then looked for beside the
    // test program.
    const QString dir = qEnvironmentVariable("SKERRY_BIN_DIR");
    return QDir(dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir)
        .filePath(QStringLiteral("skerry-ftp"));
}

TRun Finish(QProcess& process) {
    // QProcess collects both output channels while it waits, so a tool that writes a lot does not
    // block on a full pipe. The limit is two minutes, and running over it is recorded as a
    // failure.
    EXPECT_TRUE(process.waitForFinished(120000));
    // An exit code means something only after a normal exit, so a crash is turned into -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// Runs the tool with its output and error channels on pipes, which makes this the case without a
// terminal.
TRun RunTool(const QStringList& arguments) {
    QProcess process;
    process.start(ToolPath(), arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << ToolPath().toStdString();
        // The failure is already recorded; the default TRun lets the caller carry on with an Exit
        // of -1.
        return {};
    }
    // Gives the tool end of file on standard input, so that a read there cannot wait for input
    // until the time limit.
    process.closeWriteChannel();
    return Finish(process);
}

// The tool with standard output and standard error on a terminal of their own (a pseudo
// terminal held by a small Python program); Out holds everything the terminal showed.
TRun RunOnTerminal(const QStringList& arguments) {
    // The child becomes the tool, while the parent reads the terminal until it closes, which Linux
    // reports as an OSError rather than as an empty read. Only then does it collect the child's
    // status, since a tool blocked on a full terminal buffer would never end. The bytes go out
    // unchanged through sys.stdout.buffer, and the tool's exit status becomes Python's own. A tool
    // killed by signal 11 yields -11, which the system reports as 245.
    static const char* const holder = R"(
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
shown = b""
while True:
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        break
    if not chunk:
        break
    shown += chunk
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(shown)
sys.exit(os.waitstatus_to_exitcode(status))
)";
    QProcess process;
    // With -c, Python sets sys.argv[0] to "-c", so the tool's path is sys.argv[1] and its
    // arguments follow.
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{"-c", holder, ToolPath()} + arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start python3";
        return {};
    }
    process.closeWriteChannel();
    return Finish(process);
}

// Returns the first line with the tool's prefix, without its line break, so callers can compare
// the end of the line too. With no such line the result is empty and fails their comparisons.
QString ErrorLine(const TRun& run) {
    for (const QByteArray& line : run.Err.split('\n'))
        if (line.startsWith("skerry-ftp: "))
            return QString::fromUtf8(line);
    return QString();
}

class SkerryFtpOutcomeTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running without a local folder.
    void SetUp() override { ASSERT_TRUE(Local.isValid()); }
    // The path is filled in last, so a percent sign in it is not taken for a placeholder.
    QString Url(const QString& path) const {
        return QStringLiteral("ftp://%1:%2@%3:%4%5")
            .arg(Server.Username(), Server.Password(), Server.Host())
            .arg(Server.Port())
            .arg(path);
    }
    // The password is the fixed word "secret", which the tests search for in the output to show
    // that it does not leak.
    QString Scripted(const QString& path) const {
        return QStringLiteral("ftp://user:secret@%1:%2%3").arg(Script.Host()).arg(Script.Port()).arg(path);
    }
    // Names the file on disk behind a remote path, so a test can prepare the server's content
    // without going through FTP.
    QString Remote(const QString& relative) const { return Server.Root() + QStringLiteral("/") + relative; }
    QString LocalPath(const QString& relative) const { return Local.path() + QStringLiteral("/") + relative; }

    // GoogleTest builds a new fixture for each test, so rules given to Script last until
    // ClearRules or the end of that test and never reach the next one.
    TFtpTestServer Server;
    TScriptedFtpServer Script;
    QTemporaryDir Local;
};

} // namespace

// A refused login is no failure to connect: the line names the server and quotes its reply.
TEST_F(SkerryFtpOutcomeTest, RefusedLoginIsToldApartFromAConnectionThatFailed) {
    Script.On("PASS", TScriptedAction::Answer("530 Login incorrect.\r\n"));
    const TRun refused = RunTool({"ls", Scripted("/")});
    EXPECT_EQ(refused.Exit, 4);
    EXPECT_EQ(ErrorLine(refused),
              QStringLiteral("skerry-ftp: login refused by 127.0.0.1 port %1: 530 Login incorrect.").arg(Script.Port()))
        << refused.Err.toStdString();
    EXPECT_FALSE(refused.Err.contains("cannot connect"));
    EXPECT_FALSE(refused.Err.contains("secret"));

    // A refusal that echoes the password names it masked.
    Script.ClearRules();
    // The reply now contains the password itself, so quoting it unchanged would print the
    // password.
    Script.On("PASS", TScriptedAction::Answer("530 The password secret is wrong.\r\n"));
    const TRun echoed = RunTool({"ls", Scripted("/")});
    EXPECT_EQ(echoed.Exit, 4);
    EXPECT_TRUE(ErrorLine(echoed).endsWith(": 530 The password **** is wrong.")) << echoed.Err.toStdString();
    EXPECT_FALSE(echoed.Err.contains("secret")) << echoed.Err.toStdString();

    // Against the real server, with a wrong password.
    const TRun wrong = RunTool(
        {"ls", QStringLiteral("ftp://%1:wrong-one@%2:%3/").arg(Server.Username(), Server.Host()).arg(Server.Port())});
    EXPECT_EQ(wrong.Exit, 4);
    EXPECT_TRUE(ErrorLine(wrong).startsWith(
        QStringLiteral("skerry-ftp: login refused by 127.0.0.1 port %1: 530 ").arg(Server.Port())))
        << wrong.Err.toStdString();

    // Nobody listening: the connection itself failed.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The system picked a free port. It must be read before close(), because a server that is not
    // listening reports port 0; after close() nobody answers there.
    const quint16 port = closed.serverPort();
    closed.close();
    const TRun unreachable = RunTool({"ls", QStringLiteral("ftp://127.0.0.1:%1/").arg(port)});
    EXPECT_EQ(unreachable.Exit, 3);
    EXPECT_TRUE(ErrorLine(unreachable).startsWith(QStringLiteral("skerry-ftp: cannot connect to 127.0.0.1 port %1: ").arg(port)))
        << unreachable.Err.toStdString();

    // A server that refuses service in its greeting: could not connect, with its words.
    Script.SetGreeting(TScriptedAction::AnswerThenDrop("421 Too many connections.\r\n"));
    // The PASS rule from above needs no clearing, as the session ends at the greeting, before any
    // login.
    const TRun busy = RunTool({"ls", Scripted("/")});
    EXPECT_EQ(busy.Exit, 3);
    EXPECT_TRUE(ErrorLine(busy).endsWith("421 Too many connections.")) << busy.Err.toStdString();
}

// Each command's failure ends with one line that names what failed and carries the server's
// reply with its code; the exit status tells the kind of failure.
TEST_F(SkerryFtpOutcomeTest, FailuresCarryTheRepliesAndTheirExitStatuses) {
    WriteFile(Remote("dir/a.txt"), "a");
    // The folder exists so that mkdir on it fails.
    QDir().mkpath(Remote("exists"));
    WriteFile(LocalPath("up.txt"), "up");
    // The reply code alone does not settle the status: a 550 for something absent gives 5, while a
    // 550 for a folder that cannot be created gives 8. In the last row the remote file exists and
    // the local folder does not, so the failure is local and gives 1.
    const struct {
        QStringList Arguments;
        int Exit;
        QString Line; // the start of the error line
    } cases[] = {
        {{"get", Url("/absent.txt"), LocalPath("absent.txt")}, 5, "cannot get /absent.txt: 550 "},
        {{"ls", Url("/nowhere")}, 5, "cannot list /nowhere: 550 "},
        {{"download", Url("/nowhere/x"), LocalPath("dl")}, 5, "cannot download /nowhere/x: 550 "},
        {{"rm", Url("/dir/absent")}, 5, "cannot delete /dir/absent: 550 "},
        {{"mv", Url("/dir/absent"), "b.txt"}, 5, "cannot rename /dir/absent: 550 "},
        {{"upload", LocalPath("up.txt"), Url("/nowhere")}, 5, "cannot upload to /nowhere: 550 "},
        {{"mkdir", Url("/exists")}, 8, "cannot create the folder /exists: 550 "},
        {{"get", Url("/dir/a.txt"), LocalPath("no/such/folder/a.txt")}, 1, "cannot get /dir/a.txt: "},
    };
    for (const auto& c : cases) {
        const TRun run = RunTool(c.Arguments);
        const std::string at = c.Arguments.join(' ').toStdString();
        EXPECT_EQ(run.Exit, c.Exit) << at << "\n" << run.Err.toStdString();
        EXPECT_TRUE(ErrorLine(run).startsWith(QStringLiteral("skerry-ftp: ") + c.Line)) << at << "\n"
                                                                                         << run.Err.toStdString();
        // Counted over the whole error output, since ErrorLine looks no further than the first
        // match.
        EXPECT_EQ(run.Err.count("skerry-ftp: "), 1) << at;
        EXPECT_FALSE(run.Err.contains(Server.Password().toUtf8())) << at;
    }
}

// A transfer cut off by the server, and a checksum that disagrees, have statuses of their own.
TEST_F(SkerryFtpOutcomeTest, IncompleteTransferAndFailedIntegrityCheck) {
    // The server has 200000 bytes to send but drops the data connection after 50000, so the tool
    // sees a transfer that began and did not finish.
    TScriptedAction cut = TScriptedAction::Transfer(QByteArray(200000, 'x'));
    cut.DataDropAfter = 50000;
    Script.On("RETR", cut);
    const TRun incomplete = RunTool({"get", Scripted("/big.bin"), LocalPath("big.bin")});
    EXPECT_EQ(incomplete.Exit, 6) << incomplete.Err.toStdString();
    EXPECT_TRUE(ErrorLine(incomplete).startsWith("skerry-ftp: cannot get /big.bin: ")) << incomplete.Err.toStdString();
    // What did arrive must not stand under the target name, where it would look like a complete
    // file.
    EXPECT_FALSE(QFileInfo::exists(LocalPath("big.bin")));

    // Removes the rule that cuts RETR short, so that the next download arrives whole and only its
    // checksum is wrong.
    Script.ClearRules();
    // XSHA256 is announced so that the tool has a checksum command to use.
    Script.SetFeatures({"EPSV", "SIZE", "UTF8", "XSHA256"});
    Script.On("RETR", TScriptedAction::Transfer("content"));
    // 64 hex digits are a well-formed SHA-256 value, but not that of "content", so the reply is
    // readable and the comparison fails.
    Script.On("XSHA256", TScriptedAction::Answer("250 " + QByteArray(64, '0') + "\r\n"));
    const TRun mismatch = RunTool({"get", Scripted("/file.txt"), LocalPath("file.txt")});
    EXPECT_EQ(mismatch.Exit, 7) << mismatch.Err.toStdString();
    EXPECT_TRUE(ErrorLine(mismatch).startsWith("skerry-ftp: cannot get /file.txt: "));
    EXPECT_TRUE(ErrorLine(mismatch).endsWith("250 " + QString(64, u'0'))) << mismatch.Err.toStdString();

    // The server refuses the upload itself.
    Script.On("STOR", TScriptedAction::Answer("553 Could not create file.\r\n"));
    WriteFile(LocalPath("up.txt"), "up");
    // With --force a file already on the server is no reason to stop, so the answer to STOR
    // decides the outcome.
    const TRun refused = RunTool({"--force", "put", LocalPath("up.txt"), Scripted("/up.txt")});
    EXPECT_EQ(refused.Exit, 8) << refused.Err.toStdString();
    EXPECT_EQ(ErrorLine(refused), "skerry-ftp: cannot put /up.txt: 553 Could not create file.");
}

// On a terminal a get shows one line of progress, redrawn in place; in a pipe there is none,
// and --quiet leaves only the error lines.
TEST_F(SkerryFtpOutcomeTest, ProgressLineOnlyOnATerminal) {
    // 3 * 1024 * 1024 bytes are exactly 3.0 MiB, the figure expected in the progress line below.
    WriteFile(Remote("big.bin"), QByteArray(3 * 1024 * 1024, 'b'));
    const TRun shown = RunOnTerminal({"get", Url("/big.bin"), LocalPath("a.bin")});
    EXPECT_EQ(shown.Exit, 0) << shown.Out.toStdString();
    // A carriage return followed by the terminal code that erases to the end of the line: this is
    // how the line is redrawn in place.
    EXPECT_TRUE(shown.Out.contains("\r\033[K")) << shown.Out.toStdString();
    EXPECT_TRUE(shown.Out.contains("3.0 MiB of 3.0 MiB  100%")) << shown.Out.toStdString();
    EXPECT_TRUE(shown.Out.contains("/s")) << shown.Out.toStdString();
    EXPECT_FALSE(shown.Out.contains(Server.Password().toUtf8()));

    const TRun piped = RunTool({"get", Url("/big.bin"), LocalPath("b.bin")});
    EXPECT_EQ(piped.Exit, 0) << piped.Err.toStdString();
    // A pipe adds no carriage returns of its own, so a single one would mean that a progress line
    // was drawn.
    EXPECT_FALSE(piped.Err.contains('\r'));
    EXPECT_FALSE(piped.Err.contains("MiB"));
    EXPECT_FALSE(piped.Out.contains("MiB"));

    const TRun quiet = RunOnTerminal({"--quiet", "get", Url("/big.bin"), LocalPath("c.bin")});
    EXPECT_EQ(quiet.Exit, 0);
    // On the terminal both output channels end up in Out, so an empty Out covers standard error as
    // well.
    EXPECT_TRUE(quiet.Out.isEmpty()) << quiet.Out.toStdString();
    const TRun quietFailure = RunOnTerminal({"--quiet", "get", Url("/absent"), LocalPath("d.bin")});
    EXPECT_EQ(quietFailure.Exit, 5);
    // The terminal turns the line break into "\r\n"; trimmed() drops it before the comparison.
    EXPECT_TRUE(quietFailure.Out.trimmed().startsWith("skerry-ftp: cannot get /absent: 550 "))
        << quietFailure.Out.toStdString();
    // One line break means the error line stands alone, with no progress or summary around it.
    EXPECT_EQ(quietFailure.Out.count('\n'), 1) << quietFailure.Out.toStdString();
}

TEST(SkerryFtpHelp, ListsTheExitStatuses) {
    const TRun help = RunTool({"--help"});
    EXPECT_EQ(help.Exit, 0);
    // simplified() below turns line breaks and runs of spaces into single spaces, so the wrapping
    // and alignment of the help text do not matter.
    for (const char* text : {"--quiet", "3 could not connect", "4 login refused", "5 remote file or folder",
                             "6 transfer incomplete", "7 integrity check failed", "8 refused by the server",
                             "2 bad usage"})
        EXPECT_TRUE(QString::fromUtf8(help.Out).simplified().contains(QString::fromLatin1(text))) << text;
}

// The exit status of each kind of failure, over FTP and over SFTP (whose refusals carry the
// server's status code in the reply text).
TEST(SkerryFtpExitStatus, OneForEachKindOfFailure) {
    // Builds a refusal as the client reports it: Text is the whole message, while Reply holds the
    // code and the server's words separately.
    const auto refused = [](int code, const char* text, const char* reply) {
        TFtpFailure failure;
        failure.Kind = fkRefused;
        failure.Text = QString::fromUtf8(text);
        failure.Reply.Code = code;
        failure.Reply.Text = QStringList{QString::fromUtf8(reply)};
        return failure;
    };
    // Builds a failure without a server reply. Its text says nothing, so the status has to follow
    // from the kind and from whether a transfer was running.
    const auto of = [](TFtpFailureKind kind) {
        TFtpFailure failure;
        failure.Kind = kind;
        failure.Text = QStringLiteral("x");
        return failure;
    };
    // The code 550 stands for several refusals, so the wording decides: "No such file" gives
    // seNotFound and "Permission denied" gives seRefused. An SFTP status counts at the end of the
    // reply only; the same "(SFTP status 2)" inside a quoted name must not turn a refusal into
    // seNotFound.
    const struct {
        const char* Id;
        TFtpFailure Failure;
        // Separates equal kinds: fkClosed gives seIncomplete when true and seFailed when false.
        bool Transfer;
        TSkerryFtpExit Exit;
    } cases[] = {
        {"RETR 550", refused(550, "RETR /x: 550 No such file", "No such file"), true, seNotFound},
        {"STOR 550", refused(550, "STOR /x: 550 Permission denied", "Permission denied"), true, seRefused},
        {"426", refused(426, "RETR /x: 426 aborted", "aborted"), true, seIncomplete},
        {"SFTP no such file", refused(550, "opening /x failed: No such file (SFTP status 2)",
                                      "No such file (SFTP status 2)"),
         true, seNotFound},
        {"SFTP permission denied", refused(550, "opening /x failed: Permission denied (SFTP status 3)",
                                           "Permission denied (SFTP status 3)"),
         true, seRefused},
        {"SFTP failure", refused(550, "removing /x failed: Failure (SFTP status 4)", "Failure (SFTP status 4)"),
         false, seRefused},
        {"SFTP status named inside a name is no status",
         refused(550, "x", "cannot open \"(SFTP status 2)\" here"), false, seRefused},
        {"lost during a transfer", of(fkClosed), true, seIncomplete},
        {"lost otherwise", of(fkClosed), false, seFailed},
        {"host key or TLS", of(fkTls), false, seFailed},
        {"checksum", of(fkChecksum), true, seIntegrity},
        {"local", of(fkLocal), true, seFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkerryFtpOutcome::ExitStatusOf(c.Failure, c.Transfer), c.Exit) << c.Id;
}
