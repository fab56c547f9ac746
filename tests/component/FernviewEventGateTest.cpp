// The component's event gate: what it does with each kind of event during a pass, as events
// arrive at a widget or, as a real click or key does, at the top-level window first. The
// window paints, resizes, scrolls and shows tooltips; clicks, keys, context menus, drops and
// shortcuts in the guarded window have no effect; Stop gets through exactly while possible;
// other windows (a question asked during the pass) are left alone.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcutEvent>
#include <QSplitter>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <memory>

#include "component/FernviewEventGate.h"
#include "tests/component/support/FernviewTestKit.h"
#include "view/FtpGuiParts.h"
#include "view/FtpListView.h"
#include "view/FtpLogPanel.h"

namespace {

using TVerdict = TFernviewEventGate::TVerdict;

// The component in a shown host window beside a host box and a Stop button; a window of its
// own stands for a dialog.
class EventGate : public ::testing::Test {
protected:
    // The gate is built once the component sits in a shown host, because the window-level cases
    // need a native window and settled widget positions. A failed ASSERT here makes the test body
    // be skipped, so no case runs on half-built windows.
    void SetUp() override {
        // Installing the layout on the host makes it the parent of the widgets added below, so
        // HostBox and Stop are raw pointers that the host deletes.
        auto* layout = new QVBoxLayout(Probe.Host.get());
        HostBox = new QLineEdit;
        Stop = new QPushButton(QStringLiteral("Stop"));
        layout->addWidget(HostBox);
        layout->addWidget(Probe.View);
        layout->addWidget(Stop);
        Probe.Host->resize(500, 500);
        Probe.Host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Probe.Host.get()));
        Gate = std::make_unique<TFernviewEventGate>(Probe.View);
        // The gate asks through this callback and the callback reads the member at that moment, so
        // a test switches between "stop possible" and "not possible" by setting StopPossible,
        // without building another gate.
        Gate->StopPossible = [this] { return StopPossible; };
        Gate->AddStopControl(Stop);
        Gate->SetStopAction(Probe.View->StopAction());
        Other.resize(100, 100);
        Other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Other));
    }

    // Scroll areas receive mouse, wheel and paint events at their viewport, not at the outer
    // widget, so the viewport stands as receiver in those cases.
    QWidget* ListViewport() const { return Probe.View->ListView()->CurrentView()->viewport(); }
    QWidget* LogViewport() const { return Probe.View->LogPanel()->LogMemo()->viewport(); }
    // Null until the native window exists; show() in SetUp creates it.
    QWindow* Window() const { return Probe.Host->windowHandle(); }
    // The centre of a widget in its window's coordinates, where a real click arrives.
    static QPointF InWindow(QWidget* widget) {
        // For example, a widget of 100 by 20 placed at (10, 40) in its window has its centre at
        // (49, 9) in its own coordinates, which gives (59, 49) here.
        return QPointF(widget->mapTo(widget->window(), widget->rect().center()));
    }

    // Members are destroyed in reverse order, so the gate goes before Other and Probe. Keep Gate
    // declared after them, or it would outlive the widgets it was given.
    TFernviewProbe Probe;
    QLineEdit* HostBox = nullptr;
    QPushButton* Stop = nullptr;
    // Has no parent, so it is a top-level window outside the host's widget tree.
    QWidget Other;
    std::unique_ptr<TFernviewEventGate> Gate;
    bool StopPossible = false;
};

// The one point serves as both local and global position, so the global one is not a true screen
// position. A caller must give the point in the receiver's coordinates: the widget's for a widget,
// the window's for a window.
std::unique_ptr<QEvent> Mouse(QPointF at, QEvent::Type type = QEvent::MouseButtonPress) {
    return std::make_unique<QMouseEvent>(type, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}

// An angle delta of -120 is one notch of an ordinary mouse wheel, turned towards the user; the
// pixel delta stays empty, as with a plain wheel.
std::unique_ptr<QEvent> Wheel() {
    return std::make_unique<QWheelEvent>(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120),
                                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
}

// Carries a key code but no text, so a verdict on it can rest on the code only.
std::unique_ptr<QEvent> Key(Qt::Key key) {
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, key, Qt::NoModifier);
}

