// Structure and life cycle of TMwFernview: owned parts and layout, Loaded, the busy state,
// the services for errors, questions and local file names, destruction while connected and
// the removal of its FTP client.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QActionGroup>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTest>

#include "tests/component/support/FernviewTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "view/FtpGuiParts.h"
#include "view/FtpListView.h"

// Finding the parts with findChild, by type and object name, proves two things at once: they are
// children of the view, so they die with it, and the accessors return those same objects. The
// property call then reads the client through Qt's meta-object system.
TEST(FernviewStructure, OwnsNamedPartsLaidOutTopToBottom) {
    TMwFernview view; // no owner: Loaded has run
    EXPECT_EQ(view.size(), QSize(450, 250));
    EXPECT_EQ(view.findChild<QActionGroup*>("InternalActionList"), view.ActionList());
    EXPECT_EQ(view.findChild<TLogger*>("Logger"), view.FtpLogger());
    EXPECT_EQ(view.findChild<TFtpClient*>("IdFTP"), view.Ftp());
    EXPECT_EQ(view.findChild<TOptionsBehaviour*>("FtpOptionsBehaviour"), view.FtpOptionsBehaviour());
    EXPECT_EQ(view.findChild<TOptionsView*>("FtpOptionsView"), view.FtpOptionsView());
    EXPECT_EQ(view.property("Ftp").value<TFtpClient*>(), view.Ftp());

    // The setter takes a value but the version stays 3.0, both through the getter and through the
    // property.
    view.SetFtpVersion(QStringLiteral("9.9"));
    EXPECT_EQ(view.FtpVersion(), "3.0");
    EXPECT_EQ(view.property("FtpVersion").toString(), "3.0");

    // Geometry is compared only after the window is exposed, because layouts place their children
    // when the window is shown; before that the rectangles are not the final ones.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSplitter* splitter = view.Splitter();
    EXPECT_EQ(splitter->orientation(), Qt::Vertical);
    EXPECT_EQ(splitter->widget(0), view.CenterPanel());
    EXPECT_EQ(splitter->widget(1), view.LogPanel());
    EXPECT_EQ(view.ListView()->parentWidget(), view.CenterPanel());
    EXPECT_EQ(view.ListView()->geometry(), view.CenterPanel()->rect()); // the list fills the middle
    EXPECT_EQ(view.DirectoryPanel()->geometry().top(), 0);
    EXPECT_LE(view.DirectoryPanel()->geometry().bottom(), splitter->geometry().top());
    // Handle 1 is the one between widget 0 and widget 1. QRect::bottom() is the last row inside
    // the rectangle, so a 6 pixel handle at top 100 has bottom 105 and the log must start at 106.
    const QRect handle = splitter->handle(1)->geometry();
    EXPECT_EQ(handle.height(), 6);
    EXPECT_EQ(handle.bottom() + 1, view.LogPanel()->geometry().top()); // directly above the log
    EXPECT_EQ(splitter->geometry().bottom(), view.rect().bottom());
}

// With a parent the constructor leaves Loaded to the host, so options set in between are in force
// when it runs. The test calls Loaded itself and compares what is different before and after it.
TEST(FernviewLoaded, WithAnOwnerWaitsForTheHostThenLogsThreeLines) {
    QWidget host;
    auto* view = new TMwFernview(&host);
    QStringList lines;
    // The handler already in place is kept and called from the new one, so the lines still reach
    // the log panel while the test collects them.
    const TLogEvent toPanel = view->FtpLogger()->OnLog;
    view->FtpLogger()->OnLog = [&](QObject* sender, TLogLevel level, const QString& message) {
        lines << message;
        toPanel(sender, level, message);
    };
    // Set before Loaded, so the hidden log panel below shows that Loaded applies the option.
    view->FtpOptionsView()->ShowLogWindow = false;
    EXPECT_FALSE(view->OnGetLocalFile);

    view->Loaded();

    // ASSERT rather than EXPECT, because the lines after it index the list and must not run with
    // fewer entries.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "TMwFernview 3.0 - visual FTP browser, made by the Skerry developers");
    EXPECT_EQ(lines[1], "Using " + TMwFernview::FtpLibraryText());
    EXPECT_EQ(lines[2], "FTP protocol by Skerry's own FTP client library, built on Qt Network");
    // isHidden tells whether the widget itself was hidden and so works while the host is not shown
    // yet. isVisible also needs visible parents, so that check waits until the host is exposed.
    EXPECT_TRUE(view->LogPanel()->isHidden());
    EXPECT_TRUE(view->Splitter()->handle(1)->isHidden()); // the splitter goes with the log
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_FALSE(view->Splitter()->handle(1)->isVisible());
    EXPECT_TRUE(view->DirectoryPanel()->isVisible());
    EXPECT_FALSE(view->DirectoryPanel()->isHidden());
    EXPECT_TRUE(view->OnGetLocalFile); // the save dialog stands in
}

