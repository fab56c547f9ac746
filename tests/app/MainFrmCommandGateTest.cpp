// The main window while its component runs a command, with input delivered the way a window
// system delivers it: handed to the window's QWindow during the command's own event passes, so
// it reaches the window before any widget and passes every event filter. For each phase of a
// command (a slow reply, a listing, data flowing, between the files of a batch, a batch over
// several connections at once, the integrity check) and each input (a key typed into a host
// box, a click on the host's Connect, Escape, a click on Stop): keys and clicks change nothing,
// now or later; Escape and Stop end the command at once (a stopped integrity check leaves the
// copy as a partial copy, never under its name). Closing the window during a download
// asks, and Yes stops and closes.
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/MainFrm.h"
#include "app/TransferStatus.h"
#include "component/Fernview.h"
#include "component/FtpTransferProgress.h"
#include "tests/app/support/MainFormFixture.h"
#include "tests/app/support/RecordingPrompts.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestFiles.h"
#include "view/FtpListView.h"

namespace {

// A reply this late could not have ended a command that ends within StopBoundMs of a stop.
constexpr int SlowReplyMs = 4000;
constexpr int StopBoundMs = 1500;
const QString StopLine = QStringLiteral("Stopped by the user");

// A file of zeros, sparse: no disk space.
void WriteSizedFile(const QString& path, qint64 size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
}

enum TInput { inKeyInHostBox, inClickConnect, inEscape, inClickStop };
enum TPhase { phSlowReply, phListing, phData, phBetweenFiles, phParallelBatch, phVerification };

// Phases of a listing on the scripted server; transfers on the real one.
bool OnScriptedServer(TPhase phase) {
    return phase == phSlowReply || phase == phListing;
}

class TGateFixture : public TMainFormFixture<TRecordingPrompts> {
protected:
    void SetUp() override {
        TMainFormFixture::SetUp();
        ASSERT_TRUE(Local.isValid());
        Prompts->Local = Local.path();
        WriteFile(QStringLiteral("skerry.ini"), "[OPTIONS]\nFILECOMMANDS=1\n");
    }

    // The window, shown, connected to the server with the file commands granted; every log
    // line of the component is kept.
    void OpenWindow(const QString& host, quint16 port, const QString& user, const QString& password) {
        Form = ShownForm();
        View = Form->FtpComponent();
        // These cases hold the gate during a transfer that runs inside its command, as a host
        // without the transfer queue has it; the window's queued transfers run beside the
        // window's input instead (MainFrmQueueTest).
        View->SetUseTransferQueue(false);
        TLogger* logger = View->FtpLogger();
        const TLogEvent toPanel = logger->OnLog;
        logger->OnLog = [this, toPanel](QObject* sender, TLogLevel level, const QString& message) {
            Lines << message;
            if (toPanel)
                toPanel(sender, level, message);
        };
        Form->EditServer()->setText(host + u':' + QString::number(port));
        Form->EditUser()->setText(user);
        Form->EditPass()->setText(password);
        Form->ActionConnect()->trigger();
        ASSERT_TRUE(View->FtpConnected()) << Lines.join(u'\n').toStdString();
        Lines.clear();
    }

    void Select(const QStringList& captions) {
        TFtpListView* list = View->ListView();
        list->ClearSelection();
        for (int i = 0; i < list->ItemCount(); ++i)
            if (captions.contains(list->ItemCaption(i)))
                list->SetItemSelected(i, true);
    }

    // The centre of a widget, in its window's coordinates.
    static QPoint CentreInWindow(QWidget* widget) {
        return widget->mapTo(widget->window(), widget->rect().center());
    }

