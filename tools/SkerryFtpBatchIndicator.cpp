/*
 * Passes changed positions and new maximums on to the callbacks; a new maximum zeroes the position
 * silently, so a following position of 0 is not reported.
 */
#include "tools/SkerryFtpBatchIndicator.h"

void TSkerryFtpBatchIndicator::SetPosition(qint64 position) {
    if (position == FPosition)
        return;
    FPosition = position;
    if (FOnPosition)
        FOnPosition(position);
    if (FOnProgress)
        FOnProgress(nullptr, position, FMaximum);
}

void TSkerryFtpBatchIndicator::SetMaximum(qint64 maximum) {
    FMaximum = maximum;
    FPosition = 0;
    if (FOnMaximum)
        FOnMaximum(maximum);
}
