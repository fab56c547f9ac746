#pragma once
#include <atomic>
#include <exception>
#include <functional>
#include <vector>

#include "view/FtpNavigationHistory.h"

// The commands of the component, each run as a job through TMwFernview::RunCommand.
enum TFernviewCommandKind {
    ckConnect,
    ckDisconnect,
    ckRefresh,
    ckChangeDir,
    ckOpen, // OpenSelected: a folder (ChangeDir) or one file
    ckDownload,
    ckUpload,
    ckDelete,
    ckRename,
    ckNewFolder
};

// What one run of a command asks of the runner once its own work is done.
struct TFernviewCommandRun {
    bool ListFolder = false; // list the folder, also when the work was stopped
    bool Listed = false;     // set by the runner: that listing completed
    // How the folder listed joins the history of folders (a step back or forward, or a new one).
    TFtpNavigationHistory::TStep HistoryStep = TFtpNavigationHistory::hsNew;
    // Events raised at the very end, idle again, after OnChange (OnAfterChangeDir,
    // OnConnect, OnDownloadComplete, OnUploadComplete).
    std::vector<std::function<void()>> Finally;
};

// One command of the component as a job: its work on the session's connection, what it asks
// of the runner at its end, its cancel token and its result. The component starts it on the
// GUI thread, the session thread runs its work, and the GUI thread applies its end.
//
// The cancel token is set in one place (TMwFernview::StopOperation, and CancelCommand through
// it) and read from both threads: by the work's stop checks and by the client's waits, which
// carry out the interruption asked for (an abort of the transfer, or closing the connection).
class TFernviewJob {
public:
    using TWork = std::function<void(TFernviewCommandRun& run)>;
    // What the session's client is to do at its next wait.
    enum TInterrupt { inNone, inAbort, inDisconnect };

    TFernviewJob(TFernviewCommandKind kind, TWork work) : FKind(kind), FWork(std::move(work)) {}
    TFernviewJob(const TFernviewJob&) = delete;
    TFernviewJob& operator=(const TFernviewJob&) = delete;

    TFernviewCommandKind Kind() const { return FKind; }
    const TWork& Work() const { return FWork; }
    TFernviewCommandRun& Run() { return FRun; }

    // The cancel token. A stop ends the work's stoppable parts (a stop line follows at the
    // end); a cancel ends the job for good, its failures logged only.
    void RequestStop() { FStopRequested = true; }
    void Cancel() { FCancelled = true; }
    bool StopRequested() const { return FStopRequested; }
    bool Cancelled() const { return FCancelled; }
    bool Stopping() const { return FStopRequested || FCancelled; }
    // The stop asked for so far, taken: the request is cleared (a later part runs on).
    bool TakeStop() { return FStopRequested.exchange(false); }
    void Interrupt(TInterrupt what) { FInterrupt = what; }
    TInterrupt TakeInterrupt() { return FInterrupt.exchange(inNone); }
    TInterrupt PendingInterrupt() const { return FInterrupt; }

    // The result: success, or the failure that ended the work (its error says what and why).
    void Fail(std::exception_ptr error) { FError = std::move(error); }
    std::exception_ptr Error() const { return FError; }
    bool Succeeded() const { return !FError; }
    void SetStopped(bool stopped) { FStopped = stopped; }
    bool Stopped() const { return FStopped; }
    // A published function waits for it; the window's own input does not.
    bool Waited() const { return FWaited; }
    void SetWaited(bool waited) { FWaited = waited; }
    // Set on the GUI thread once its work has ended, and once its end was applied.
    bool WorkDone() const { return FWorkDone; }
    void MarkWorkDone() { FWorkDone = true; }
    bool Finished() const { return FFinished; }
    void MarkFinished() { FFinished = true; }

private:
    const TFernviewCommandKind FKind;
    const TWork FWork;
    TFernviewCommandRun FRun;
    std::atomic<bool> FStopRequested = false;
    std::atomic<bool> FCancelled = false;
    std::atomic<TInterrupt> FInterrupt = inNone;
    std::exception_ptr FError;
    bool FStopped = false;
    bool FWaited = true;
    bool FWorkDone = false;
    bool FFinished = false;
};