    // Runs the command; as soon as reached() holds during one of its event passes, gives the
    // input to the window's QWindow from there, as a window system would.
    void RunWithInput(const std::function<void()>& command, const std::function<bool()>& reached,
                      TInput input) {
        QWindow* window = Form->windowHandle();
        ASSERT_NE(window, nullptr);
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (InputGiven || !reached())
                return;
            InputGiven = true;
            CommandsEnabledDuringCommand =
                Form->ActionConnect()->isEnabled() || Form->ActionLoad()->isEnabled() ||
                Form->ActionSave()->isEnabled() || Form->ActionFileCommands()->isEnabled();
            SinceInput.start();
            switch (input) {
            case inKeyInHostBox:
                QTest::keyClick(window, Qt::Key_X);
                break;
            case inClickConnect: {
                const QPoint at = CentreInWindow(Form->ToolBar()->widgetForAction(Form->ActionConnect()));
                QTest::mouseMove(window, at); // a person's mouse goes there first
                QTest::mouseClick(window, Qt::LeftButton, {}, at);
                break;
            }
            case inEscape:
                QTest::keyClick(window, Qt::Key_Escape);
                break;
            case inClickStop: {
                QToolButton* stop = Form->TransferStatus()->StopButton();
                StopShownAtInput = stop->isVisible();
                const QPoint at = CentreInWindow(stop);
                QTest::mouseMove(window, at); // hovering shows no status tip over the button
                QTest::mouseClick(window, Qt::LeftButton, {}, at);
                break;
            }
            }
        });
        // The focus where a person's typing goes: the server box of the host.
        Form->EditServer()->setFocus();
        ServerText = Form->EditServer()->text();
        poll.start();
        command();
        poll.stop();
        MsFromInputToEnd = SinceInput.isValid() ? SinceInput.elapsed() : -1;
        QTest::qWait(100); // whatever input was held back would arrive now
    }

    QTemporaryDir Local;
    std::unique_ptr<TMainForm> Form;
    TMwFernview* View = nullptr;
    QStringList Lines;
    QString ServerText;
    bool InputGiven = false;
    bool CommandsEnabledDuringCommand = true;
    bool StopShownAtInput = false;
    QElapsedTimer SinceInput;
    qint64 MsFromInputToEnd = -1;
};

struct TGateCase {
    TPhase Phase;
    TInput Input;
};

class CommandGate : public TGateFixture, public ::testing::WithParamInterface<TGateCase> {};

