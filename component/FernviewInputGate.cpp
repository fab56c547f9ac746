#include "component/FernviewInputGate.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

bool IsHeldInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
        return true;
    default:
        return false;
    }
}

// Input that makes no sense later: where the mouse went while the window waited.
bool IsDroppedInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

TFernviewInputGate::TFernviewInputGate(QObject* parent) : QObject(parent) {
    FReplayTimer.setSingleShot(true);
    FReplayTimer.setInterval(0);
    connect(&FReplayTimer, &QTimer::timeout, this, [this] { ReplayWhenOutside(); });
}

TFernviewInputGate::~TFernviewInputGate() {
    if (FDepth > 0)
        QCoreApplication::instance()->removeEventFilter(this);
}

void TFernviewInputGate::AddStopControl(QWidget* control) {
    if (control)
        FStopControls.append(control);
}

void TFernviewInputGate::Run(const std::function<void()>& processing, bool letStopThrough) {
    const bool outer = FDepth == 0;
    const bool previousLetThrough = FLetStopThrough;
    if (outer)
        QCoreApplication::instance()->installEventFilter(this);
    ++FDepth;
    FLetStopThrough = letStopThrough;
    struct TRestore {
        TFernviewInputGate& Gate;
        bool Outer;
        bool LetThrough;
        ~TRestore() {
            --Gate.FDepth;
            Gate.FLetStopThrough = LetThrough;
            if (Outer)
                QCoreApplication::instance()->removeEventFilter(&Gate);
        }
    } restore{*this, outer, previousLetThrough};
    processing();
}

bool TFernviewInputGate::IsStopTrigger(QObject* receiver, const QEvent& event) const {
    if (!FLetStopThrough)
        return false;
    if (event.type() == QEvent::Shortcut)
        return FStopAction && receiver == FStopAction;
    const auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget)
        return false;
    for (const QPointer<QWidget>& control : FStopControls)
        if (control && (control == widget || control->isAncestorOf(widget)))
            return true;
    return false;
}

TFernviewInputGate::TVerdict TFernviewInputGate::Judge(QObject* receiver, const QEvent& event) const {
    const QEvent::Type type = event.type();
    if (!IsHeldInput(type) && !IsDroppedInput(type))
        return TVerdict::Pass;
    if (IsStopTrigger(receiver, event))
        return TVerdict::Pass;
    return IsHeldInput(type) ? TVerdict::Hold : TVerdict::Drop;
}

bool TFernviewInputGate::eventFilter(QObject* watched, QEvent* event) {
    if (FDepth == 0)
        return false;
    switch (Judge(watched, *event)) {
    case TVerdict::Pass:
        return false;
    case TVerdict::Drop:
        return true;
    case TVerdict::Hold:
        break;
    }
    FHeld.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
    FReplayTimer.start();
    return true;
}

void TFernviewInputGate::ReplayWhenOutside() {
    if (FDepth > 0) {
        FReplayTimer.start(); // still inside a wait: once it has ended
        return;
    }
    std::vector<THeldEvent> held;
    held.swap(FHeld); // what the replayed input starts may hold back new input
    for (THeldEvent& entry : held)
        if (entry.Receiver)
            QCoreApplication::sendEvent(entry.Receiver, entry.Event.get());
}
