#include "ftp/FtpWaitHook.h"

#include "ftp/FtpDeadline.h"

int TFtpWaitHook::WaitMs(const QDeadlineTimer& deadline) const {
    const int remaining = FtpDeadline::RemainingMs(deadline);
    return IsSet() ? qMin(remaining, SliceMs) : remaining;
}

void TFtpWaitHook::Tick() const {
    if (!IsSet() || FRunning)
        return;
    if (FSinceLastCall.isValid() && FSinceLastCall.elapsed() < SliceMs)
        return;
    struct TRunning {
        bool& Flag;
        explicit TRunning(bool& flag) : Flag(flag) { Flag = true; }
        ~TRunning() { Flag = false; }
    };
    {
        const TRunning running(FRunning);
        (*FHandler)();
    }
    FSinceLastCall.start();
    if (AfterCall)
        AfterCall();
}
