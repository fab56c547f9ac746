// File transfer commands of TMwFernview against a real server: getting one file, downloading
// a selected tree, and uploading local files and folders dropped onto the component.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include "tests/component/support/FernviewIdle.h"
#include "tests/component/support/FernviewTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "view/FtpListView.h"

namespace {

const TFtpPrivileges AllPrivileges{cpAllowDelete, cpAllowDownload, cpAllowNewFolder,
                                   cpAllowUpload, cpAllowRename,   cpSwitchTransferType};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteText(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// Every file below a folder, relative path -> content.
QMap<QString, QByteArray> Tree(const QString& folder) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        tree.insert(relative, QFileInfo(path).isDir() ? QByteArray("<dir>") : ReadAll(path));
    }
    return tree;
}

// Root: a.txt ("hello"), one.bin (1 byte), two.bin (2,048 bytes), docs/ with x.txt and
// sub/y.bin. Every privilege granted before Loaded.
class Transfer : public ::testing::Test {
protected:
    void SetUp() override {
        WriteText(Server.Root() + QStringLiteral("/a.txt"), "hello");
        WriteText(Server.Root() + QStringLiteral("/one.bin"), "1");
        WriteText(Server.Root() + QStringLiteral("/two.bin"), QByteArray(2048, 'b'));
        WriteText(Server.Root() + QStringLiteral("/docs/x.txt"), "x content");
        WriteText(Server.Root() + QStringLiteral("/docs/sub/y.bin"), QByteArray(5000, 'y'));
        ASSERT_TRUE(Local.isValid());
        Probe.Target(Server);
        Probe.Connect();
        Probe.ClearLog();
        Probe.Events.clear();
        Server.ClearCommands();
    }

    void Select(const QStringList& captions) {
        TFtpListView* list = Probe.View->ListView();
        list->ClearSelection();
        for (int i = 0; i < list->ItemCount(); ++i)
            if (captions.contains(list->ItemCaption(i)))
                list->SetItemSelected(i, true);
    }

    // Gets the file into the local path that the host's handler names.
    void GetInto(const QString& caption, const QString& localPath) {
        Probe.View->OnGetLocalFile = [localPath](QObject*, const QString&, QString& local) {
            local = localPath;
        };
        Select({caption});
        Server.ClearCommands();
        Probe.View->OpenSelected();
    }

    bool ServerGot(const QString& command) const { return Server.Commands().contains(command); }

    TFtpTestServer Server;
    QTemporaryDir Local;
    TFernviewProbe Probe{[](TMwFernview& view) { view.SetFtpClientPrivileges(AllPrivileges); }};
};

} // namespace

// OnDownloadComplete comes while the component is still busy, after the get's or the
// download's own lines, for a failed get too; idle again afterwards.
TEST_F(Transfer, DownloadCompleteIsRaisedWhileStillBusy) {
    QList<bool> busyAtEvent;
    QStringList lastLineAtEvent;
    Probe.View->OnDownloadComplete = [&](QObject*) {
        busyAtEvent << Probe.View->Busy();
        lastLineAtEvent << Probe.Lines().value(Probe.Lines().size() - 1);
    };
    GetInto(QStringLiteral("a.txt"), Local.filePath(QStringLiteral("a.txt")));
    QFile::remove(Server.Root() + QStringLiteral("/one.bin")); // the get fails
    GetInto(QStringLiteral("one.bin"), Local.filePath(QStringLiteral("one.bin")));
    Probe.Prompts->FolderAnswer = Local.filePath(QStringLiteral("tree"));
    QDir().mkpath(Probe.Prompts->FolderAnswer);
    Probe.Prompts->YesNoAnswer = true;
    Select({QStringLiteral("docs")});
    Probe.View->DownloadSelection();
    EXPECT_EQ(busyAtEvent, QList<bool>({true, true, true}));
    EXPECT_EQ(lastLineAtEvent.value(0), "File download complete for \"a.txt\" (5 bytes)");
    EXPECT_EQ(ReadAll(Local.filePath(QStringLiteral("tree/docs/x.txt"))), "x content");
    EXPECT_FALSE(Probe.View->Busy());
}

