// TMwFernview: waiting for a job, the Stop command and deferred deletion. A published function
// waits for its job here, through the event gate: the only nested event loop of the component.
// The session thread's waits (the client's, a batch's, the deleter's pauses) carry out a stop.
#include "component/Fernview.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeySequence>
#include <QThread>

#include "component/FernviewEventGate.h"
#include "component/FernviewSessionThread.h"
#include "component/FtpTransferProgress.h"
#include "platform/gui/ErrorHandler.h"

namespace {

// The deleter's pauses look at the stop this often.
constexpr qint64 PauseSliceMs = 10;

} // namespace

void TMwFernview::CreateEventGate() {
    FGate = new TFernviewEventGate(this);
    FGate->StopPossible = [this] { return CanStop(); };
    FGate->OnStop = [this] { RunReportingErrors([this] { StopOperation(); }); };
}

void TMwFernview::CreateStopCommand() {
    FStopAction = new QAction(this); // its texts: RetranslateCommands
    FStopAction->setObjectName(QStringLiteral("StopAction"));
    FStopAction->setToolTip(Text(TFernviewText::Id("Stop the running transfer, listing or folder walk")));
    FStopAction->setStatusTip(FStopAction->toolTip());
    // Escape anywhere in the window stops (the event gate sees it first); the shortcut serves
    // the focus within the component and shows the key beside the command.
    FStopAction->setShortcut(QKeySequence(Qt::Key_Escape));
    FStopAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    FStopAction->setEnabled(false);
    connect(FStopAction, &QAction::triggered, this, [this] { HandleEvent([this] { StopOperation(); }); });
    addAction(FStopAction);
    FGate->SetStopAction(FStopAction);
}

void TMwFernview::AddStopControl(QWidget* control) {
    FGate->AddStopControl(control);
}

// The one nested event loop: a published function waits here for its job, through the gate.
void TMwFernview::WaitForJob(const TFernviewJob& job) {
    while (!job.WorkDone())
        FGate->Wait([&job] { return job.WorkDone(); });
}

void TMwFernview::WaitForWindowCommand() {
    FGate->Wait([this] { return !FJob; });
}

// On the session thread: a stop asked for is carried out by the client there. On the GUI
// thread while a job runs, nothing: that thread runs its own event loop meanwhile; without a
// job (a host that drives the notifications itself), pending events are let through.
void TMwFernview::PassEvents() {
    if (!OnGuiThread()) {
        ApplyInterrupt();
        return;
    }
    if (FDestroying || FJob)
        return;
    TProgressIndicator::LetPendingEventsThrough();
}

void TMwFernview::PauseWithEvents(std::uint32_t milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < qint64(milliseconds) && !Stopping()) {
        const qint64 left = qint64(milliseconds) - timer.elapsed();
        if (left > 0)
            QThread::msleep(qMin<qint64>(left, PauseSliceMs));
    }
}

// Its code is on the stack while a command runs: the deletion waits for the command's end.
bool TMwFernview::event(QEvent* event) {
    if (event->type() == QEvent::DeferredDelete && (CommandRunning() || FGate->Passing())) {
        FDeletionHeld = true;
        return true;
    }
    return QWidget::event(event);
}

void TMwFernview::ReleaseHeldDeletion() {
    if (!FDeletionHeld || CommandRunning() || FGate->Passing())
        return;
    FDeletionHeld = false;
    deleteLater();
}
