// TMwFernview with UseTransferQueue on: the transfer commands add rows and return at once, the
// rows arrive over transfer connections, an existing target is asked about once ("for all"),
// and a folder download into a folder that is there fills it without a failure line. Off (the
// default) the published functions transfer inside the command, as the other tests show.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "component/Fernview.h"
#include "tests/component/support/FernviewTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/TestFiles.h"
#include "view/FtpListView.h"

namespace {

// The fixture gives the view all of these, so that no command in these tests is turned down for
// want of a privilege.
const TFtpPrivileges AllPrivileges{cpAllowDelete, cpAllowDownload, cpAllowNewFolder,
                                   cpAllowUpload, cpAllowRename,   cpSwitchTransferType};

// Answers the target-exists question with one button, "for all" ticked or not.
class TChoicePrompts : public TScriptedPrompts {
public:
    // Returned as the index of the pressed button. The tests use 0 for Overwrite, 3 for Rename
    // (keep both) and 4 for Skip.
    int Choice = -1;
    bool ForAll = false;
    // Counts the questions since the fixture was built. A test that measures a later command sets
    // it back to 0 itself.
    int Asked = 0;
    int AskChoice(QWidget*, const QString&, const QString&, const QStringList&, int, const QString&,
                  bool& checked) override {
        ++Asked;
        checked = ForAll;
        return Choice;
    }
};

// Connects a view with the queue on to a server holding three files. Rows move only while events
// are processed, so a test runs a command, checks the rows it added, then waits with QueueOver
// before looking at files or states.
class FernviewQueue : public ::testing::Test {
protected:
    void SetUp() override {
        // Written before Connect, whose listing is the one Select works on. The sizes, 5, 9 and
        // 5000 bytes, come back in the totals the download test checks.
        WriteFile(Server.Root() + QStringLiteral("/a.txt"), "hello");
        WriteFile(Server.Root() + QStringLiteral("/docs/x.txt"), "x content");
        WriteFile(Server.Root() + QStringLiteral("/docs/sub/y.bin"), QByteArray(5000, 'y'));
        ASSERT_TRUE(Local.isValid());
        ProbePrompts = SetPrompts(Prompts); // in place of the probe's own, until TearDown
        Probe.Prompts = Prompts;
        Probe.Target(Server);
        Probe.Connect();
        // Connecting may raise events of its own; after this the list holds just what the test's
        // commands raise.
        Probe.Events.clear();
    }
    // Runs before the fixture's members are destroyed, so the probe goes away with its own prompts
    // back in place.
    void TearDown() override { SetPrompts(ProbePrompts); }

    // Replaces the selection with the rows of these captions. A caption that is not listed is
    // passed over in silence, so a file made after the last listing needs a RefreshListing first.
    void Select(const QStringList& captions) {
        TFtpListView* list = Probe.View->ListView();
        list->ClearSelection();
        for (int i = 0; i < list->ItemCount(); ++i)
            if (captions.contains(list->ItemCaption(i)))
                list->SetItemSelected(i, true);
    }
    // Processes events for up to 20 seconds until the queue is idle, and returns false if it is
    // still busy then. An empty queue counts as over at once, so check the row count before
    // relying on this.
    bool QueueOver() { return QTest::qWaitFor([&] { return !Probe.View->TransferQueue().Busy(); }, 20000); }
    // Finished rows stay in the queue and are counted too. A test that runs a second command calls
    // ClearFinished first, or it would find 6 done rows here instead of 3.
    int CountIn(TFtpTransferState state) const {
        int count = 0;
        for (const TFtpTransferRow& row : Probe.View->TransferQueue().Rows())
            count += row.State == state ? 1 : 0;
        return count;
    }

    TFtpTestServer Server;
    QTemporaryDir Local;
    std::shared_ptr<TChoicePrompts> Prompts = std::make_shared<TChoicePrompts>();
    TPromptServicePtr ProbePrompts;
    // Declared last and so destroyed first, while the server, the local folder and the prompts it
    // uses still exist.
    TFernviewProbe Probe{[](TMwFernview& view) {
        view.SetFtpClientPrivileges(AllPrivileges);
        view.SetUseTransferQueue(true);
    }};
};

} // namespace

