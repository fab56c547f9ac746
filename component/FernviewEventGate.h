#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QEvent;
class QWidget;
class QWindow;

// The gate of the one nested event loop the component runs: a published function waiting for
// its command's job (the job itself runs on the session's thread). Meanwhile the window paints,
// timers run, and the window still resizes, scrolls (wheel and scroll bars over the list and
// the log) and shows tooltips; input that could start or change a command (clicks, keys,
// context menus, shortcuts and drops in the guarded window) has no effect and is never
// replayed later. The window's menu bar and tool bar
// stay reachable: their commands are disabled while a command runs, except Quit, which asks.
// Stop always gets through while a stop is possible: Escape anywhere in the guarded window,
// clicks on the stop controls and the stop action's shortcut.
//
// Input is judged where it first arrives: a real click or key reaches the top-level QWindow
// before any widget, so the widget it is meant for is found from the window (under the mouse,
// or the focus widget). A modal dialog opened during a pass (a question) gets its input as usual.
class TFernviewEventGate : public QObject {
public:
    // guarded: a widget of the window whose input the gate keeps away (the component).
    explicit TFernviewEventGate(QWidget* guarded);
    ~TFernviewEventGate() override;

    // Runs the event loop through the gate until done() holds, waiting for events between.
    void Wait(const std::function<bool()>& done);
    bool Passing() const { return FDepth > 0; }

    // Whether a stop is possible now, and what Escape runs then.
    std::function<bool()> StopPossible;
    std::function<void()> OnStop;
    // Widgets (a Stop button) whose mouse input passes while a stop is possible.
    void AddStopControl(QWidget* control);
    // The action whose shortcut event passes while a stop is possible.
    void SetStopAction(QAction* action) { FStopAction = action; }

    // What the gate does with one event during a pass; public for the component's tests.
    enum TVerdict { gvPass, gvStop, gvDrop };
    TVerdict Judge(QObject* receiver, QEvent* event) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* TargetOf(QObject* receiver, QEvent* event) const;
    bool IsGuarded(const QWidget* target) const;
    bool IsStopControl(const QWidget* target) const;
    bool CanStop() const { return StopPossible && StopPossible(); }

    QPointer<QWidget> FGuarded;
    QList<QPointer<QWidget>> FStopControls;
    QPointer<QAction> FStopAction;
    int FDepth = 0;
};
