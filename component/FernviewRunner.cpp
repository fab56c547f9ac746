// TMwFernview: the one way into a command. RunCommand refuses a command while another runs,
// holds the component's mode for it and starts its job on the session thread; the job tells a
// stop from a failure and lists the folder at the end; its end, applied on the GUI thread,
// raises the final events. SetMode is the only place where the mode changes, and applies
// what follows from it (the list's state, drops, the enabling rules).
#include "component/Fernview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <utility>

#include "component/FernviewEventGate.h"
#include "component/FernviewSessionThread.h"
#include "ftp/FtpErrors.h"
#include "ftp/FtpText.h"
#include "platform/gui/ErrorHandler.h"
#include "view/FtpListView.h"

namespace {

bool IsBusyMode(TFernviewMode mode) {
    return mode == fmBusy || mode == fmListing;
}

} // namespace

const TMwFernview::TCommandRule& TMwFernview::RuleOf(TFernviewCommandKind kind) {
    // A command starts in fmRunning and enters the busy state for the parts that work on the
    // server for longer (listings, transfers, walks, deletions), which are the ones that a
    // stop can end; questions are asked before. A change of folder stops only in its listing:
    // a CWD given up would leave the server's folder unknown.
    static const TCommandRule rules[] = {
        {"FtpConnect", fmRunning, true},     {"FtpDisconnect", fmRunning, false},
        {"RefreshListing", fmRunning, true}, {"ChangeDir", fmRunning, true},
        {"OpenSelected", fmRunning, true},   {"DownloadSelection", fmRunning, true},
        {"UploadFiles", fmRunning, true},    {"DeleteSelection", fmRunning, true},
        {"RenameItem", fmRunning, false},    {"CreateFolder", fmRunning, true},
    };
    return rules[kind];
}

bool TMwFernview::RunCommand(TFernviewCommandKind kind, TFernviewJob::TWork work) {
    const TCommandRule& rule = RuleOf(kind);
    if (FDestroying)
        return false; // a call that reaches the component while it is destroyed starts nothing
    const bool waited = !std::exchange(FStartWithoutWaiting, false);
    // A published function called while a command of the window's own input runs waits for
    // that one to end first, instead of being refused.
    if (waited && FJob && !FJob->Waited() && !FGate->Passing())
        WaitForWindowCommand();
    if (CommandRunning() || FGate->Passing()) {
        LogInfo(TFernviewText::Id("%0:s was not started: another command is running"),
                {QString::fromLatin1(rule.Name)});
        return false;
    }
    const auto job = std::make_shared<TFernviewJob>(kind, std::move(work));
    job->SetWaited(waited);
    FJob = job;
    FCommand = &rule;
    SetMode(rule.Mode);
    HandWorkNotificationsToGui();
    FSessionThread->Post([this, job] {
        RunJob(*job);
        FSessionThread->PostToGui([this, job] { JobDone(job); });
    });
    if (!job->Waited())
        return true; // the window's own input: JobDone applies the end
    WaitForJob(*job);
    FinishJob(*job);
    return true;
}

namespace {

// A part of a job; the EFtpAborted of a stop ends it quietly.
void RunStoppable(const TFernviewJob& job, const std::function<void()>& part) {
    try {
        part();
    } catch (const EFtpAborted&) {
        if (!job.Stopping())
            throw;
    }
}

} // namespace

void TMwFernview::RunJob(TFernviewJob& job) {
    FRunningJob = &job;
    // While the job runs, the client is this thread's alone: a use from another one is a fault.
    const QPointer<TFtpClient> ftp = Ftp();
    if (ftp)
        ftp->SetConnectionThread(QThread::currentThread());
    TFernviewCommandRun& run = job.Run();
    bool stopped = false;
    try {
        RunStoppable(job, [&] { job.Work()(run); });
        stopped = job.TakeStop();
        if (run.ListFolder && !job.Cancelled() && FtpConnected()) {
            const TBusyScope listing(*this, fmListing);
            RunStoppable(job, [&] { run.Listed = ListFolder(); });
            stopped = job.TakeStop() || stopped;
        }
    } catch (...) {
        job.Fail(std::current_exception());
    }
    job.SetStopped(stopped);
    if (ftp)
        ftp->SetConnectionThread(nullptr);
    FRunningJob = nullptr;
}

