#pragma once
#include "engine/FtpTransferRow.h"

// Moves the files of the transfer queue: the job core implements it over the transfer
// connections. The queue calls Start for each row it runs (never more at a time than its
// parallel count) and Cancel when the user stops a running row. The runner reports back on
// the queue's thread through TFtpTransferQueue::ReportSize, ReportProgress, ReportDone,
// ReportFailed and ReportSkipped; it may do so from inside Start.
class IFtpTransferRunner {
public:
    virtual ~IFtpTransferRunner() = default;

    // Begins moving the row's file; the row (a copy) is in state tsRunning.
    virtual void Start(const TFtpTransferRow& row) = 0;
    // Stops the row's transfer. The queue has already marked the row stopped and counts its
    // slot free: the runner must accept the next Start at once, and whatever it reports for
    // the row afterwards is ignored.
    virtual void Cancel(int rowId) = 0;
};
