// TMwFernview while the client waits for the server and when the user stops a command: the
// window repaints, timers run and log lines appear during a slow server's silence, while user
// input has no effect, then or later; a second command is refused; Stop (Escape in the
// component, or StopOperation) ends a download, a folder walk, a batch between its files, an
// upload, a delete and the hashing of an integrity check, and the session goes on.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/FtpPartialDownload.h"
#include "tests/component/support/FernviewTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestFiles.h"
#include "view/FtpListView.h"

namespace {

const TFtpPrivileges AllPrivileges{cpAllowDelete, cpAllowDownload, cpAllowNewFolder,
                                   cpAllowUpload, cpAllowRename,   cpSwitchTransferType};
const QString StopLine = QStringLiteral("Stopped by the user");
constexpr int SlowReplyMs = 1500;

// Counts its paint events.
class TPaintCounter : public QWidget {
public:
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++Paints; }
};

TScriptedAction SlowAnswer() {
    TScriptedAction action;
    action.DelayMs = SlowReplyMs;
    return action;
}

// The component beside a few widgets of the host, shown, against a scripted server that
// answers at once unless told otherwise.
class FernviewWaiting : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(Probe.Host.get());
        Painted = new TPaintCounter;
        Painted->setMinimumSize(20, 20);
        Edit = new QLineEdit;
        Button = new QPushButton(QStringLiteral("Press"));
        QObject::connect(Button, &QPushButton::clicked, [this] { ++Clicks; });
        layout->addWidget(Probe.View);
        layout->addWidget(Painted);
        layout->addWidget(Edit);
        layout->addWidget(Button);
        Probe.Host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Probe.Host.get()));
        Probe.Target(Server);
        Probe.Connect();
        Probe.ClearLog();
        Probe.Events.clear();
    }

    // Runs code every 50 ms until the command returns, then stops.
    void Every50Ms(const std::function<void()>& code) {
        Timer.setInterval(50);
        QObject::connect(&Timer, &QTimer::timeout, code);
        Timer.start();
    }

    TScriptedFtpServer Server;
    TFernviewProbe Probe;
    TPaintCounter* Painted = nullptr;
    QLineEdit* Edit = nullptr;
    QPushButton* Button = nullptr;
    int Clicks = 0;
    QTimer Timer;
};

TEST_F(FernviewWaiting, RepaintsRunsTimersAndShowsLogLinesWhileTheServerIsSlow) {
    Server.On(QStringLiteral("CWD"), SlowAnswer());
    int ticks = 0;
    bool lineShownDuringWait = false;
    bool connectAnswer = true;
    bool disconnectAnswer = true;
    Every50Ms([&] {
        ++ticks;
        Painted->update();
        if (ticks == 2)
            Probe.View->FtpLogger()->Info(QStringLiteral("tick from a timer"));
        if (ticks == 4) {
            lineShownDuringWait = Probe.PanelLines().contains(QStringLiteral("tick from a timer"));
            Probe.View->RefreshListing(); // a second command while waiting: refused
            connectAnswer = Probe.View->FtpConnect();
            disconnectAnswer = Probe.View->FtpDisconnect();
        }
    });
    const int paintsBefore = Painted->Paints;
    Probe.View->ChangeDir(QStringLiteral("pub"));
    Timer.stop();
    EXPECT_GE(ticks, 5);
    EXPECT_GE(Painted->Paints - paintsBefore, 3);
    EXPECT_TRUE(lineShownDuringWait);
    for (const char* command : {"RefreshListing", "FtpConnect", "FtpDisconnect"})
        EXPECT_TRUE(Probe.Lines().contains(QString::fromLatin1(command) +
                                           QStringLiteral(" was not started: another command is running")))
            << command << "\n" << Probe.Lines().join(u'\n').toStdString();
    EXPECT_FALSE(connectAnswer);
    EXPECT_FALSE(disconnectAnswer);
    EXPECT_TRUE(Probe.View->FtpConnected());
    EXPECT_EQ(Probe.Events, QStringList({"change", "afterchangedir"}));
}