TEST_F(FernviewQueue, AFolderDownloadQueuesAFileARowAndAnExistingTargetIsAskedOnceForAll) {
    Prompts->FolderAnswer = Local.path();
    Prompts->YesNoAnswer = true;
    Select({QStringLiteral("docs"), QStringLiteral("a.txt")});
    Probe.View->DownloadSelection();
    EXPECT_FALSE(Probe.View->CommandRunning());
    // One row each for a.txt, docs/x.txt and docs/sub/y.bin; the folders docs and sub get none.
    EXPECT_EQ(Probe.View->TransferQueue().Count(), 3);
    EXPECT_EQ(Probe.View->TransferQueue().Totals().SizesUnknown, 0) << "the rows carry their listed sizes";
    ASSERT_TRUE(QueueOver());
    EXPECT_EQ(CountIn(tsDone), 3);
    EXPECT_EQ(Probe.View->TransferQueue().Totals().SizesUnknown, 0) << "the rows learnt their sizes";
    EXPECT_EQ(Probe.View->TransferQueue().Totals().Bytes, 5 + 9 + 5000);
    QMap<QString, QByteArray> expected = Snapshot(Server.Root());
    // The selection covers everything in the server's root, so the two whole trees must match.
    EXPECT_EQ(Snapshot(Local.path()), expected);

    // Again into the same folder: the folders are there (no failure line), the files are
    // asked about once, "Rename (keep both)" for all.
    Probe.View->TransferQueue().ClearFinished();
    Probe.ClearLog();
    Prompts->Choice = 3; // Rename (keep both)
    Prompts->ForAll = true;
    Probe.View->DownloadSelection();
    // Three targets exist, so three questions would come without "for all". The counter has not
    // been reset since the start, so 1 also shows that the first download, into an empty folder,
    // asked nothing.
    EXPECT_EQ(Prompts->Asked, 1);
    ASSERT_TRUE(QueueOver());
    EXPECT_EQ(CountIn(tsDone), 3);
    // The number goes before the extension: y.bin becomes "y (1).bin".
    EXPECT_EQ(ReadFile(Local.filePath(QStringLiteral("docs/sub/y (1).bin"))), QByteArray(5000, 'y'));
    EXPECT_EQ(ReadFile(Local.filePath(QStringLiteral("a (1).txt"))), "hello");
    EXPECT_EQ(ReadFile(Local.filePath(QStringLiteral("a.txt"))), "hello");
    EXPECT_TRUE(Probe.Lines().filter(QStringLiteral("Failed to create directory")).isEmpty())
        << Probe.Lines().join(u'\n').toStdString();

    // Skip for all: nothing is queued.
    Probe.View->TransferQueue().ClearFinished();
    // ForAll is still ticked from the pass before. That the count rises to 1 again shows that a
    // "for all" answer lasts for one command and is not carried into the next.
    Prompts->Asked = 0;
    Prompts->Choice = 4;
    Probe.View->DownloadSelection();
    EXPECT_EQ(Prompts->Asked, 1);
    EXPECT_EQ(Probe.View->TransferQueue().Count(), 0);
}

TEST_F(FernviewQueue, ADropQueuesItsFilesMakesItsFoldersAndListsTheFolderOnceTheyAreThere) {
    const QString file = Local.filePath(QStringLiteral("drop.txt"));
    WriteFile(file, "dropped");
    const QString folder = Local.filePath(QStringLiteral("tree"));
    WriteFile(folder + QStringLiteral("/in.txt"), "in");
    WriteFile(folder + QStringLiteral("/deeper/deep.bin"), QByteArray(3000, 'd'));
    // Uploads go to the folder the view is in, so the dropped items are looked for under /docs
    // below.
    Probe.View->ChangeDir(QStringLiteral("docs"));
    // The argument is a list of local paths, each ended by CR LF; files and folders may be mixed.
    Probe.View->UploadFiles(file + QStringLiteral("\r\n") + folder + QStringLiteral("\r\n"));
    // drop.txt, tree/in.txt and tree/deeper/deep.bin; the folders are made without rows of their
    // own.
    EXPECT_EQ(Probe.View->TransferQueue().Count(), 3);
    ASSERT_TRUE(QueueOver());
    EXPECT_EQ(CountIn(tsDone), 3);
    EXPECT_EQ(ReadFile(Server.Root() + QStringLiteral("/docs/drop.txt")), "dropped");
    EXPECT_EQ(Snapshot(Server.Root() + QStringLiteral("/docs/tree")), Snapshot(folder));
    // The new listing may come after the queue has gone idle, so it gets a wait of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Probe.Captions().contains(QStringLiteral("drop.txt")); }, 5000));

    // The same file again: Overwrite replaces it on the server.
    WriteFile(file, "dropped again");
    Prompts->Choice = 0;
    // ForAll stays false, which is enough for a single file. The first drop met no existing
    // target, so the one question counted below belongs to this upload.
    Probe.View->UploadFiles(file + QStringLiteral("\r\n"));
    EXPECT_EQ(Prompts->Asked, 1);
    ASSERT_TRUE(QueueOver());
    EXPECT_EQ(ReadFile(Server.Root() + QStringLiteral("/docs/drop.txt")), "dropped again");
}