TEST_F(Transfer, GetFileFetchesANewFileAndAsksBeforeReplacingOne) {
    const QString target = Local.filePath(QStringLiteral("a.txt"));
    GetInto(QStringLiteral("a.txt"), target);
    EXPECT_EQ(ReadAll(target), "hello");
    EXPECT_EQ(Probe.Events, QStringList({"download"}));
    EXPECT_EQ(Probe.Lines().first(), "Get a.txt");
    EXPECT_EQ(Probe.Lines().last(), "File download complete for \"a.txt\" (5 bytes)");
    EXPECT_FALSE(Probe.View->Busy());

    // An existing file and "No": nothing at all happens.
    WriteText(target, "old");
    Probe.Events.clear();
    Probe.Prompts->YesNoAnswer = false;
    GetInto(QStringLiteral("a.txt"), target);
    EXPECT_EQ(Probe.Prompts->Calls.last(), "yesno Local file \"" + target + "\" already exists, overwrite?");
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_TRUE(Probe.Events.isEmpty());
    EXPECT_FALSE(ServerGot(QStringLiteral("RETR a.txt")));

    // "Yes": the new copy replaces the old file once it is complete and verified.
    Probe.Prompts->YesNoAnswer = true;
    GetInto(QStringLiteral("a.txt"), target);
    EXPECT_EQ(ReadAll(target), "hello");
    EXPECT_EQ(Probe.Events, QStringList({"download"}));
    EXPECT_EQ(QDir(Local.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"a.txt"}));

    // "Yes" and a get that fails: the old file is still there, whole.
    WriteText(target, "old");
    QFile::remove(Server.Root() + QStringLiteral("/a.txt")); // gone after the listing
    GetInto(QStringLiteral("a.txt"), target);
    EXPECT_TRUE(ServerGot(QStringLiteral("RETR a.txt")));
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(QDir(Local.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"a.txt"}));
}

TEST_F(Transfer, GetFileStopsOnALocalFolderAndReportsARefusedGet) {
    // A folder at the local name is never replaced by a file: nothing is asked or fetched.
    const QString blocked = Local.filePath(QStringLiteral("blocked"));
    WriteText(blocked + QStringLiteral("/inside.txt"), "keep");
    Probe.Prompts->YesNoAnswer = true;
    GetInto(QStringLiteral("a.txt"), blocked);
    EXPECT_EQ(Probe.LinesAt(logError),
              QStringList({"\"" + blocked + "\" is a folder; a file cannot replace it"}));
    EXPECT_FALSE(Probe.Prompts->Calls.join(u'|').contains(QStringLiteral("yesno")));
    EXPECT_TRUE(Probe.Prompts->Errors.isEmpty());
    EXPECT_TRUE(Probe.Events.isEmpty());
    EXPECT_FALSE(ServerGot(QStringLiteral("RETR a.txt")));
    EXPECT_EQ(ReadAll(blocked + QStringLiteral("/inside.txt")), "keep");

    // The file went away on the server after the listing: no completion line, but the event.
    QFile::remove(Server.Root() + QStringLiteral("/a.txt"));
    Probe.ClearLog();
    GetInto(QStringLiteral("a.txt"), Local.filePath(QStringLiteral("gone.txt")));
    EXPECT_TRUE(ServerGot(QStringLiteral("RETR a.txt")));
    EXPECT_EQ(Probe.Events, QStringList({"download"}));
    for (const QString& line : Probe.Lines())
        EXPECT_FALSE(line.startsWith("File download complete")) << line.toStdString();
    EXPECT_FALSE(Probe.View->Busy());

    // An empty local name cancels without a line or an event.
    Probe.Events.clear();
    Probe.ClearLog();
    GetInto(QStringLiteral("one.bin"), QString());
    EXPECT_TRUE(Probe.Lines().isEmpty());
    EXPECT_TRUE(Probe.Events.isEmpty());
}

TEST_F(Transfer, AFileListedWithoutSizeIsReportedAsZeroBytes) {
    TFtpListView* list = Probe.View->ListView();
    for (int i = 0; i < list->ItemCount(); ++i)
        if (list->ItemCaption(i) == QStringLiteral("two.bin"))
            list->ItemData(i)->Size = 0; // what a listing without a size leaves in the entry
    const QString target = Local.filePath(QStringLiteral("two.bin"));
    GetInto(QStringLiteral("two.bin"), target);
    EXPECT_EQ(ReadAll(target).size(), 2048);
    EXPECT_EQ(Probe.Lines().last(), "File download complete for \"two.bin\" (0 bytes)");
    for (const QString& line : Probe.Lines())
        EXPECT_FALSE(line.contains("KB/sec")) << line.toStdString(); // maximum 0: no progress lines
}