// Keys and clicks made while the component waits have no effect, and are not replayed once
// the command has ended.
TEST_F(FernviewWaiting, UserInputHasNoEffectThenOrLater) {
    Server.On(QStringLiteral("RNFR"), SlowAnswer());
    Probe.Host->activateWindow();
    Edit->setFocus();
    QString textDuringWait = QStringLiteral("<not sent>");
    int clicksDuringWait = -1;
    bool sent = false;
    Every50Ms([&] {
        if (sent)
            return;
        sent = true;
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ab"));
        QTest::mouseClick(Button, Qt::LeftButton);
        QTest::qWait(100); // even an inner event loop does not deliver them
        textDuringWait = Edit->text();
        clicksDuringWait = Clicks;
    });
    Probe.View->RenameItem(QStringLiteral("old.txt"), QStringLiteral("new.txt"));
    Timer.stop();
    ASSERT_TRUE(sent);
    EXPECT_EQ(textDuringWait, QString());
    EXPECT_EQ(clicksDuringWait, 0);
    QTest::qWait(50);
    EXPECT_EQ(Edit->text(), QString());
    EXPECT_EQ(Clicks, 0);
}

TEST_F(FernviewWaiting, DeleteLaterDuringAWaitIsHeldUntilTheCommandEnds) {
    Server.On(QStringLiteral("CWD"), SlowAnswer());
    QPointer<TMwFernview> view = Probe.View;
    Every50Ms([&] {
        if (view)
            view->deleteLater();
    });
    view->ChangeDir(QStringLiteral("pub"));
    Timer.stop();
    ASSERT_FALSE(view.isNull());
    EXPECT_FALSE(view->Busy());
    QTest::qWait(50);
    EXPECT_TRUE(view.isNull());
}

// Root: big.bin (48 MiB), files one.bin .. three.bin, tree/ with three folders of files.
class FernviewStop : public ::testing::Test {
protected:
    void SetUp() override {
        WriteSizedFile(Server.Root() + QStringLiteral("/big.bin"), 48 * 1024 * 1024);
        for (const char* name : {"one.bin", "two.bin", "three.bin"})
            WriteSizedFile(Server.Root() + QStringLiteral("/") + QString::fromLatin1(name), 100 * 1024);
        for (const char* folder : {"tree/a", "tree/b", "tree/c"})
            WriteSizedFile(Server.Root() + QStringLiteral("/") + QString::fromLatin1(folder) +
                               QStringLiteral("/f.bin"),
                           10 * 1024);
        ASSERT_TRUE(Local.isValid());
        Probe.Host->resize(500, 400);
        Probe.View->resize(500, 400);
        Probe.Host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Probe.Host.get()));
        Probe.Target(Server);
        Probe.Connect();
        Probe.ClearLog();
        Probe.Events.clear();
        Probe.View->OnStopped = [this](QObject*) { Probe.Events.append(QStringLiteral("stopped")); };
    }

    void Select(const QStringList& captions) {
        TFtpListView* list = Probe.View->ListView();
        list->ClearSelection();
        for (int i = 0; i < list->ItemCount(); ++i)
            if (captions.contains(list->ItemCaption(i)))
                list->SetItemSelected(i, true);
    }

    // The focus where a user's keys go: the list view, in the active window.
    void FocusList() {
        Probe.Host->activateWindow();
        Probe.View->ListView()->CurrentView()->setFocus();
    }

    // Escape as the user would press it: to whatever has the focus.
    static void PressEscape() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }

    // Every file below the local folder, relative paths.
    QStringList LocalFiles() const {
        QStringList files;
        QDir dir(Local.path());
        for (const QString& name :
             dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::AllDirs, QDir::Name))
            files.append(name);
        return files;
    }

    // A stopped check is no check: the whole copy stays a partial copy with its record.
    void ExpectKeptAsPartialCopy(const QString& target, qint64 size) {
        EXPECT_FALSE(QFileInfo::exists(target)) << "a copy whose check was stopped took the final name";
        const TFtpPartialDownload partial(target);
        EXPECT_EQ(QFileInfo(partial.DataFile()).size(), size);
        EXPECT_TRUE(TFtpPartialDownload::IsPartialCopy(partial.DataFile())) << "no record beside it";
    }

    // After a stop: one stop line, OnStopped once, idle, Stop disabled, and the session answers.
    void ExpectStoppedAndUsable() {
        EXPECT_EQ(Probe.Lines().count(StopLine), 1) << Probe.Lines().join(u'\n').toStdString();
        EXPECT_EQ(Probe.Events.count(QStringLiteral("stopped")), 1);
        EXPECT_FALSE(Probe.View->Busy());
        EXPECT_FALSE(Probe.View->StopAction()->isEnabled());
        Probe.ClearLog();
        Probe.View->RefreshListing();
        EXPECT_TRUE(Probe.Captions().contains(QStringLiteral("big.bin")))
            << Probe.Lines().join(u'\n').toStdString();
        EXPECT_TRUE(Probe.View->FtpConnected());
    }

    TFtpTestServer Server;
    QTemporaryDir Local;
    std::function<void()> OnFirstFileProgress;
    std::function<void()> OnFirstFilesProgress;
    bool StopEnabledDuringTransfer = false;
    TFernviewProbe Probe{[this](TMwFernview& view) {
        view.SetFtpClientPrivileges(AllPrivileges);
        view.OnFileProgress = [this](QObject*, qint64 position, qint64) {
            if (position > 0 && OnFirstFileProgress) {
                StopEnabledDuringTransfer = Probe.View->StopAction()->isEnabled();
                std::exchange(OnFirstFileProgress, nullptr)();
            }
        };
        view.OnFilesProgress = [this](QObject*, qint64 position, qint64) {
            if (position > 0 && OnFirstFilesProgress)
                std::exchange(OnFirstFilesProgress, nullptr)();
        };
    }};
};

