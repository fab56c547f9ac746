#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

#include "engine/FtpInterfaces.h"

// Measures one progress figure (the bytes of a file or the files of a batch): position and
// maximum with a change event, and the percentage, speed and remaining time since Start.
// Every statistics request also lets the application process pending events (at most every
// 10 ms) through ProcessMessages, for a transfer that a host runs on the GUI thread itself. The
// OnProgress sender is the indicator itself. Held through IProgressIndicator; it has no QObject
// parent. Work on another thread changes it on its own thread (the GUI thread) and waits.
class TProgressIndicator : public QObject, public IProgressIndicator {
public:
    // Millisecond tick count, 32 bits, wrapping; differences are taken modulo 2^32.
    using TTickSource = std::function<std::uint32_t()>;

    TProgressIndicator();

    void SetPosition(qint64 position) override;
    void SetMaximum(qint64 maximum) override;
    qint64 GetMaximum() const override { return FMaximum; }
    void SetOnProgress(const TFtpProgressEvent& handler) override { FOnProgress = handler; }
    TFtpProgressEvent GetOnProgress() const override { return FOnProgress; }
    void Reset() override;
    void Start() override;
    TTransferStatistics GetStatistics(qint64 bytesDone) override;

    qint64 Position() const { return FPosition; }
    // The position the measured transfer started at (a continued download's resume point):
    // the speed and the remaining time count only what moved beyond it. Start sets it to 0.
    void SetStartPosition(qint64 position) override;
    qint64 StartPosition() const { return FStartPosition; }
    qint32 LastPercent() const { return FLastPercent; }
    std::uint32_t StartTicks() const { return FStartTicks; }

    // The texts of a statistics record's figures, the same wherever they are shown: the
    // speed (SpeedKBs, in ten-thousandths of a KB per second) with the pattern "0.#", at most
    // one decimal, rounded, without thousands grouping and with the locale's decimal
    // separator; and the remaining time (RemainingTime, in days) as whole seconds, rounded,
    // never negative (a position beyond the maximum leaves nothing to wait for).
    static QString SpeedText(qint64 speedKBs);
    static qint64 RemainingSeconds(double remainingDays);

    // Lets the application process its pending events, at most once every 10 ms however
    // often it is called; shared by every indicator and the end of each transfer.
    static void LetPendingEventsThrough();

    // Replaceable for tests: the clock and the processing of pending events.
    TTickSource TickSource;
    std::function<void()> ProcessMessages;

private:
    qint64 FPosition = 0;
    qint64 FMaximum = 0;
    qint64 FStartPosition = 0;
    TFtpProgressEvent FOnProgress;
    qint32 FLastPercent = 0;
    std::uint32_t FStartTicks = 0;
};
