#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QEvent;
class QWidget;

// Keeps the user's input away from the window while the component lets events through during
// a wait for the server: a key, click or wheel event that arrives then is held back and
// handed on, in its order, as soon as events are processed outside such a wait (normally
// when the command has ended); mouse moves and drags over the waiting window are dropped.
// When the running command can be stopped, input aimed at a stop control, and the stop
// command's shortcut, pass at once.
class TFernviewInputGate : public QObject {
public:
    explicit TFernviewInputGate(QObject* parent = nullptr);
    ~TFernviewInputGate() override;

    // Runs processing (an event pass) with the gate in place. letStopThrough: the stop
    // controls and the stop action's shortcut get their input.
    void Run(const std::function<void()>& processing, bool letStopThrough);
    // Widgets (a Stop button) whose input passes while a stop is possible.
    void AddStopControl(QWidget* control);
    void SetStopAction(QAction* action) { FStopAction = action; }
    // Input events held back so far.
    qsizetype HeldCount() const { return qsizetype(FHeld.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class TVerdict { Pass, Hold, Drop };
    TVerdict Judge(QObject* receiver, const QEvent& event) const;
    bool IsStopTrigger(QObject* receiver, const QEvent& event) const;
    // Hands the held events on once no wait is running; until then it looks again later.
    void ReplayWhenOutside();

    struct THeldEvent {
        QPointer<QObject> Receiver;
        std::unique_ptr<QEvent> Event;
    };
    std::vector<THeldEvent> FHeld;
    QList<QPointer<QWidget>> FStopControls;
    QPointer<QAction> FStopAction;
    QTimer FReplayTimer;
    int FDepth = 0;
    bool FLetStopThrough = false;
};