TEST_F(Transfer, OpenSelectedOpensFoldersAlwaysAndFilesOnlyWithDownloadPrivilege) {
    Probe.View->SetFtpClientPrivileges({});
    Probe.View->OnGetLocalFile = [](QObject*, const QString&, QString&) {
        FAIL() << "asked for a local name";
    };
    Select({QStringLiteral("a.txt")});
    Server.ClearCommands();
    Probe.View->OpenSelected();
    EXPECT_TRUE(WireCommands(Server.Commands()).filter(QStringLiteral("RETR")).isEmpty());
    EXPECT_TRUE(Probe.Events.isEmpty());

    Select({QStringLiteral("docs")});
    Probe.View->OpenSelected();
    EXPECT_EQ(Probe.Captions(), QStringList({"..", "sub", "x.txt"}));
    Select({QStringLiteral("..")});
    Probe.View->OpenSelected();
    EXPECT_EQ(Probe.Captions(), QStringList({"a.txt", "docs", "one.bin", "two.bin"}));
}

TEST_F(Transfer, DownloadAsksWithTheCollectedCountsAndCopiesTheTree) {
    // Two files of 1 and 2,048 bytes: 3 KB in 2 files and no folder.
    Probe.Prompts->FolderAnswer = Local.path();
    Probe.Prompts->YesNoAnswer = false;
    Select({QStringLiteral("one.bin"), QStringLiteral("two.bin")});
    Probe.View->DownloadSelection();
    EXPECT_EQ(Probe.Prompts->Calls,
              QStringList({"folder Choose", "yesno Download 3 KB in 2 files and 0 directories?"}));
    EXPECT_TRUE(Tree(Local.path()).isEmpty()); // declined: nothing transferred
    EXPECT_TRUE(Probe.Events.isEmpty());
    EXPECT_TRUE(Server.Commands().filter(QStringLiteral("RETR")).isEmpty());
    EXPECT_EQ(Probe.View->Downloader()->GetLocalDir(), Local.path());

    // A folder with everything in it, byte for byte.
    Probe.Prompts->Calls.clear();
    Probe.Prompts->YesNoAnswer = true;
    Select({QStringLiteral("docs"), QStringLiteral("a.txt")});
    Probe.View->DownloadSelection();
    EXPECT_EQ(Probe.Prompts->Calls.last(), "yesno Download 7 KB in 3 files and 2 directories?");
    QMap<QString, QByteArray> expected = Tree(Server.Root());
    expected.remove(QStringLiteral("one.bin"));
    expected.remove(QStringLiteral("two.bin"));
    EXPECT_EQ(Tree(Local.path()), expected);
    EXPECT_EQ(Probe.Events, QStringList({"download"}));
    EXPECT_FALSE(Probe.View->Busy());

    // A cancelled folder dialog ends the command before anything is asked of the server.
    Probe.Prompts->FolderAnswer.clear();
    Server.ClearCommands();
    Probe.View->DownloadSelection();
    EXPECT_TRUE(Server.Commands().isEmpty());
}

namespace {

// Drops local paths onto the component as the desktop would: an enter, then the drop.
bool Drop(TMwFernview& view, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &drop);
    WaitUntilIdle(view); // the upload the drop started has ended
    return drop.isAccepted();
}

} // namespace