TEST(FernviewBusy, DisablesTheListAndAcceptsDropsOnlyWithUploadPrivilege) {
    for (const bool mayUpload : {false, true}) {
        TMwFernview view;
        // Only cpAllowUpload differs between the two rounds. With it, drops go from refused while
        // busy to accepted afterwards; with an empty set they stay refused after the busy state as
        // well.
        view.SetFtpClientPrivileges(mayUpload ? TFtpPrivileges{cpAllowUpload} : TFtpPrivileges{});
        TFtpListView* list = view.ListView();

        view.SetBusy(true);
        EXPECT_TRUE(view.Busy());
        EXPECT_FALSE(list->isEnabled());
        EXPECT_FALSE(list->updatesEnabled());
        EXPECT_EQ(list->cursor().shape(), Qt::WaitCursor);
        EXPECT_FALSE(view.acceptDrops());

        view.SetBusy(false);
        EXPECT_TRUE(list->isEnabled());
        EXPECT_TRUE(list->updatesEnabled());
        EXPECT_EQ(list->cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(view.acceptDrops(), mayUpload) << "upload privilege " << mayUpload;
    }
}

TEST(FernviewServices, ConfirmFmtAsksTheFormattedQuestionAndTransferTypeIsLogged) {
    TFernviewProbe probe;
    QString asked;
    probe.View->FtpOptionsBehaviour()->OnGetConfirmation = [&](QObject*, const QString& message,
                                                               bool& confirm) {
        asked = message;
        confirm = true;
    };
    // The placeholders carry argument positions: %1:s takes the second argument, a.txt, and %0:s
    // the first, /pub, so a translation may change their order. The result is what the handler
    // writes into confirm.
    EXPECT_TRUE(probe.View->ConfirmFmt(TFernviewText::Id("Delete %1:s from %0:s?"), {"/pub", "a.txt"}));
    EXPECT_EQ(asked, "Delete a.txt from /pub?");

    probe.ClearLog();
    // Logged once before a type is chosen, which shows ASCII as the starting type, and once after
    // the change. The exact list of two lines also shows that SetTransferType adds none of its
    // own.
    probe.View->LogTransferType();
    probe.View->Ftp()->SetTransferType(ftBinary);
    probe.View->LogTransferType();
    EXPECT_EQ(probe.Lines(), QStringList({"Transfer type set to ASCII", "Transfer type set to Binary"}));
}

namespace {

// One save question: the remote name offered, the path the dialog answers with (empty when
// cancelled) and whether a filter for the file's own type comes before the general one.
struct TSaveCase {
    const char* Id;
    QString Remote;
    QString Answer;
    bool TypedFilter;
};

class DefaultGetLocalFile : public ::testing::TestWithParam<TSaveCase> {};

} // namespace

TEST_P(DefaultGetLocalFile, OffersTheTypeFilterThenAllFiles) {
    const TSaveCase& c = GetParam();
    TFernviewProbe probe;
    probe.Prompts->SaveAnswer = c.Answer;
    // A value that neither case answers with, so the cancelled case proves that the handler
    // overwrites it with an empty string instead of leaving it alone.
    QString local = QStringLiteral("before");

    probe.View->OnGetLocalFile(probe.View, c.Remote, local);

    // Qt separates file filters with two semicolons. For report.pdf the expected text is the
    // type's description, then (*.pdf);;All Files (*.*); for README, which has no extension, it is
    // the general filter alone.
    QString filter = QStringLiteral("All Files (*.*)");
    if (c.TypedFilter)
        filter.prepend(TFtpListView::GetFileTypeText(c.Remote, false) + " (*.pdf);;");
    EXPECT_EQ(probe.Prompts->Calls, QStringList({"save " + c.Remote + "|" + filter}));
    EXPECT_EQ(local, c.Answer);
}

// The Id becomes the end of the test's name, so it has to be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Names, DefaultGetLocalFile,
                         ::testing::Values(TSaveCase{"WithExtension", "report.pdf", "/tmp/r.pdf", true},
                                           TSaveCase{"WithoutExtensionCancelled", "README", "", false}),
                         [](const auto& info) { return std::string(info.param.Id); });

namespace {

// The parameter is true when the view logs to a logger the host assigned and false when it keeps
// its own.
class DestroyedWhileConnected : public ::testing::TestWithParam<bool> {};

} // namespace