// Calls Judge directly, outside Wait, so only the verdict is tested and no event is delivered.
// Most expected drops run with stop possible, which shows that this alone opens nothing: with it
// true, a click on the list is dropped while one on Stop passes; with it false, the click on Stop
// is dropped too.
TEST_F(EventGate, PassesWhatKeepsTheWindowAliveAndDropsWhatWouldChangeACommand) {
    // The drag event keeps only a pointer to this data and does not own it, so it has to live
    // until the loop over the cases has ended.
    QMimeData files;
    files.setText(QStringLiteral("x"));
    // Receiver and event are functions that the loop calls when the case's turn comes. A
    // unique_ptr held here directly would make the struct impossible to copy, and a vector filled
    // from a braced list copies its elements.
    struct TCase {
        const char* Id;
        std::function<QObject*()> Receiver;
        std::function<std::unique_ptr<QEvent>()> Event;
        bool StopPossible;
        TVerdict Expected;
    };
    // Each of these helpers returns a factory, not an event: key(Qt::Key_F5) yields a function
    // that builds a new F5 press when called.
    const auto key = [](Qt::Key k) { return [k] { return Key(k); }; };
    const auto pressAt = [](QPointF at) { return [at] { return Mouse(at); }; };
    const auto wheel = [] { return Wheel(); };
    const std::vector<TCase> cases = {
        {"paint", [this] { return ListViewport(); },
         [] { return std::make_unique<QEvent>(QEvent::UpdateRequest); }, false, TFernviewEventGate::gvPass},
        {"resize", [this] { return Probe.Host.get(); },
         [] { return std::make_unique<QResizeEvent>(QSize(600, 600), QSize(500, 500)); }, false,
         TFernviewEventGate::gvPass},
        {"tooltip", [this] { return ListViewport(); },
         [] { return std::make_unique<QHelpEvent>(QEvent::ToolTip, QPoint(5, 5), QPoint(5, 5)); }, false,
         TFernviewEventGate::gvPass},
        {"mouse move over the list", [this] { return ListViewport(); },
         [] { return Mouse(QPointF(5, 5), QEvent::MouseMove); }, false, TFernviewEventGate::gvPass},
        {"wheel over the list", [this] { return ListViewport(); }, wheel, false, TFernviewEventGate::gvPass},
        {"wheel over the log", [this] { return LogViewport(); }, wheel, false, TFernviewEventGate::gvPass},
        {"wheel over the directory bar", [this] { return Probe.View->DirectoryPanel()->DirectoryBox(); },
         wheel, false, TFernviewEventGate::gvDrop},
        {"click on the list's scroll bar",
         [this] { return Probe.View->ListView()->CurrentView()->verticalScrollBar(); },
         pressAt(QPointF(2, 2)), false, TFernviewEventGate::gvPass},
        {"drag of the splitter", [this] { return Probe.View->Splitter()->handle(1); }, pressAt(QPointF(2, 2)),
         false, TFernviewEventGate::gvPass},
        {"click on the list", [this] { return ListViewport(); }, pressAt(QPointF(5, 5)), true,
         TFernviewEventGate::gvDrop},
        {"double click on the list", [this] { return ListViewport(); },
         [] { return Mouse(QPointF(5, 5), QEvent::MouseButtonDblClick); }, true, TFernviewEventGate::gvDrop},
        {"F5 in the list", [this] { return Probe.View->ListView()->CurrentView(); }, key(Qt::Key_F5), true,
         TFernviewEventGate::gvDrop},
        {"a key in the host's box", [this] { return HostBox; }, key(Qt::Key_X), true,
         TFernviewEventGate::gvDrop},
        {"Enter in the directory bar", [this] { return Probe.View->DirectoryPanel()->DirectoryBox(); },
         key(Qt::Key_Return), true, TFernviewEventGate::gvDrop},
        {"context menu on the list", [this] { return ListViewport(); },
         [] { return std::make_unique<QContextMenuEvent>(QContextMenuEvent::Mouse, QPoint(5, 5)); }, true,
         TFernviewEventGate::gvDrop},
        {"files dragged onto the component", [this] { return Probe.View; },
         [&files] {
             return std::make_unique<QDragEnterEvent>(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton,
                                                      Qt::NoModifier);
         },
         true, TFernviewEventGate::gvDrop},
        {"Escape in the host's box, stop possible", [this] { return HostBox; }, key(Qt::Key_Escape), true,
         TFernviewEventGate::gvStop},
        {"Escape, no stop possible", [this] { return HostBox; }, key(Qt::Key_Escape), false,
         TFernviewEventGate::gvDrop},
        {"click on Stop, stop possible", [this] { return Stop; }, pressAt(QPointF(5, 5)), true,
         TFernviewEventGate::gvPass},
        {"click on Stop, no stop possible", [this] { return Stop; }, pressAt(QPointF(5, 5)), false,
         TFernviewEventGate::gvDrop},
        {"the stop action's shortcut", [this] { return Probe.View->StopAction(); },
         [] { return std::make_unique<QShortcutEvent>(QKeySequence(Qt::Key_Escape), 1); }, true,
         TFernviewEventGate::gvPass},
        {"another action's shortcut", [this] { return Probe.View->CommandAction(5); },
         [] { return std::make_unique<QShortcutEvent>(QKeySequence(Qt::Key_F5), 2); }, true,
         TFernviewEventGate::gvDrop},
        // A real click or key arrives at the window first, aimed at what lies under the mouse.
        {"real click on Stop", [this] { return Window(); }, [this] { return Mouse(InWindow(Stop)); }, true,
         TFernviewEventGate::gvPass},
        {"real click on the list", [this] { return Window(); },
         [this] { return Mouse(InWindow(ListViewport())); }, true, TFernviewEventGate::gvDrop},
        {"real click on the host's box", [this] { return Window(); },
         [this] { return Mouse(InWindow(HostBox)); }, true, TFernviewEventGate::gvDrop},
        {"real Escape", [this] { return Window(); }, key(Qt::Key_Escape), true, TFernviewEventGate::gvStop},
        {"real key", [this] { return Window(); }, key(Qt::Key_A), true, TFernviewEventGate::gvDrop},
        {"a click in another window", [this] { return &Other; }, pressAt(QPointF(5, 5)), true,
         TFernviewEventGate::gvPass},
        {"a key in another window", [this] { return Other.windowHandle(); }, key(Qt::Key_A), true,
         TFernviewEventGate::gvPass},
    };
    // Qt sends a key that arrives at a window on to the focus widget, so the "real key" and "real
    // Escape" cases need the focus to be at a known place inside the guarded window.
    HostBox->setFocus();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Id);
        // Must be set before Judge, which may ask the callback from SetUp.
        StopPossible = c.StopPossible;
        QObject* receiver = c.Receiver();
        // A null receiver ends the whole test, while a wrong verdict below is reported and the
        // next cases still run.
        ASSERT_NE(receiver, nullptr);
        const std::unique_ptr<QEvent> event = c.Event();
        EXPECT_EQ(Gate->Judge(receiver, event.get()), c.Expected);
    }
}