TEST_F(FernviewQueue, ADisconnectStopsTheQueueAndItsRowsCanBeTriedAgainAfterTheNextLogin) {
    WriteFile(Server.Root() + QStringLiteral("/b.txt"), "bee");
    // b.txt was made after the listing that Connect brought, and Select can find it only in a
    // newer one.
    Probe.View->RefreshListing();
    const QString local = Local.filePath(QStringLiteral("b.txt"));
    Probe.View->OnGetLocalFile = [local](QObject*, const QString&, QString& name) { name = local; };
    // Without a runner the row cannot start, so it is certain to be still waiting when the
    // connection is closed.
    Probe.View->TransferQueue().SetRunner(nullptr); // the row waits, as it would behind others
    Select({QStringLiteral("b.txt")});
    Probe.View->OpenSelected();
    ASSERT_EQ(Probe.View->TransferQueue().Count(), 1);
    ASSERT_TRUE(Probe.View->FtpDisconnect());
    EXPECT_EQ(CountIn(tsStopped), 1);
    Probe.Connect();
    // Retry takes the row's Id, not its index. The row has outlived the disconnect and the new
    // login, and keeps the local path chosen at the start, since nothing asks for it again.
    ASSERT_TRUE(Probe.View->TransferQueue().Retry(Probe.View->TransferQueue().At(0).Id));
    ASSERT_TRUE(QueueOver());
    EXPECT_EQ(CountIn(tsDone), 1);
    EXPECT_EQ(ReadFile(local), "bee");
}

namespace {

// A queued command's completion event: once, when the last of its rows has ended, whatever
// the rows' outcomes; a line sums them.
struct TCompletionCase {
    const char* Name;
    // Gets the probe and both root paths as arguments because the table is built before any
    // fixture exists.
    std::function<void(TFernviewProbe& probe, const QString& server, const QString& local)> Run;
    // The name under which the test's handlers record the event, "download" or "upload".
    const char* Event;
    const char* Summary;
    // The wording follows the count: "1 file was", but "3 files were".
    const char* AddedLine;
};

// Does what the fixture's Select does, for the table's lambdas, which have no fixture to call it
// on.
void SelectIn(TFernviewProbe& probe, const QStringList& captions) {
    TFtpListView* list = probe.View->ListView();
    list->ClearSelection();
    for (int i = 0; i < list->ItemCount(); ++i)
        if (captions.contains(list->ItemCaption(i)))
            list->SetItemSelected(i, true);
}

// FernviewQueue already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class FernviewQueueCompletion : public FernviewQueue, public ::testing::WithParamInterface<TCompletionCase> {};

const TCompletionCase CompletionCases[] = {
    {"GetFile",
     [](TFernviewProbe& probe, const QString&, const QString& local) {
         // The path is captured by value because the handler stays assigned after Run has returned
         // and its arguments are gone.
         probe.View->OnGetLocalFile = [local](QObject*, const QString& name, QString& path) {
             path = local + u'/' + name;
         };
         SelectIn(probe, {QStringLiteral("a.txt")});
         probe.View->OpenSelected();
     },
     "download", "Queued download ended. Done: 1, failed: 0, stopped: 0, skipped: 0",
     "1 file was added to the transfer queue"},
    {"GetFileGoneFromTheServer",
     [](TFernviewProbe& probe, const QString& server, const QString& local) {
         QFile::remove(server + QStringLiteral("/a.txt")); // listed, but gone: the row fails
         probe.View->OnGetLocalFile = [local](QObject*, const QString& name, QString& path) {
             path = local + u'/' + name;
         };
         SelectIn(probe, {QStringLiteral("a.txt")});
         probe.View->OpenSelected();
     },
     "download", "Queued download ended. Done: 0, failed: 1, stopped: 0, skipped: 0",
     "1 file was added to the transfer queue"},
    {"FolderDownload",
     [](TFernviewProbe& probe, const QString&, const QString&) {
         SelectIn(probe, {QStringLiteral("docs"), QStringLiteral("a.txt")});
         probe.View->DownloadSelection();
     },
     "download", "Queued download ended. Done: 3, failed: 0, stopped: 0, skipped: 0",
     "3 files were added to the transfer queue"},
    {"Upload",
     [](TFernviewProbe& probe, const QString&, const QString& local) {
         WriteFile(local + QStringLiteral("/up.txt"), "up");
         probe.View->UploadFiles(local + QStringLiteral("/up.txt\r\n"));
     },
     "upload", "Queued upload ended. Done: 1, failed: 0, stopped: 0, skipped: 0",
     "1 file was added to the transfer queue"},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FernviewQueueCompletion, ::testing::ValuesIn(CompletionCases),
                         [](const ::testing::TestParamInfo<TCompletionCase>& info) { return info.param.Name; });

} // namespace

