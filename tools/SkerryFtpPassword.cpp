/*
 * Asks a question on the terminal and reads the answer from standard input, with echo off unless
 * the caller wants it. AskOnTerminal keeps the old terminal settings in a global that the signal
 * handler shares, so that either the normal path or the handler puts them back. This shared state
 * allows one question at a time.
 */
#include "tools/SkerryFtpPassword.h"

#include <QByteArray>

#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int CaughtSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The terminal settings to give back; set while echo is off.
termios SavedSettings;
volatile sig_atomic_t EchoIsOff = 0;

void RestoreAndRaise(int signal) {
    if (EchoIsOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedSettings);
    // With the default action back in place, the raised signal ends the program as it would have
    // without the handler.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written <= 0)
            return;
        done += written;
    }
}

// One line of standard input, without its line end; false at once at the end of input.
bool ReadLine(QByteArray& line) {
    char c = 0;
    bool any = false;
    // Byte by byte, so that nothing after the line end is taken from standard input.
    while (::read(STDIN_FILENO, &c, 1) == 1) {
        any = true;
        if (c == '\n')
            break;
        line.append(c);
    }
    if (line.endsWith('\r'))
        line.chop(1);
    // An empty line still counts as an answer: "\n" gives true with line empty.
    return any;
}

} // namespace

bool SkerryFtpPassword::StandardInputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

void SkerryFtpPassword::TellOnTerminal(const QString& text) {
    // To the terminal itself, so that it is seen when standard error is redirected.
    int terminal = ::open("/dev/tty", O_WRONLY | O_CLOEXEC);
    WriteAll(terminal >= 0 ? terminal : STDERR_FILENO, text.toLocal8Bit());
    if (terminal >= 0)
        ::close(terminal);
}

bool SkerryFtpPassword::AskOnTerminal(const QString& prompt, QString& password, bool echo) {
    TellOnTerminal(prompt);
    struct sigaction previous[std::size(CaughtSignals)] = {};
    // When standard input is no terminal this fails, and the line is read without touching
    // settings or signals.
    const bool settingsRead = !echo && tcgetattr(STDIN_FILENO, &SavedSettings) == 0;
    if (settingsRead) {
        struct sigaction restore = {};
        restore.sa_handler = RestoreAndRaise;
        sigemptyset(&restore.sa_mask);
        for (size_t i = 0; i < std::size(CaughtSignals); ++i)
            sigaction(CaughtSignals[i], &restore, &previous[i]);
        termios quiet = SavedSettings;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        // Set before echo goes off, with the handlers already installed: a signal between the two
        // steps then restores settings that are merely unchanged.
        EchoIsOff = 1;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    const bool read = ReadLine(line);
    if (settingsRead) {
        // The reverse order of the setup: the handlers stay until the settings are back.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedSettings);
        EchoIsOff = 0;
        for (size_t i = 0; i < std::size(CaughtSignals); ++i)
            sigaction(CaughtSignals[i], &previous[i], nullptr);
    }
    password = QString::fromLocal8Bit(line);
    line.fill('\0');
    return read;
}