// Stopped, a download leaves no file under its name, only the partial copy beside it with
// its record; the next Get File of the same file continues it on its own.
TEST_F(FernviewStop, EscapeStopsADownloadAndTheNextGetContinuesIt) {
    Probe.View->Ftp()->SetTransferType(ftBinary); // as the window sets it; ASCII never continues
    const QString target = Local.filePath(QStringLiteral("big.bin"));
    Probe.View->OnGetLocalFile = [&](QObject*, const QString&, QString& local) { local = target; };
    FocusList();
    Select({QStringLiteral("big.bin")});
    OnFirstFileProgress = [] { PressEscape(); };
    Probe.View->OpenSelected();
    EXPECT_TRUE(StopEnabledDuringTransfer);
    EXPECT_EQ(LocalFiles(), QStringList({"big.bin.skerry-part", "big.bin.skerry-part.info"}))
        << LocalFiles().join(u' ').toStdString();
    const qint64 kept = QFileInfo(target + QStringLiteral(".skerry-part")).size();
    EXPECT_GT(kept, 0);
    for (const QString& line : Probe.Lines())
        EXPECT_FALSE(line.startsWith(QStringLiteral("File download complete"))) << line.toStdString();
    ExpectStoppedAndUsable();

    Select({QStringLiteral("big.bin")});
    Probe.View->OpenSelected();
    EXPECT_TRUE(Probe.Lines().contains(QStringLiteral("Resuming big.bin at %1 bytes").arg(kept)))
        << Probe.Lines().join(u'\n').toStdString();
    EXPECT_EQ(ReadFile(target), ReadFile(Server.Root() + QStringLiteral("/big.bin")));
    EXPECT_EQ(LocalFiles(), QStringList({"big.bin"}));
}

TEST_F(FernviewStop, StopEndsAFolderDownloadsWalk) {
    Probe.Prompts->FolderAnswer = Local.path();
    Probe.Prompts->YesNoAnswer = true;
    Select({QStringLiteral("tree")});
    OnFirstFileProgress = [this] { Probe.View->StopOperation(); }; // the first listing of the walk
    Probe.View->DownloadSelection();
    EXPECT_EQ(Probe.Prompts->Calls, QStringList({"folder Choose"})); // no question, no download
    EXPECT_TRUE(LocalFiles().isEmpty()) << LocalFiles().join(u' ').toStdString();
    EXPECT_FALSE(Probe.Events.contains(QStringLiteral("download")));
    ExpectStoppedAndUsable(); // listing the start folder shows that the walk went back there
}

