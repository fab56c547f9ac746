#pragma once
#include <QElapsedTimer>
#include <QString>
#include <cstdio>

// The one-line progress display of skerry-ftp on standard error: bytes so far, and with a
// known size the percentage, the speed and the time left, redrawn in place a few times a
// second. Shown only while standard error is a terminal (and not with --quiet): a log file
// or a pipe gets no carriage returns.
//
// A batch (download, upload) shows one line for the whole batch over all its connections:
// the bytes of the session's own transfers (Begin, Update, End) and those the extra
// connections report (SetParallelBytes), against the batch's size, and the files done.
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
    // A batch of files begins: its size in bytes (0 while unknown) and its number of files.
    void BeginBatch(qint64 totalBytes, qint64 files);
    void SetBatchSize(qint64 totalBytes);
    void SetFiles(qint64 done);
    void SetFileCount(qint64 files);
    // The bytes the extra connections of the batch have moved so far.
    void SetParallelBytes(qint64 bytes);
    // Shows the batch's final figures; transfers are single ones again.
    void EndBatch();

    // The text of the line: "12.5 MiB of 40.0 MiB  31%  6.2 MiB/s  0:04 left", or without a
    // known size "12.5 MiB  6.2 MiB/s".
    static QString Line(qint64 bytes, qint64 total, double bytesPerSecond);
    // The line of a batch: Line and "  3/10 files".
    static QString BatchLine(qint64 bytes, qint64 total, double bytesPerSecond, qint64 filesDone,
                             qint64 files);

private:
    void Draw();
    void DrawSoon();
    qint64 BatchBytes() const { return FSessionDone + FBytes + FParallelBytes; }

    bool FEnabled;
    std::FILE* FStream;
    bool FActive = false;
    bool FShown = false;
    qint64 FTotal = 0;
    qint64 FBytes = 0;
    // The batch running, if any:
    bool FBatch = false;
    qint64 FBatchTotal = 0;
    qint64 FFiles = 0;
    qint64 FFilesDone = 0;
    qint64 FSessionDone = 0; // bytes of the session's transfers that ended
    qint64 FParallelBytes = 0;
    QElapsedTimer FSinceBegin;
    QElapsedTimer FSinceDraw;
};
