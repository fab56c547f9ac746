#include "tools/SkerryFtpProgress.h"

#include <unistd.h>

namespace {

// Redraws per second at most: enough to see it move, little for a slow terminal.
constexpr qint64 DrawIntervalMs = 200;

QString Amount(double bytes) {
    static const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    return unit == 0 ? QStringLiteral("%1 B").arg(qint64(bytes))
                     : QStringLiteral("%1 %2").arg(bytes, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString Duration(qint64 seconds) {
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
            .arg(seconds % 60, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

} // namespace

TSkerryFtpProgress::TSkerryFtpProgress(bool enabled, std::FILE* stream) : FEnabled(enabled), FStream(stream) {}

bool TSkerryFtpProgress::StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

QString TSkerryFtpProgress::Line(qint64 bytes, qint64 total, double bytesPerSecond) {
    const QString speed = Amount(bytesPerSecond) + QStringLiteral("/s");
    if (total <= 0)
        return Amount(double(bytes)) + QStringLiteral("  ") + speed;
    const qint64 percent = qMin<qint64>(100, bytes * 100 / total);
    QString line = QStringLiteral("%1 of %2  %3%  %4")
                       .arg(Amount(double(bytes)), Amount(double(total)))
                       .arg(percent)
                       .arg(speed);
    if (bytesPerSecond > 0 && bytes < total)
        line += QStringLiteral("  %1 left").arg(Duration(qint64(double(total - bytes) / bytesPerSecond + 0.5)));
    return line;
}

QString TSkerryFtpProgress::BatchLine(qint64 bytes, qint64 total, double bytesPerSecond, qint64 filesDone,
                                      qint64 files) {
    return Line(bytes, total, bytesPerSecond) + QStringLiteral("  %1/%2 files").arg(filesDone).arg(files);
}

void TSkerryFtpProgress::Begin(qint64 total) {
    FBytes = 0;
    if (FBatch)
        return; // one transfer of the batch: the batch's figures go on
    FTotal = total;
    FActive = true;
    FShown = false;
    FSinceBegin.start();
    FSinceDraw.invalidate();
}

void TSkerryFtpProgress::Update(qint64 bytes) {
    FBytes = bytes;
    DrawSoon();
}

void TSkerryFtpProgress::End() {
    if (FBatch) {
        FSessionDone += FBytes;
        FBytes = 0;
        DrawSoon();
        return;
    }
    if (!FEnabled || !FActive)
        return;
    Draw();
    FActive = false;
}

void TSkerryFtpProgress::BeginBatch(qint64 totalBytes, qint64 files) {
    FBatch = true;
    FBatchTotal = qMax<qint64>(0, totalBytes);
    FFiles = files;
    FFilesDone = 0;
    FSessionDone = 0;
    FParallelBytes = 0;
    FBytes = 0;
    FActive = true;
    FShown = false;
    FSinceBegin.start();
    FSinceDraw.invalidate();
}

void TSkerryFtpProgress::SetBatchSize(qint64 totalBytes) {
    FBatchTotal = qMax<qint64>(0, totalBytes);
}

void TSkerryFtpProgress::SetFiles(qint64 done) {
    FFilesDone = done;
    DrawSoon();
}

void TSkerryFtpProgress::SetFileCount(qint64 files) {
    FFiles = files;
}

void TSkerryFtpProgress::SetParallelBytes(qint64 bytes) {
    FParallelBytes = bytes;
    DrawSoon();
}

void TSkerryFtpProgress::EndBatch() {
    if (!FBatch)
        return;
    if (FEnabled && FActive)
        Draw();
    FBatch = false;
    FActive = false;
}

void TSkerryFtpProgress::DrawSoon() {
    if (!FEnabled || !FActive)
        return;
    if (FSinceDraw.isValid() && FSinceDraw.elapsed() < DrawIntervalMs)
        return;
    Draw();
}

void TSkerryFtpProgress::Finish() {
    if (!FEnabled || !FShown)
        return;
    std::fputc('\n', FStream);
    std::fflush(FStream);
    FShown = false;
}

void TSkerryFtpProgress::Clear() {
    if (!FEnabled || !FShown)
        return;
    std::fputs("\r\033[K", FStream);
    FShown = false;
    FSinceDraw.invalidate(); // drawn again at the next update
}

void TSkerryFtpProgress::Draw() {
    const double seconds = double(qMax<qint64>(1, FSinceBegin.elapsed())) / 1000.0;
    const qint64 bytes = FBatch ? BatchBytes() : FBytes;
    const QByteArray text =
        (FBatch ? BatchLine(bytes, FBatchTotal, double(bytes) / seconds, FFilesDone, FFiles)
                : Line(bytes, FTotal, double(bytes) / seconds))
            .toUtf8();
    std::fputs("\r\033[K", FStream);
    std::fwrite(text.constData(), 1, size_t(text.size()), FStream);
    std::fflush(FStream);
    FShown = true;
    FSinceDraw.start();
}