// Posted by the session thread behind every line and call of the work, so its end is applied
// after them.
void TMwFernview::JobDone(const std::shared_ptr<TFernviewJob>& job) {
    RestoreWorkNotifications();
    job->MarkWorkDone();
    if (!job->Waited() && !FDestroying)
        HandleEvent([this, &job] { FinishJob(*job); });
}

// The client's work notifications, the host's own included, run on the GUI thread while a job
// uses the client on the session thread: they show progress and may stop the command.
void TMwFernview::HandWorkNotificationsToGui() {
    TFtpClient* ftp = Ftp();
    FNotifiedClient = ftp;
    if (!ftp)
        return;
    FHostWorkBegin = ftp->OnWorkBegin;
    FHostWork = ftp->OnWork;
    FHostWorkEnd = ftp->OnWorkEnd;
    ftp->OnWorkBegin = [this](TWorkMode mode, qint64 max) {
        OnGui([&] {
            if (FHostWorkBegin)
                FHostWorkBegin(mode, max);
        });
    };
    ftp->OnWork = [this](TWorkMode mode, qint64 count) {
        OnGui([&] {
            if (FHostWork)
                FHostWork(mode, count);
        });
    };
    ftp->OnWorkEnd = [this](TWorkMode mode) {
        OnGui([&] {
            if (FHostWorkEnd)
                FHostWorkEnd(mode);
        });
        PassEvents(); // a stop asked for meanwhile
    };
}

void TMwFernview::RestoreWorkNotifications() {
    TFtpClient* ftp = FNotifiedClient;
    FNotifiedClient = nullptr;
    if (!ftp)
        return;
    ftp->OnWorkBegin = std::exchange(FHostWorkBegin, nullptr);
    ftp->OnWork = std::exchange(FHostWork, nullptr);
    ftp->OnWorkEnd = std::exchange(FHostWorkEnd, nullptr);
}

void TMwFernview::FinishJob(TFernviewJob& job) {
    job.MarkFinished();
    FJob.reset();
    FCommand = nullptr;
    SetMode(fmIdle);
    if (const std::exception_ptr error = job.Error()) {
        if (!job.Cancelled())
            std::rethrow_exception(error);
        LogCancelledFailure(error);
    }
    if (job.Stopped()) {
        LogInfo(TFernviewText::Id("Stopped by the user"));
        if (OnStopped)
            OnStopped(this);
    }
    TFernviewCommandRun& run = job.Run();
    if (run.Listed)
        DoChange();
    for (const std::function<void()>& event : run.Finally)
        event();
    if (!FRelistWhenIdle.isEmpty()) {
        FUploadedInto = std::exchange(FRelistWhenIdle, QString());
        ListUploadedFolder();
    }
}

bool TMwFernview::Stopping() const {
    const TFernviewJob* job = FRunningJob;
    return job && job->Stopping();
}

// A failure that is not a std::exception is never caught as one: it leaves as it came.
void TMwFernview::LogCancelledFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        LogRawInfo(FtpText::Printable(UncaughtErrorText(failure)));
    }
}

// ---- the mode ----------------------------------------------------------------------------

