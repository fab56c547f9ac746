// TMwFernview: the one way into a command. RunCommand refuses a command while another runs,
// holds the component's mode for it, tells a stop from a failure, lists the folder at the end
// and raises the final events; SetMode is the only place where the mode changes, and applies
// what follows from it (the list's state, drops, the enabling rules).
#include "component/Fernview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <utility>

#include "component/FernviewEventGate.h"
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

bool TMwFernview::RunCommand(TFernviewCommandKind kind, const std::function<void(TCommandRun& run)>& work) {
    const TCommandRule& rule = RuleOf(kind);
    if (CommandRunning() || FGate->Passing()) {
        LogInfo(TFernviewText::Id("%0:s was not started: another command is running"),
                {QString::fromLatin1(rule.Name)});
        return false;
    }
    // A part of the command; the EFtpAborted of a stop ends it quietly.
    const auto stoppable = [this](const std::function<void()>& part) {
        try {
            part();
        } catch (const EFtpAborted&) {
            if (!FStopRequested && !FCancelled)
                throw;
        }
    };
    TCommandRun run;
    bool stopped = false;
    FStopRequested = false;
    FCancelled = false;
    try {
        struct TCommandEnd {
            TMwFernview& Owner;
            ~TCommandEnd() {
                Owner.FCommand = nullptr;
                Owner.SetMode(fmIdle);
            }
        } end{*this};
        FCommand = &rule;
        SetMode(rule.Mode);
        stoppable([&] { work(run); });
        stopped = TakeStop();
        if (run.ListFolder && !FCancelled && FtpConnected()) {
            const TBusyScope listing(*this, fmListing);
            stoppable([&] { run.Listed = ListFolder(); });
            stopped = TakeStop() || stopped;
        }
    } catch (const std::exception& error) {
        if (!FCancelled)
            throw;
        LogCancelledFailure(error);
    }
    FCancelled = false;
    if (stopped) {
        LogInfo(TFernviewText::Id("Stopped by the user"));
        if (OnStopped)
            OnStopped(this);
    }
    if (run.Listed)
        DoChange();
    for (const std::function<void()>& event : run.Finally)
        event();
    return true;
}

bool TMwFernview::TakeStop() {
    const bool requested = FStopRequested;
    FStopRequested = false;
    return requested;
}

void TMwFernview::LogCancelledFailure(const std::exception& error) {
    LogRawInfo(FtpText::Printable(UncaughtErrorText(error)));
}

// ---- the mode ----------------------------------------------------------------------------

void TMwFernview::SetMode(TFernviewMode mode) {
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
    return FCommand && FCommand->Stoppable && Busy() && !FStopRequested && !FCancelled;
}

void TMwFernview::StopOperation() {
    if (!CanStop())
        return;
    FStopRequested = true;
    ApplyCommandRules(); // Stop is disabled once asked for
    // The client gives up its wait for the server at once (a transfer with ABOR); a walk or
    // batch ends before its next step. A connection still being made is closed: there is no
    // session yet that would stay usable.
    if (TFtpClient* ftp = Ftp()) {
        if (FConnecting)
            ftp->Disconnect();
        else
            ftp->Abort();
    }
}

void TMwFernview::CancelCommand() {
    if (!CommandRunning() || FCancelled)
        return;
    StopOperation();
    FCancelled = true;
    ApplyCommandRules();
    if (FStopRequested)
        return;
    // Nothing to stop (a login, a short command): the connection goes, and the waiting
    // command fails at once.
    if (TFtpClient* ftp = Ftp())
        ftp->Disconnect();
}