TEST_P(CommandGate, OnlyStopGetsThrough) {
    const TGateCase c = GetParam();
    std::unique_ptr<TScriptedFtpServer> scripted;
    std::unique_ptr<TFtpTestServer> real;
    if (OnScriptedServer(c.Phase)) {
        scripted = std::make_unique<TScriptedFtpServer>();
        OpenWindow(scripted->Host(), scripted->Port(), QStringLiteral("tester"), QStringLiteral("secret"));
    } else {
        TFtpTestServerOptions options;
        // Loopback moves three 16 MiB files before a stop can arrive; held to 8 MiB/s each,
        // the batch is still running when the input comes.
        if (c.Phase == phParallelBatch)
            options.Rate = 8 * 1024 * 1024;
        real = std::make_unique<TFtpTestServer>(options);
        WriteSizedFile(real->Root() + QStringLiteral("/big.bin"), 48 * 1024 * 1024);
        for (const char* name : {"one.bin", "two.bin", "three.bin"})
            WriteSizedFile(real->Root() + u'/' + QString::fromLatin1(name), 16 * 1024 * 1024);
        WriteSizedFile(real->Root() + QStringLiteral("/huge.bin"),
                       qint64(160) * 1024 * 1024); // hashing takes a while
        OpenWindow(real->Host(), real->Port(), real->Username(), real->Password());
    }
    ASSERT_FALSE(HasFailure());
    const auto* fileProgress = dynamic_cast<const TProgressIndicator*>(View->FileProgress().get());
    const auto* filesProgress = dynamic_cast<const TProgressIndicator*>(View->FilesProgress().get());
    std::function<void()> command;
    std::function<bool()> reached;
    switch (c.Phase) {
    case phSlowReply: {
        TScriptedAction late;
        late.DelayMs = SlowReplyMs;
        scripted->On(QStringLiteral("PWD"), late);
        scripted->ClearCommands();
        command = [this] { View->RefreshListing(); };
        reached = [&scripted] { return scripted->Commands().contains(QStringLiteral("PWD")); };
        break;
    }
    case phListing: {
        TScriptedAction late = TScriptedAction::Transfer("-rw-r--r-- 1 u g 5 Jan 01 2024 a.txt\r\n");
        late.DelayMs = SlowReplyMs;
        scripted->On(QStringLiteral("LIST"), late);
        scripted->ClearCommands();
        command = [this] { View->RefreshListing(); };
        reached = [&scripted] { return scripted->Commands().contains(QStringLiteral("LIST")); };
        break;
    }
    case phData:
        Select({QStringLiteral("big.bin")});
        command = [this] { View->OpenSelected(); };
        reached = [fileProgress] { return fileProgress->Position() > 0; };
        break;
    case phBetweenFiles:
        View->SetParallelTransfers(1);
        Select({QStringLiteral("one.bin"), QStringLiteral("two.bin"), QStringLiteral("three.bin")});
        command = [this] { View->DownloadSelection(); };
        reached = [filesProgress] { return filesProgress->Position() >= 1; };
        break;
    case phParallelBatch: // the window's thread waits for the worker connections
        View->SetParallelTransfers(3);
        Select({QStringLiteral("one.bin"), QStringLiteral("two.bin"), QStringLiteral("three.bin")});
        command = [this] { View->DownloadSelection(); };
        reached = [fileProgress] { return fileProgress->Position() > 0; };
        break;
    case phVerification:
        Select({QStringLiteral("huge.bin")});
        command = [this] { View->OpenSelected(); };
        reached = [this] { return Lines.contains(QStringLiteral("Verifying transfer integrity ...")); };
        break;
    }

    RunWithInput(command, reached, c.Input);

    ASSERT_TRUE(InputGiven) << Lines.join(u'\n').toStdString();
    EXPECT_FALSE(CommandsEnabledDuringCommand) << "the window's commands are disabled while one runs";
    EXPECT_FALSE(View->CommandRunning());
    EXPECT_TRUE(Form->ActionConnect()->isEnabled());
    EXPECT_TRUE(Form->ActionLoad()->isEnabled());
    EXPECT_TRUE(View->FtpConnected());
    EXPECT_TRUE(Form->ActionConnect()->isChecked());   // no click reached Connect
    EXPECT_EQ(Form->EditServer()->text(), ServerText); // no key reached the box, then or later
    EXPECT_FALSE(Lines.contains(QStringLiteral("Disconnecting from ") + ServerText));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();

    const bool stops = c.Input == inEscape || c.Input == inClickStop;
    const QString log = Lines.join(u'\n');
    if (c.Input == inClickStop) {
        EXPECT_TRUE(StopShownAtInput);
    }
    EXPECT_EQ(Lines.count(StopLine), stops ? 1 : 0) << log.toStdString();
    if (stops) { // at once, not when the server's answer or the data came
        EXPECT_LT(MsFromInputToEnd, StopBoundMs) << log.toStdString();
    }
    const QStringList localFiles = FolderEntries(Local.path());
    // A stopped file leaves its partial copy with its record for the next try, never a final name.
    QStringList completeFiles = localFiles;
    completeFiles.removeIf([](const QString& name) { return name.contains(QStringLiteral(".skerry-part")); });
    switch (c.Phase) {
    case phSlowReply:
    case phListing:
        EXPECT_EQ(log.contains(QStringLiteral("Transfer completed")), !stops) << log.toStdString();
        break;
    case phData:
        EXPECT_EQ(localFiles, stops ? QStringList({"big.bin.skerry-part", "big.bin.skerry-part.info"})
                                    : QStringList({"big.bin"}));
        break;
    case phBetweenFiles:
    case phParallelBatch:
        if (c.Phase == phParallelBatch) {
            EXPECT_TRUE(log.contains(QStringLiteral("Transferring 3 files over up to 3 connections at once")))
                << log.toStdString();
        }
        if (stops) {
            EXPECT_LT(completeFiles.size(), 3) << localFiles.join(u' ').toStdString();
        } else {
            EXPECT_EQ(localFiles, QStringList({"one.bin", "three.bin", "two.bin"}));
        }
        break;
    case phVerification:
        // A stopped check is no check: the copy stays a partial copy with its record.
        EXPECT_EQ(localFiles, stops ? QStringList({"huge.bin.skerry-part", "huge.bin.skerry-part.info"})
                                    : QStringList({"huge.bin"}));
        EXPECT_EQ(log.contains(QStringLiteral("could not be verified")), stops) << log.toStdString();
        break;
    }

    // The session goes on: the folder lists again.
    if (scripted)
        scripted->ClearRules();
    Lines.clear();
    View->RefreshListing();
    EXPECT_TRUE(Lines.join(u'\n').contains(QStringLiteral("Transfer completed")))
        << Lines.join(u'\n').toStdString();
}

