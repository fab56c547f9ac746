#pragma once
#include <QElapsedTimer>
#include <QString>
#include <cstdio>

// The one-line progress display of skerry-ftp on standard error: bytes so far, and with a
// known size the percentage, the speed and the time left, redrawn in place a few times a
// second. Shown only while standard error is a terminal (and not with --quiet): a log file
// or a pipe gets no carriage returns.
class TSkerryFtpProgress {
public:
    explicit TSkerryFtpProgress(bool enabled, std::FILE* stream = stderr);

    static bool StandardErrorIsTerminal();
    bool Enabled() const { return FEnabled; }

    // A transfer begins; total is its size in bytes, 0 when unknown.
    void Begin(qint64 total);
    void Update(qint64 bytes);
    // Shows the transfer's final figures; the next transfer draws over them.
    void End();
    // Ends the line that is shown, so that the shell's prompt starts on a line of its own.
    void Finish();
    // Takes the line away before other text is written to the stream; the next update draws
    // it again.
    void Clear();
    // The size that the next transfer will have, when known before it begins (SIZE).
    void ExpectSize(qint64 size) { FExpected = size; }

    // The text of the line: "12.5 MiB of 40.0 MiB  31%  6.2 MiB/s  0:04 left", or without a
    // known size "12.5 MiB  6.2 MiB/s".
    static QString Line(qint64 bytes, qint64 total, double bytesPerSecond);

private:
    void Draw();

    bool FEnabled;
    std::FILE* FStream;
    bool FActive = false;
    bool FShown = false;
    qint64 FTotal = 0;
    qint64 FBytes = 0;
    qint64 FExpected = 0;
    QElapsedTimer FSinceBegin;
    QElapsedTimer FSinceDraw;
};