void TMwFernview::SetMode(TFernviewMode mode) {
    if (!OnGuiThread()) {
        OnGui([this, mode] { SetMode(mode); });
        return;
    }
    if (mode == FMode)
        return;
    const bool wasBusy = IsBusyMode(FMode);
    FMode = mode;
    const bool busy = IsBusyMode(mode);
    if (busy != wasBusy) {
        // The list view loses the focus while disabled (Qt hands it to the next widget in the
        // window, a host's box): the component keeps it meanwhile, and the widget of the list
        // that had it gets it back at the end, whatever took it in between (input is held
        // back while a command runs, so no person moved it).
        QWidget* focus = QApplication::focusWidget();
        const bool listHadFocus = focus && (focus == FListView || FListView->isAncestorOf(focus));
        if (busy)
            FFocusBeforeBusy = listHadFocus ? focus : nullptr;
        if (!IsDesigning())
            FListView->setEnabled(!busy);
        if (busy && listHadFocus) {
            setFocus(Qt::OtherFocusReason);
        } else if (!busy) {
            RestoreFocusAfterBusy();
        }
        if (busy) {
            FListView->setUpdatesEnabled(false);
            FListView->setCursor(Qt::WaitCursor);
            FListView->BeginUpdate();
        } else {
            FListView->EndUpdate();
            FListView->unsetCursor();
            FListView->setUpdatesEnabled(true);
        }
    }
    // Drops start an upload: accepted only while no command runs, from the first end of a
    // busy state on, and with cpAllowUpload.
    if (wasBusy && !busy)
        FLeftBusy = true;
    setAcceptDrops(mode == fmIdle && FLeftBusy && FFtpClientPrivileges.Contains(cpAllowUpload));
    ApplyCommandRules();
    if (OnStateChange && !FDestroying)
        OnStateChange(this);
    if (mode == fmIdle)
        ReleaseHeldDeletion();
}

void TMwFernview::RestoreFocusAfterBusy() {
    const QPointer<QWidget> before = std::exchange(FFocusBeforeBusy, nullptr);
    QWidget* now = QApplication::focusWidget();
    if (before && before->isEnabled() && before->isVisible() && before->window() == window())
        before->setFocus(Qt::OtherFocusReason);
    else if (now == this)
        FListView->CurrentView()->setFocus(Qt::OtherFocusReason);
}

void TMwFernview::SetBusy(bool value) {
    if (value) {
        if (!Busy())
            SetMode(fmBusy);
    } else if (Busy()) {
        SetMode(FCommand ? fmRunning : fmIdle);
    }
}

TMwFernview::TBusyScope::TBusyScope(TMwFernview& owner, TFernviewMode mode)
    : FOwner(owner), FPrevious(owner.FMode) {
    FOwner.SetMode(mode);
}

TMwFernview::TBusyScope::~TBusyScope() {
    FOwner.SetMode(FPrevious);
}

// ---- stopping ----------------------------------------------------------------------------

bool TMwFernview::CanStop() const {
    return FJob && FCommand && FCommand->Stoppable && Busy() && !FJob->Stopping();
}

// The one place where a job's cancel token is set (CancelCommand comes through here too).
void TMwFernview::StopOperation() {
    if (!CanStop())
        return;
    FJob->RequestStop();
    ApplyCommandRules(); // Stop is disabled once asked for
    // The client gives up its wait for the server at once (a transfer with ABOR); a walk or
    // batch ends before its next step. A connection still being made is closed: there is no
    // session yet that would stay usable.
    FJob->Interrupt(FConnecting ? TFernviewJob::inDisconnect : TFernviewJob::inAbort);
}

void TMwFernview::CancelCommand() {
    if (!CommandRunning() || !FJob || FJob->Cancelled())
        return;
    StopOperation();
    FJob->Cancel();
    ApplyCommandRules();
    if (FJob->StopRequested())
        return;
    // Nothing to stop (a login, a short command): the connection goes, and the waiting
    // command fails at once.
    FJob->Interrupt(TFernviewJob::inDisconnect);
}

// Runs on the session thread, where the client runs, from its waits.
void TMwFernview::ApplyInterrupt() noexcept {
    TFernviewJob* job = FRunningJob;
    if (!job || !FSessionThread->OnSessionThread())
        return;
    // An abort is asked for at every wait while the stop stands: one asked for between two
    // steps (a PWD, a plain command) reaches the transfer that follows. Closing is done once.
    const TFernviewJob::TInterrupt interrupt = job->PendingInterrupt();
    if (interrupt == TFernviewJob::inAbort && !job->Stopping()) {
        (void)job->TakeInterrupt();
        return;
    }
    TFtpClient* ftp = Ftp();
    if (!ftp || interrupt == TFernviewJob::inNone)
        return;
    if (interrupt == TFernviewJob::inDisconnect)
        (void)job->TakeInterrupt();
    try {
        if (interrupt == TFernviewJob::inDisconnect)
            ftp->Disconnect();
        else
            ftp->Abort();
    } catch (const std::exception&) {
        LogCancelledFailure(std::current_exception()); // the command ends all the same
    }
}