std::string CaseName(const ::testing::TestParamInfo<TGateCase>& info) {
    static const char* const phases[] = {
        "SlowReply", "Listing", "DataFlowing", "BetweenFilesOfABatch", "ParallelBatch", "IntegrityCheck"};
    static const char* const inputs[] = {"KeyInHostBox", "ClickOnConnect", "Escape", "ClickOnStop"};
    return std::string(phases[info.param.Phase]) + "_" + inputs[info.param.Input];
}

std::vector<TGateCase> AllCases() {
    std::vector<TGateCase> cases;
    for (TPhase phase : {phSlowReply, phListing, phData, phBetweenFiles, phParallelBatch, phVerification})
        for (TInput input : {inKeyInHostBox, inClickConnect, inEscape, inClickStop})
            cases.push_back({phase, input});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PhasesTimesInputs, CommandGate, ::testing::ValuesIn(AllCases()), CaseName);

// Closing the window while a download runs asks; No leaves everything as it was, Yes stops
// the download and the window closes as soon as it has ended.
class CloseDuringACommand : public TGateFixture {};

TEST_F(CloseDuringACommand, AsksThenNoGoesOnAndYesStopsAndCloses) {
    TFtpTestServer server;
    WriteSizedFile(server.Root() + QStringLiteral("/big.bin"), 48 * 1024 * 1024);
    OpenWindow(server.Host(), server.Port(), server.Username(), server.Password());
    ASSERT_FALSE(HasFailure());
    const auto* fileProgress = dynamic_cast<const TProgressIndicator*>(View->FileProgress().get());
    const QString question = QStringLiteral("A transfer is running. Stop it and quit?");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        Prompts->Asked.clear();
        Prompts->YesNoAnswer = yes;
        QFile::remove(Local.filePath(QStringLiteral("big.bin")));
        Select({QStringLiteral("big.bin")});
        bool closed = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (closed || fileProgress->Position() == 0)
                return;
            closed = true;
            QCloseEvent close; // as the window manager's close button delivers it
            QGuiApplication::sendEvent(Form->windowHandle(), &close);
        });
        poll.start();
        Lines.clear();
        View->OpenSelected();
        poll.stop();
        ASSERT_TRUE(closed);
        EXPECT_EQ(Prompts->Asked, QStringList({question}));
        QTest::qWait(100);
        if (!yes) {
            EXPECT_TRUE(Form->isVisible());
            EXPECT_EQ(QFileInfo(Local.filePath(QStringLiteral("big.bin"))).size(), 48 * 1024 * 1024);
            EXPECT_FALSE(Lines.contains(StopLine));
            continue;
        }
        EXPECT_TRUE(Lines.contains(StopLine)) << Lines.join(u'\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(Local.filePath(QStringLiteral("big.bin"))));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->isVisible(); }, 2000));
    }
}

// A command that cannot be stopped (a login to a slow server) ends at once too when the window
// closes: its connection goes, and the window closes.
TEST_F(CloseDuringACommand, DuringASlowLoginYesClosesAtOnce) {
    TScriptedFtpServer server;
    TScriptedAction late;
    late.DelayMs = SlowReplyMs;
    server.On(QStringLiteral("PASS"), late);
    Form = ShownForm();
    View = Form->FtpComponent();
    Form->EditServer()->setText(server.Host() + u':' + QString::number(server.Port()));
    Form->EditUser()->setText(QStringLiteral("tester"));
    Form->EditPass()->setText(QStringLiteral("secret"));
    bool closed = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (closed || !server.Commands().contains(QStringLiteral("PASS ****")))
            return;
        closed = true;
        QCloseEvent close;
        QGuiApplication::sendEvent(Form->windowHandle(), &close);
    });
    poll.start();
    QElapsedTimer timer;
    timer.start();
    Form->ActionConnect()->trigger();
    poll.stop();
    ASSERT_TRUE(closed);
    EXPECT_LT(timer.elapsed(), SlowReplyMs);
    EXPECT_EQ(Prompts->Asked, QStringList({QStringLiteral("A transfer is running. Stop it and quit?")}));
    EXPECT_FALSE(View->FtpConnected());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->isVisible(); }, 2000));
}

} // namespace