TEST_F(FernviewStop, StopEndsABatchBeforeItsNextFile) {
    Probe.Prompts->FolderAnswer = Local.path();
    Probe.Prompts->YesNoAnswer = true;
    Select({QStringLiteral("one.bin"), QStringLiteral("two.bin"), QStringLiteral("three.bin")});
    OnFirstFilesProgress = [this] { Probe.View->StopOperation(); }; // the first file is complete
    Probe.View->DownloadSelection();
    const QStringList files = LocalFiles();
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    EXPECT_EQ(QFileInfo(Local.filePath(files.first())).size(), 100 * 1024);
    EXPECT_FALSE(files.first().endsWith(QStringLiteral(".part")));
    EXPECT_EQ(Probe.Lines().filter(QStringLiteral("Get ")).size(), 1);
    ExpectStoppedAndUsable();
}

// An upload that replaces a server file is asked about first; stopped, it names the file
// that the server now holds only in part.
TEST_F(FernviewStop, StopDuringAnUploadNamesTheFileThatWasCutShort) {
    const QString upload = Local.filePath(QStringLiteral("one.bin"));
    WriteSizedFile(upload, 48 * 1024 * 1024);
    Probe.Prompts->YesNoAnswer = true;
    OnFirstFileProgress = [this] { Probe.View->StopOperation(); };
    Probe.View->UploadFiles(upload + QStringLiteral("\r\n"));
    EXPECT_EQ(Probe.Prompts->Calls, QStringList({"yesno Replace 1 existing files on the server?"}));
    EXPECT_TRUE(StopEnabledDuringTransfer);
    EXPECT_TRUE(Probe.Lines().contains(
        QStringLiteral("Upload of \"one.bin\" was cut short: the server holds only the part it received")))
        << Probe.Lines().join(u'\n').toStdString();
    EXPECT_FALSE(Probe.Lines().contains(QStringLiteral("Ready")));
    // The folder is listed all the same, before the upload's own event.
    EXPECT_EQ(Probe.Events, QStringList({"stopped", "change", "upload"}));
    EXPECT_TRUE(Probe.Captions().contains(QStringLiteral("one.bin")));
    ExpectStoppedAndUsable();
}

// A refresh stopped while its data arrives says so, instead of "Transfer completed", and the
// list keeps the listing it showed before, nothing of what had arrived.
TEST_F(FernviewStop, StopDuringAListingSaysSoAndKeepsTheListingShown) {
    const QStringList before = Probe.Captions();
    ASSERT_FALSE(before.isEmpty());
    OnFirstFileProgress = [this] { Probe.View->StopOperation(); };
    Probe.View->RefreshListing();
    const QStringList lines = Probe.Lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("MLSD was aborted"))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Listing of / was stopped"))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("Transfer completed")).isEmpty()) << lines.join(u'\n').toStdString();
    EXPECT_EQ(Probe.Captions(), before);
    EXPECT_EQ(Probe.Events, QStringList({"stopped"})); // no completed listing: no OnChange
    ExpectStoppedAndUsable();
}

// A delete stops before its next file; the folder is listed afterwards.
TEST_F(FernviewStop, StopEndsADeleteBeforeItsNextFile) {
    Probe.Prompts->YesNoAnswer = true;
    Select({QStringLiteral("one.bin"), QStringLiteral("two.bin"), QStringLiteral("three.bin")});
    Probe.View->FtpLogger()->SetLogLevel(logDebug);
    const TLogEvent log = Probe.View->FtpLogger()->OnLog;
    Probe.View->FtpLogger()->OnLog = [this, log](QObject* sender, TLogLevel level, const QString& message) {
        log(sender, level, message);
        if (message.startsWith(QStringLiteral("Delete /")))
            Probe.View->StopOperation(); // during the first file's DELE
    };
    Probe.View->DeleteSelection();
    Probe.View->FtpLogger()->OnLog = log;
    int left = 0;
    for (const char* name : {"one.bin", "two.bin", "three.bin"})
        left += QFile::exists(Server.Root() + u'/' + QString::fromLatin1(name)) ? 1 : 0;
    EXPECT_GE(left, 2) << Probe.Lines().join(u'\n').toStdString();
    EXPECT_EQ(Probe.Events, QStringList({"stopped", "change"}));
    ExpectStoppedAndUsable();
}

