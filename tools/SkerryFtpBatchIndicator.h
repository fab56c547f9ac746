#pragma once
#include <functional>

#include "engine/FtpInterfaces.h"

// A progress figure of a batch (its bytes over every connection, or its files done) handed
// on to skerry-ftp's progress line: the transporters set it as they set the window's.
class TSkerryFtpBatchIndicator : public IProgressIndicator {
public:
    TSkerryFtpBatchIndicator(const std::function<void(qint64 maximum)>& onMaximum,
                             const std::function<void(qint64 position)>& onPosition)
        : FOnMaximum(onMaximum), FOnPosition(onPosition) {}

    void SetPosition(qint64 position) override;
    void SetMaximum(qint64 maximum) override;
    qint64 GetMaximum() const override { return FMaximum; }
    void SetOnProgress(const TFtpProgressEvent& handler) override { FOnProgress = handler; }
    TFtpProgressEvent GetOnProgress() const override { return FOnProgress; }
    void Reset() override { FPosition = 0; }
    void Start() override { FPosition = 0; }
    void SetStartPosition(qint64) override {}
    TTransferStatistics GetStatistics(qint64) override { return {}; }

private:
    std::function<void(qint64)> FOnMaximum;
    std::function<void(qint64)> FOnPosition;
    TFtpProgressEvent FOnProgress;
    qint64 FPosition = 0;
    qint64 FMaximum = 0;
};