// Own logger: nothing more is logged. A host's logger that outlives the component hears the
// first line of the disconnect, never the second; OnDisconnect is not raised either way.
TEST_P(DestroyedWhileConnected, DisconnectsWithoutOnDisconnectOrSecondLine) {
    const bool hostLogger = GetParam();
    TFtpTestServer server;
    TFernviewProbe probe;
    QObject loggerOwner;
    // Declared after its parent, so it is destroyed first and takes itself out of the parent's
    // children. In the other order the parent would delete an object that lives on the stack.
    TLogger logger(&loggerOwner);
    QStringList hostLines;
    logger.OnLog = [&](QObject*, TLogLevel, const QString& message) { hostLines << message; };
    probe.Target(server);
    probe.Connect();
    // Assigned only after the connection is up, so hostLines holds nothing from the login and can
    // be compared exactly.
    if (hostLogger)
        probe.View->SetFtpLogger(&logger);
    probe.ClearLog();
    probe.Events.clear();

    // Destroys the host window and the view in it while the session is open. probe.View must not
    // be used from here on.
    probe.Host.reset();

    EXPECT_TRUE(probe.Events.isEmpty());
    EXPECT_TRUE(probe.Lines().isEmpty());
    EXPECT_EQ(hostLines, hostLogger ? QStringList{"Disconnecting from " + server.Host()} : QStringList{});
    // QUIT may reach the server after the view is gone, so the wait keeps the event loop running
    // until the command is there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.Commands().contains("QUIT"); }));
}

INSTANTIATE_TEST_SUITE_P(Loggers, DestroyedWhileConnected, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "HostLogger" : "OwnLogger"; });

// A client that is deleted from outside is not replaced by the view's own one, unlike the options
// and the logger in FernviewHostObjects. View and connection both report null, and FtpConnected
// has to cope with that.
TEST(FernviewClient, ARemovedClientLeavesTheSessionWithoutOne) {
    TFernviewProbe probe;
    auto* external = new TFtpClient;
    TFtpClient* own = probe.View->Ftp();
    probe.View->SetFtp(external);
    EXPECT_EQ(probe.View->Ftp(), external);
    EXPECT_EQ(probe.View->findChild<TFtpClient*>("IdFTP"), own); // the previous one is not freed

    delete external;

    EXPECT_EQ(probe.View->Ftp(), nullptr);
    EXPECT_EQ(probe.View->Connection()->GetFtp(), nullptr);
    EXPECT_FALSE(probe.View->FtpConnected());
}

// An error in a host's handler stops at the component's edge: the handler of uncaught errors
// gets it, Qt's event loop never sees it.
TEST(FernviewEvents, ErrorsOfTheHostsMouseHandlersGoToTheUncaughtErrorHandler) {
    TFernviewProbe probe([](TMwFernview& view) {
        view.OnMouseDown = [](QMouseEvent*) { throw std::runtime_error("mouse handler failed"); };
    });
    probe.Host->resize(450, 250);
    probe.Host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(probe.Host.get()));
    // An item view gets its mouse events at the viewport, so the click is sent there and not to
    // the view around it.
    QWidget* viewport = probe.View->ListView()->CurrentView()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, viewport->rect().center());
    EXPECT_EQ(probe.UncaughtErrors, QStringList({"mouse handler failed"}));
}

// Objects the host assigns may go away before the component: it then uses its own again.
TEST(FernviewHostObjects, AreForgottenWhenDestroyed) {
    TFernviewProbe probe;
    TMwFernview* view = probe.View;
    auto* behaviour = new TOptionsBehaviour;
    // Makes the host's options tell themselves apart from the view's own: an error brings up a box
    // only while this object is in use.
    behaviour->ShowErrorDialog = true;
    auto* options = new TOptionsView;
    auto* logger = new TLogger(probe.Host.get());
    view->SetFtpOptionsBehaviour(behaviour);
    view->SetFtpOptionsView(options);
    view->SetFtpLogger(logger);
    view->ReportError(QStringLiteral("first"));
    EXPECT_EQ(probe.Prompts->Errors, QStringList({"first"}));

    // All three are deleted while still assigned. The calls that follow would reach freed memory
    // if the view kept the old pointers.
    delete behaviour;
    delete options;
    delete logger;
    probe.ClearLog();
    view->ReportError(QStringLiteral("second"));
    view->UpdateColumns();

    EXPECT_EQ(view->FtpOptionsBehaviour(), view->findChild<TOptionsBehaviour*>("FtpOptionsBehaviour"));
    EXPECT_EQ(view->FtpOptionsView(), view->findChild<TOptionsView*>("FtpOptionsView"));
    EXPECT_EQ(view->FtpLogger(), view->findChild<TLogger*>("Logger"));
    EXPECT_EQ(probe.Prompts->Errors, QStringList({"first"})); // the own options show no box
    EXPECT_EQ(probe.LinesAt(logError), QStringList({"second"}));
}