// With ParallelTransfers above 1 (1 by default) a folder download and a drop go over extra
// connections; the file figure adds up their bytes, and the trees arrive byte for byte.
TEST_F(Transfer, ParallelTransfersUseExtraConnectionsWithOneByteFigure) {
    EXPECT_EQ(Probe.View->ParallelTransfers(), 1);
    Probe.View->SetParallelTransfers(4);
    QList<qint64> positions;
    Probe.View->FileProgress()->SetOnProgress(
        [&positions](QObject*, qint64 position, qint64) { positions.append(position); });
    Probe.Prompts->FolderAnswer = Local.path();
    Probe.Prompts->YesNoAnswer = true;
    Select({QStringLiteral("docs"), QStringLiteral("a.txt"), QStringLiteral("two.bin")});
    Server.ClearCommands();

    Probe.View->DownloadSelection();

    QMap<QString, QByteArray> expected = Tree(Server.Root());
    expected.remove(QStringLiteral("one.bin"));
    EXPECT_EQ(Tree(Local.path()), expected);
    EXPECT_EQ(Server.Commands().filter(QStringLiteral("USER ")).size(), 4);
    EXPECT_TRUE(positions.contains(5 + 2048 + 9 + 5000)) << positions.size();
    EXPECT_EQ(Probe.Events, QStringList({"download"}));
    EXPECT_FALSE(Probe.View->Busy());

    Probe.View->ChangeDir(QStringLiteral("docs"));
    ASSERT_TRUE(
        Drop(*Probe.View, {Local.filePath(QStringLiteral("docs")), Local.filePath(QStringLiteral("a.txt"))}));
    EXPECT_EQ(Tree(Server.Root() + QStringLiteral("/docs/docs")),
              Tree(Local.filePath(QStringLiteral("docs"))));
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/docs/a.txt")), "hello");
    EXPECT_FALSE(Probe.View->Busy());
}

TEST_F(Transfer, DroppedFilesAndFoldersLandInTheCurrentDirectory) {
    const QString file = Local.filePath(QStringLiteral("drop.txt"));
    WriteText(file, "dropped");
    const QString folder = Local.filePath(QStringLiteral("tree"));
    WriteText(folder + QStringLiteral("/in.txt"), "in");
    WriteText(folder + QStringLiteral("/deeper/deep.bin"), QByteArray(3000, 'd'));
    Probe.View->ChangeDir(QStringLiteral("docs"));
    Probe.Events.clear();

    ASSERT_TRUE(Drop(*Probe.View, {file, folder}));

    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/docs/drop.txt")), "dropped");
    QMap<QString, QByteArray> uploaded = Tree(Server.Root() + QStringLiteral("/docs/tree"));
    EXPECT_EQ(uploaded, Tree(folder));
    EXPECT_EQ(Probe.Events, QStringList({"change", "upload"}));
    EXPECT_TRUE(Probe.Captions().contains("drop.txt"));
    EXPECT_FALSE(Probe.View->Busy());
}

// A dropped path stays one path when a folder on it holds CR LF: the file dropped is the one
// uploaded, never the file that the two halves of its path would name.
TEST_F(Transfer, ADroppedPathHoldingCrLfStaysOnePath) {
    const QString secret = Local.filePath(QStringLiteral("secret.txt"));
    WriteText(secret, "never dropped");
    const QString dropped = Local.filePath(QStringLiteral("odd\r\n")) + secret;
    WriteText(dropped, "dropped");

    ASSERT_TRUE(Drop(*Probe.View, {dropped}));

    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/secret.txt")), "dropped");
    EXPECT_EQ(Server.Commands().filter(QStringLiteral("STOR")), QStringList({"STOR secret.txt"}));
    EXPECT_EQ(Probe.Events, QStringList({"change", "upload"}));
}

// Dropped files that would replace listed ones are asked about once; "No" uploads the rest.
// A dropped folder that exists on the server is entered and filled. The question comes
// before the files go out over the extra connections.
TEST_F(Transfer, ADropAsksBeforeReplacingAndFillsExistingFolders) {
    Probe.View->SetParallelTransfers(4);
    const QString same = Local.filePath(QStringLiteral("a.txt"));
    WriteText(same, "dropped a");
    const QString fresh = Local.filePath(QStringLiteral("fresh.txt"));
    WriteText(fresh, "fresh");
    const QString docs = Local.filePath(QStringLiteral("docs"));
    WriteText(docs + QStringLiteral("/new.txt"), "new in docs");
    WriteText(docs + QStringLiteral("/sub/deep.txt"), "deep");
    WriteText(docs + QStringLiteral("/more/m.txt"), "more");

    Probe.Prompts->YesNoAnswer = false;
    Server.ClearCommands();
    ASSERT_TRUE(Drop(*Probe.View, {same, fresh, docs}));
    EXPECT_EQ(Probe.Prompts->Calls, QStringList({"yesno Replace 1 existing files on the server?"}));
    EXPECT_GT(Server.Commands().filter(QStringLiteral("USER ")).size(), 1);
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/a.txt")), "hello");
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/fresh.txt")), "fresh");
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/docs/new.txt")), "new in docs");
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/docs/x.txt")), "x content");
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/docs/sub/deep.txt")), "deep");
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/docs/sub/y.bin")), QByteArray(5000, 'y'));
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/docs/more/m.txt")), "more");
    EXPECT_FALSE(ServerGot(QStringLiteral("STOR a.txt")));
    EXPECT_EQ(Probe.Events, QStringList({"change", "upload"}));

    Probe.Prompts->Calls.clear();
    Probe.Prompts->YesNoAnswer = true;
    ASSERT_TRUE(Drop(*Probe.View, {same}));
    EXPECT_EQ(Probe.Prompts->Calls, QStringList({"yesno Replace 1 existing files on the server?"}));
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/a.txt")), "dropped a");
}