TEST_P(FernviewQueueCompletion, TheCommandsEventComesOnceWhenItsLastRowHasEnded) {
    const TCompletionCase& test = GetParam();
    Prompts->FolderAnswer = Local.path();
    Prompts->YesNoAnswer = true;
    QStringList busyAtEvent;
    // Builds a handler that notes the event's name and whether the queue was still busy at that
    // moment. The name is copied into it, since the parameter is gone once record returns.
    const auto record = [&](const char* event) {
        return [&, event](QObject*) {
            Probe.Events.append(QLatin1String(event));
            busyAtEvent.append(Probe.View->TransferQueue().Busy() ? QStringLiteral("busy") : QStringLiteral("idle"));
        };
    };
    Probe.View->OnDownloadComplete = record("download");
    Probe.View->OnUploadComplete = record("upload");
    Probe.ClearLog();
    test.Run(Probe, Server.Root(), Local.path());
    // With no rows QueueOver would succeed at once and the test would wait for an event that has
    // no cause.
    ASSERT_GT(Probe.View->TransferQueue().Count(), 0);
    EXPECT_TRUE(Probe.Events.filter(QLatin1String(test.Event)).isEmpty()) << "not before the rows have moved";
    ASSERT_TRUE(QueueOver());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Probe.Events.filter(QLatin1String(test.Event)).isEmpty(); }, 5000))
        << Probe.Lines().join(u'\n').toStdString();
    QTest::qWait(50); // a second event would come now
    EXPECT_EQ(Probe.Events.filter(QLatin1String(test.Event)).size(), 1) << Probe.Events.join(u' ').toStdString();
    // Both handlers write to this list, so one single "idle" also rules out an event of the other
    // direction.
    EXPECT_EQ(busyAtEvent, QStringList{QStringLiteral("idle")});
    EXPECT_EQ(Probe.Lines().filter(QLatin1String(test.Summary)).size(), 1) << Probe.Lines().join(u'\n').toStdString();
    EXPECT_EQ(Probe.Lines().filter(QLatin1String(test.AddedLine)).size(), 1) << Probe.Lines().join(u'\n').toStdString();
}

// A queued folder download makes the local links for links to collected folders, as the
// download inside the command does.
TEST_F(FernviewQueue, AQueuedFolderDownloadMakesTheLinksToItsFolders) {
    WriteFile(Server.Root() + QStringLiteral("/sel/sub dir/g.txt"), "g");
    // The target is relative to the link's own folder, so "inside" leads to /sel/sub dir, which is
    // itself part of the download.
    ASSERT_TRUE(QFile::link(QStringLiteral("sub dir"), Server.Root() + QStringLiteral("/sel/inside")));
    Probe.View->RefreshListing();
    Prompts->FolderAnswer = Local.path();
    Prompts->YesNoAnswer = true;
    Select({QStringLiteral("sel")});
    Probe.View->DownloadSelection();
    ASSERT_TRUE(QueueOver());
    // Only g.txt has a row: the link gets none, and the file is not fetched a second time through
    // it.
    EXPECT_EQ(CountIn(tsDone), 1);
    const QFileInfo link(Local.filePath(QStringLiteral("sel/inside")));
    EXPECT_TRUE(link.isSymLink()) << Probe.Lines().join(u'\n').toStdString();
    // symLinkTarget gives an absolute path, so this holds whether the local link was written as
    // relative or absolute.
    EXPECT_EQ(link.symLinkTarget(), Local.filePath(QStringLiteral("sel/sub dir")));
    EXPECT_EQ(ReadFile(Local.filePath(QStringLiteral("sel/sub dir/g.txt"))), "g");
}