// Stop while the downloaded file is hashed for the integrity check: the hashing ends, the
// server is not asked, and the whole file stays as a partial copy, never under its name.
TEST_F(FernviewStop, StopDuringVerificationEndsTheHashingAndKeepsTheFile) {
    {
        QFile sparse(Server.Root() + QStringLiteral("/huge.bin"));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(qint64(160) * 1024 * 1024)); // hashing takes far longer than a wait slice
    }
    Probe.View->RefreshListing();
    const QString target = Local.filePath(QStringLiteral("huge.bin"));
    Probe.View->OnGetLocalFile = [&](QObject*, const QString&, QString& local) { local = target; };
    Select({QStringLiteral("huge.bin")});
    QTimer stopAtVerification; // every pass of the event loop, until the check has begun
    QObject::connect(&stopAtVerification, &QTimer::timeout, [&] {
        if (Probe.Lines().contains(QStringLiteral("Verifying transfer integrity ..."))) {
            stopAtVerification.stop();
            Probe.View->StopOperation();
        }
    });
    stopAtVerification.start(0);
    Server.ClearCommands();
    Probe.View->OpenSelected();
    EXPECT_FALSE(stopAtVerification.isActive());
    EXPECT_TRUE(Probe.Lines().contains(QStringLiteral(
        "Transfer integrity could not be verified: The check was stopped while the local file was hashed")))
        << Probe.Lines().join(u'\n').toStdString();
    EXPECT_TRUE(Server.Commands().filter(QStringLiteral("XSHA")).isEmpty());
    ExpectKeptAsPartialCopy(target, qint64(160) * 1024 * 1024);
    ExpectStoppedAndUsable();
}

// A stop that comes as the data ends, before the integrity check begins, is not lost: no
// check is asked of the server and the whole file stays as a partial copy, unverified.
TEST_F(FernviewStop, AStopBetweenTheDataAndTheCheckIsNotLost) {
    const QString target = Local.filePath(QStringLiteral("one.bin"));
    Probe.View->OnGetLocalFile = [&](QObject*, const QString&, QString& local) { local = target; };
    Select({QStringLiteral("one.bin")});
    TFtpClient* ftp = Probe.View->Ftp();
    const auto workEnd = ftp->OnWorkEnd;
    ftp->OnWorkEnd = [&](TWorkMode mode) {
        workEnd(mode);
        Probe.View->StopOperation(); // the click that the last event pass of the transfer delivers
    };
    Server.ClearCommands();
    Probe.View->OpenSelected();
    ftp->OnWorkEnd = workEnd;
    EXPECT_TRUE(Server.Commands().filter(QStringLiteral("XSHA")).isEmpty())
        << Server.Commands().join(u'|').toStdString();
    EXPECT_TRUE(Probe.Lines().contains(
        QStringLiteral("Transfer integrity could not be verified: stopped before the check")))
        << Probe.Lines().join(u'\n').toStdString();
    ExpectKeptAsPartialCopy(target, 100 * 1024);
    ExpectStoppedAndUsable();
}

TEST_F(FernviewStop, EscapeOrStopOutsideACommandDoesNothing) {
    FocusList();
    Select({QStringLiteral("one.bin")});
    Server.ClearCommands();
    EXPECT_FALSE(Probe.View->StopAction()->isEnabled());
    PressEscape();
    Probe.View->StopOperation();
    QTest::qWait(20);
    EXPECT_TRUE(Probe.Lines().isEmpty()) << Probe.Lines().join(u'\n').toStdString();
    EXPECT_TRUE(Probe.Events.isEmpty());
    EXPECT_TRUE(Server.Commands().isEmpty());
    // The next command is not taken for stopped either.
    Probe.View->RefreshListing();
    EXPECT_FALSE(Probe.Lines().contains(StopLine));
    EXPECT_EQ(Probe.Events, QStringList({"change"}));
}

} // namespace
