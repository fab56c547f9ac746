#include "component/FtpTransferProgress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

#include "component/FernviewThreadCall.h"
#include "platform/TickCount.h"

namespace {

// Wide enough for any product of two 64-bit values and a small factor.
__extension__ typedef __int128 TWide;

// Exact quotient rounded towards plus infinity.
TWide CeilDiv(TWide numerator, TWide denominator) {
    TWide quotient = numerator / denominator;
    if (numerator % denominator != 0 && (numerator > 0) == (denominator > 0))
        ++quotient;
    return quotient;
}

// Exact quotient rounded to the nearest whole number, halves away from zero.
TWide RoundDiv(TWide numerator, TWide denominator) {
    const TWide doubled = 2 * numerator;
    return doubled >= 0 ? (doubled + denominator) / (2 * denominator)
                        : -((-doubled + denominator) / (2 * denominator));
}

template <typename T> T Saturate(TWide value) {
    if (value > TWide(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (value < TWide(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return T(value);
}

// Pending events are let through at most this often. A transfer reports every network read,
// tens of thousands a second on a fast link, and a pass of the event loop costs far more
// than a read; every 10 ms the window still repaints and answers input smoothly.
constexpr qint64 PendingEventsIntervalMs = 10;

constexpr qint64 SpeedScale = 10000; // TTransferStatistics::SpeedKBs is in ten-thousandths
constexpr double SecondsPerDay = 86400.0;

} // namespace

QString TProgressIndicator::SpeedText(qint64 speedKBs) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const qint64 tenths = (speedKBs + SpeedScale / 20) / (SpeedScale / 10);
    if (tenths % 10 == 0)
        return locale.toString(tenths / 10);
    return locale.toString(double(tenths) / 10.0, 'f', 1);
}

qint64 TProgressIndicator::RemainingSeconds(double remainingDays) {
    return std::max<qint64>(0, std::llround(remainingDays * SecondsPerDay));
}

void TProgressIndicator::LetPendingEventsThrough() {
    static QElapsedTimer sinceLastPass;
    if (sinceLastPass.isValid() && sinceLastPass.elapsed() < PendingEventsIntervalMs)
        return;
    QCoreApplication::processEvents();
    sinceLastPass.start();
}

TProgressIndicator::TProgressIndicator()
    : TickSource(&TickCount32), ProcessMessages(&TProgressIndicator::LetPendingEventsThrough) {}

// Work on another thread (the session's) changes the figures on the indicator's own thread,
// where its handler runs, and waits for that.
void TProgressIndicator::SetPosition(qint64 position) {
    if (QThread::currentThread() != thread()) {
        CallOnThreadOf(this, [&] { SetPosition(position); });
        return;
    }
    if (position == FPosition)
        return;
    FPosition = position;
    if (FOnProgress)
        FOnProgress(this, FPosition, FMaximum);
}

void TProgressIndicator::SetMaximum(qint64 maximum) {
    if (QThread::currentThread() != thread()) {
        CallOnThreadOf(this, [&] { SetMaximum(maximum); });
        return;
    }
    FMaximum = maximum;
    FPosition = 0;
}

void TProgressIndicator::Reset() {
    if (QThread::currentThread() != thread()) {
        CallOnThreadOf(this, [&] { Reset(); });
        return;
    }
    FPosition = 0;
}

void TProgressIndicator::SetStartPosition(qint64 position) {
    if (QThread::currentThread() != thread()) {
        CallOnThreadOf(this, [&] { SetStartPosition(position); });
        return;
    }
    FStartPosition = position;
}

void TProgressIndicator::Start() {
    if (QThread::currentThread() != thread()) {
        CallOnThreadOf(this, [&] { Start(); });
        return;
    }
    Reset();
    FStartPosition = 0;
    FStartTicks = TickSource();
}

TTransferStatistics TProgressIndicator::GetStatistics(qint64 bytesDone) {
    if (QThread::currentThread() != thread())
        return CallOnThreadOf(this, [&] { return GetStatistics(bytesDone); });
    TTransferStatistics stats;
    const std::uint32_t elapsed = TickSource() - FStartTicks; // modulo 2^32
    if (elapsed != 0 && FMaximum > 0) {
        // Bytes per second in steps of 1,000, never 0.
        const qint64 moved = std::max<qint64>(0, bytesDone - FStartPosition);
        const TWide bytesPerSecond = CeilDiv(moved, elapsed) * 1000 + 1;
        stats.Percent = Saturate<qint32>(CeilDiv(TWide(bytesDone) * 100, FMaximum));
        // KB per second: bytes / 1,024, kept in ten-thousandths.
        stats.SpeedKBs = Saturate<qint64>(RoundDiv(bytesPerSecond * 10000, 1024));
        const TWide remainingSeconds = CeilDiv(TWide(FMaximum) - bytesDone, bytesPerSecond);
        stats.RemainingTime = double(remainingSeconds) / 86400.0;
        stats.PercentChanged = stats.Percent > 0 && stats.Percent != FLastPercent;
        FLastPercent = stats.Percent;
    }
    if (ProcessMessages)
        ProcessMessages();
    return stats;
}