TEST_F(Transfer, DropsAreRefusedWhileBusyAndWithoutUploadPrivilege) {
    const QString file = Local.filePath(QStringLiteral("drop.txt"));
    WriteText(file, "dropped");
    Probe.View->SetBusy(true);
    EXPECT_FALSE(Drop(*Probe.View, {file}));
    Probe.View->SetBusy(false);
    EXPECT_FALSE(QFile::exists(Server.Root() + QStringLiteral("/drop.txt")));

    // The privilege taken away reaches drops at the next end of the busy state.
    Probe.View->SetFtpClientPrivileges({cpAllowDownload});
    Probe.View->RefreshListing();
    Server.ClearCommands();
    EXPECT_FALSE(Drop(*Probe.View, {file}));
    EXPECT_TRUE(WireCommands(Server.Commands()).isEmpty());
    EXPECT_TRUE(Probe.Events.filter(QStringLiteral("upload")).isEmpty());
}

TEST_F(Transfer, ADroppedPathLongerThan510CharactersArrivesWhole) {
    QString folder = Local.path();
    while (folder.size() < 520)
        folder += QStringLiteral("/") + QString(60, u'n');
    const QString file = folder + QStringLiteral("/long-path.txt");
    WriteText(file, "far away");
    ASSERT_GT(file.size(), 510);

    ASSERT_TRUE(Drop(*Probe.View, {file}));
    EXPECT_EQ(ReadAll(Server.Root() + QStringLiteral("/long-path.txt")), "far away");
}

// A folder download goes on past files that cannot land (a local folder stands in the way of
// each) over one connection and over four alike, and names every failed file at the end.
TEST_F(Transfer, AFolderDownloadGoesOnPastFailedFilesAndNamesThemAll) {
    for (const int connections : {1, 4}) {
        QTemporaryDir local;
        ASSERT_TRUE(QDir().mkpath(local.filePath(QStringLiteral("docs/x.txt"))));
        ASSERT_TRUE(QDir().mkpath(local.filePath(QStringLiteral("two.bin"))));
        Probe.View->SetParallelTransfers(connections);
        Probe.Prompts->FolderAnswer = local.path();
        Probe.Prompts->YesNoAnswer = true;
        Select({QStringLiteral("docs"), QStringLiteral("a.txt"), QStringLiteral("two.bin")});
        Probe.ClearLog();
        Probe.Events.clear();

        Probe.View->DownloadSelection();

        const std::string at =
            std::to_string(connections) + " connections\n" + Probe.Lines().join(u'\n').toStdString();
        EXPECT_EQ(ReadAll(local.filePath(QStringLiteral("a.txt"))), "hello") << at;
        EXPECT_EQ(ReadAll(local.filePath(QStringLiteral("docs/sub/y.bin"))), QByteArray(5000, 'y')) << at;
        const QStringList summary = Probe.Lines().filter(QStringLiteral("files could not be fetched: "));
        ASSERT_EQ(summary.size(), 1) << at;
        EXPECT_TRUE(summary.first().startsWith(QStringLiteral("2 of 4 files could not be fetched: "))) << at;
        EXPECT_TRUE(summary.first().contains(QStringLiteral("/docs/x.txt"))) << at;
        EXPECT_TRUE(summary.first().contains(QStringLiteral("/two.bin"))) << at;
        EXPECT_EQ(Probe.Events, QStringList({"download"})) << at;
        EXPECT_FALSE(Probe.View->Busy()) << at;
        EXPECT_TRUE(Probe.View->FtpConnected()) << at;
    }
}
