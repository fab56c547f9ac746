#include "component/FernviewEventGate.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSplitterHandle>
#include <QToolBar>
#include <QWidget>
#include <QWindow>

namespace {

bool IsMouseButton(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick;
}

// Events a person makes with the mouse, the keyboard, a touch screen or a drag.
bool IsInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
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

// The press itself; its shortcut override is dropped like any other, so one Escape stops once
// (through the stop action's shortcut where that applies, or here).
bool IsEscape(const QEvent& event) {
    return event.type() == QEvent::KeyPress && static_cast<const QKeyEvent&>(event).key() == Qt::Key_Escape;
}

template <class T> bool WithinA(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const T*>(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

// Scroll bars, splitter handles and size grips only scroll and resize.
bool OnlyScrollsOrResizes(const QWidget* target) {
    return WithinA<QScrollBar>(target) || WithinA<QSplitterHandle>(target) || WithinA<QSizeGrip>(target);
}

// The window's menus and tool bar: their commands are disabled while a command runs, all but
// Quit, which asks first; so they are reachable, and the window can be closed from them.
bool IsMenuOrToolBar(const QWidget* target) {
    return WithinA<QMenuBar>(target) || WithinA<QMenu>(target) || WithinA<QToolBar>(target);
}

// The wheel over a list or a text scrolls it; over a combo box it would pick another entry.
bool WheelScrolls(const QWidget* target) {
    return WithinA<QAbstractScrollArea>(target) && !WithinA<QComboBox>(target);
}

QWidget* TopLevelOf(const QWindow* window) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window)
            return top;
    return nullptr;
}

} // namespace

TFernviewEventGate::TFernviewEventGate(QWidget* guarded) : QObject(guarded), FGuarded(guarded) {}

TFernviewEventGate::~TFernviewEventGate() {
    if (FDepth > 0)
        QCoreApplication::instance()->removeEventFilter(this);
}

void TFernviewEventGate::AddStopControl(QWidget* control) {
    if (control)
        FStopControls.append(control);
}

void TFernviewEventGate::Wait(const std::function<bool()>& done) {
    QCoreApplication::instance()->installEventFilter(this);
    ++FDepth;
    struct TRestore {
        TFernviewEventGate& Gate;
        ~TRestore() {
            --Gate.FDepth;
            QCoreApplication::instance()->removeEventFilter(&Gate);
        }
    } restore{*this};
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// A real click arrives at the QWindow first (in its coordinates), a key at the QWindow with
// the focus widget as its goal; events sent to a widget name it themselves.
QWidget* TFernviewEventGate::TargetOf(QObject* receiver, QEvent* event) const {
    if (receiver->isWidgetType())
        return static_cast<QWidget*>(receiver);
    const auto* window = qobject_cast<QWindow*>(receiver);
    if (!window)
        return nullptr;
    QWidget* top = TopLevelOf(window);
    if (!top)
        return nullptr;
    if (event->isSinglePointEvent()) {
        QWidget* child = top->childAt(static_cast<QSinglePointEvent*>(event)->position().toPoint());
        return child ? child : top;
    }
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == top ? focus : top;
}

bool TFernviewEventGate::IsGuarded(const QWidget* target) const {
    if (!target || !FGuarded)
        return false;
    // A modal dialog opened during a pass (a question) works as usual.
    if (const QWidget* modal = QApplication::activeModalWidget())
        if (target->window() == modal || modal->isAncestorOf(target))
            return false;
    const QWidget* guardedWindow = FGuarded->window();
    for (const QWidget* w = target; w; w = w->parentWidget())
        if (w == guardedWindow)
            return true;
    return false;
}

bool TFernviewEventGate::IsStopControl(const QWidget* target) const {
    for (const QPointer<QWidget>& control : FStopControls)
        if (control && control->isVisible() && (control == target || control->isAncestorOf(target)))
            return true;
    return false;
}

TFernviewEventGate::TVerdict TFernviewEventGate::Judge(QObject* receiver, QEvent* event) const {
    const QEvent::Type type = event->type();
    if (!IsInput(type))
        return gvPass;
    if (type == QEvent::Shortcut) {
        // Only the stop action's shortcut; every other one would start or change a command.
        if (receiver == FStopAction && CanStop())
            return gvPass;
        if (qobject_cast<QAction*>(receiver))
            return gvDrop;
    }
    const QWidget* target = TargetOf(receiver, event);
    if (!IsGuarded(target))
        return gvPass;
    if (type != QEvent::Shortcut && IsMenuOrToolBar(target))
        return gvPass;
    if (IsEscape(*event))
        return CanStop() ? gvStop : gvDrop;
    if (type == QEvent::MouseMove)
        return gvPass; // hover and tooltips; no press got through to start a drag
    if (IsMouseButton(type) && IsStopControl(target) && CanStop())
        return gvPass;
    if ((IsMouseButton(type) || type == QEvent::Wheel) && OnlyScrollsOrResizes(target))
        return gvPass;
    if (type == QEvent::Wheel && WheelScrolls(target))
        return gvPass;
    return gvDrop;
}

bool TFernviewEventGate::eventFilter(QObject* watched, QEvent* event) {
    if (FDepth == 0)
        return false;
    switch (Judge(watched, event)) {
    case gvPass:
        return false;
    case gvStop:
        if (OnStop)
            OnStop();
        return true;
    case gvDrop:
        return true;
    }
    return true;
}
