// TMwFernview: waiting and stopping. The FTP client's wait hook keeps the window painting
// while the client waits for the server, with user input held back (TFernviewInputGate);
// the Stop command ends a data transfer, a listing or a tree walk that the user started.
#include "component/Fernview.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeySequence>

#include "component/FernviewInputGate.h"
#include "ftp/FtpWaitHook.h"
#include "platform/TextFormat.h"
#include "platform/gui/ErrorHandler.h"

void TMwFernview::CreateStopCommand() {
    FStopAction = new QAction(this); // its texts: RetranslateCommands
    FStopAction->setObjectName(QStringLiteral("StopAction"));
    FStopAction->setShortcut(QKeySequence(Qt::Key_Escape));
    // Escape anywhere within the component: the list view, or the component itself, which
    // takes the focus while the list view is disabled.
    FStopAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    FStopAction->setEnabled(false);
    connect(FStopAction, &QAction::triggered, this, [this] { HandleEvent([this] { StopOperation(); }); });
    addAction(FStopAction);
    FInputGate->SetStopAction(FStopAction);
}

void TMwFernview::AddStopControl(QWidget* control) {
    FInputGate->AddStopControl(control);
}

// Events pass except user input; while a stop is possible all events are processed, so that
// the stop's shortcut and the stop controls can be reached, and the gate holds back the rest.
void TMwFernview::FtpWait() {
    if (FInWait || FDestroying)
        return;
    // Data is flowing: the progress indicator's own event passes (every 10 ms at most) keep
    // the window going; a second kind of pass would only slow the transfer down.
    if (FLastWork.isValid() && FLastWork.elapsed() < TFtpWaitHook::SliceMs)
        return;
    struct TWaiting {
        bool& Flag;
        explicit TWaiting(bool& flag) : Flag(flag) { Flag = true; }
        ~TWaiting() { Flag = false; }
    };
    {
        const TWaiting waiting(FInWait);
        const bool stoppable = CanStop();
        FInputGate->Run(
            [stoppable] {
                QCoreApplication::processEvents(stoppable ? QEventLoop::AllEvents
                                                          : QEventLoop::ExcludeUserInputEvents);
            },
            stoppable);
    }
    ReleaseHeldDeletion();
}

void TMwFernview::StopOperation() {
    if (!CanStop())
        return;
    FStopRequested = true;
    FStopAction->setEnabled(false);
    // A transfer sends ABOR at its next step and a verification stops hashing; a walk or
    // batch ends at its next step.
    if (TFtpClient* ftp = Ftp())
        ftp->Abort();
}

bool TMwFernview::RefusedWhileWaiting(const QString& operation) {
    if (!FInWait)
        return false;
    LogInfo(TFernviewText::Id("%0:s was not started: the component is waiting for the server"), {operation});
    return true;
}

TMwFernview::TStopScope::TStopScope(TMwFernview& owner) : FOwner(owner) {
    if (FOwner.FStoppableDepth++ == 0)
        FOwner.FStopRequested = false;
}

TMwFernview::TStopScope::~TStopScope() {
    if (--FOwner.FStoppableDepth > 0)
        return;
    if (FOwner.FStopRequested)
        FOwner.EndStopped();
    FOwner.ReleaseHeldDeletion();
}

void TMwFernview::EndStopped() {
    FStopRequested = false;
    RunReportingErrors([this] {
        LogInfo(TFernviewText::Id("Stopped by the user"));
        if (OnStopped)
            OnStopped(this);
    });
}

bool TMwFernview::event(QEvent* event) {
    if (event->type() == QEvent::DeferredDelete && (FInWait || FBusy || FStoppableDepth > 0)) {
        FDeletionHeld = true;
        return true;
    }
    return QWidget::event(event);
}

void TMwFernview::ReleaseHeldDeletion() {
    if (!FDeletionHeld || FInWait || FBusy || FStoppableDepth > 0)
        return;
    FDeletionHeld = false;
    deleteLater();
}
