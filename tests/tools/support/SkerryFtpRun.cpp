/*
 * Runs the skerry-ftp program as a child process and collects its exit code and output, either
 * over plain pipes or under a pseudo terminal held by a small Python script. Both runners start
 * the child, close its standard input and pass it to Finish, which waits for the end before
 * reading the output. A child that does not start adds a test failure and gives the default
 * result, whose exit code is -1.
 */
#include "tests/tools/support/SkerryFtpRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

TSkerryFtpRun Finish(QProcess& process) {
    EXPECT_TRUE(process.waitForFinished(120000));
    // A crashed child has no meaningful exit code, so it is reported as -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// Holds the terminal: argv[1] lists "prompt:answer" pairs in hex, comma-separated; the rest is
// the program and its arguments.
const char* const TerminalHolder = R"(
import os, pty, sys
answers = [tuple(bytes.fromhex(part) for part in pair.split(":")) for pair in sys.argv[1].split(",") if pair]
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[2], sys.argv[2:])
shown = b""
asked_at = 0
while True:
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        break
    if not chunk:
        break
    shown += chunk
    if answers and shown.find(answers[0][0], asked_at) >= 0:
        asked_at = shown.find(answers[0][0], asked_at) + len(answers[0][0])
        os.write(fd, answers.pop(0)[1] + b"\n")
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(shown)
sys.exit(os.waitstatus_to_exitcode(status))
)";

} // namespace

QString SkerryFtpPath() {
    const QString dir = qEnvironmentVariable("SKERRY_BIN_DIR");
    return QDir(dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir)
        .filePath(QStringLiteral("skerry-ftp"));
}

TSkerryFtpRun RunSkerryFtp(const QStringList& arguments, const QProcessEnvironment& environment,
                           const QByteArray& input) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(SkerryFtpPath(), arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << SkerryFtpPath().toStdString();
        return {};
    }
    process.write(input);
    // The channel closes once the queued input has been written, so the child reads all of it and
    // then meets end of file.
    process.closeWriteChannel();
    return Finish(process);
}

TSkerryFtpRun RunSkerryFtpOnTerminal(const QStringList& arguments, const QProcessEnvironment& environment,
                                     const QList<QPair<QByteArray, QByteArray>>& answers) {
    QStringList pairs;
    // Hex keeps colons and commas inside a prompt or answer apart from the separators: prompt "a:"
    // with answer "b" becomes "613a:62".
    for (const auto& [prompt, answer] : answers)
        pairs << QString::fromLatin1(prompt.toHex() + ':' + answer.toHex());
    QProcess process;
    process.setProcessEnvironment(environment);
    // With -c, Python puts "-c" in argv[0], so the pairs land in argv[1] and the program in
    // argv[2], as the script expects.
    process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{"-c", TerminalHolder, pairs.join(u','), SkerryFtpPath()} + arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start python3";
        return {};
    }
    process.closeWriteChannel();
    return Finish(process);
}