// The gate is in place only during a pass, and a stop it lets through reaches OnStop.
TEST_F(EventGate, WorksDuringAPassOnlyAndEscapeRunsTheStop) {
    // Sends the same kind of key outside and inside a pass and compares what reaches the box and
    // what reaches OnStop.
    int stops = 0;
    Gate->OnStop = [&stops] { ++stops; };
    StopPossible = true;
    HostBox->setFocus();
    QTest::keyClick(Window(), Qt::Key_Y); // outside a pass: the box takes it
    EXPECT_EQ(HostBox->text(), QStringLiteral("y"));
    bool sent = false;
    // A zero timer fires only once an event loop runs, so this body executes inside Wait below,
    // while the pass is on. Calling the keys directly before Wait would test the gate outside a
    // pass.
    QTimer::singleShot(0, [this, &sent] {
        EXPECT_TRUE(Gate->Passing());
        QTest::keyClick(Window(), Qt::Key_Z);
        QTest::keyClick(Window(), Qt::Key_Escape);
        // Set last, after both keys have been sent; it is the condition that lets Wait return.
        sent = true;
    });
    Gate->Wait([&sent] { return sent; });
    EXPECT_FALSE(Gate->Passing());
    // Still "y": the Z sent during the pass was not typed into the box.
    EXPECT_EQ(HostBox->text(), QStringLiteral("y"));
    // keyClick sends a press and a release, yet the stop is counted once.
    EXPECT_EQ(stops, 1);
}

} // namespace
