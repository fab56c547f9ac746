// TMwFernview: the file transfer commands. Getting one file, downloading a selected tree
// into a local folder, and uploading what is dropped onto the component.
#include "component/Fernview.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QUrl>
#include <optional>
#include <utility>

#include "engine/FtpExtraFileData.h"
#include "engine/FtpFileCollector.h"
#include "engine/FtpNames.h"
#include "engine/FtpSegmentedDownload.h"
#include "engine/FtpTreeDownload.h"
#include "ftp/FtpErrors.h"
#include "platform/TextFormat.h"
#include "platform/gui/PromptService.h"
#include "view/FtpListView.h"

int TMwFernview::SelectedIndex() {
    return FListView->SelectedItem();
}

void TMwFernview::OpenSelected() {
    RunCommand(ckOpen, [this](TCommandRun& run) { OpenWork(run); });
}

void TMwFernview::OpenWork(TCommandRun& run) {
    // The selected entry as the list shows it now.
    const std::optional<std::pair<QString, TExtraFileData>> selected =
        OnGui([this]() -> std::optional<std::pair<QString, TExtraFileData>> {
            const int item = SelectedIndex();
            if (item < 0)
                return std::nullopt;
            return std::make_pair(FListView->ItemCaption(item), *FListView->ItemData(item));
        });
    if (!selected)
        return;
    const QString& name = selected->first;
    const TExtraFileData& data = selected->second;
    if (data.IsDirectory) {
        ChangeDirWork(name, run);
        return;
    }
    // A link of unknown kind is a folder when the server lets us enter it, else a file.
    if (data.IsLinkOfUnknownKind && FConnection->ChangeDir(name)) {
        run.ListFolder = true;
        run.Finally.push_back([this, &run] {
            if (run.Listed && OnAfterChangeDir)
                OnAfterChangeDir(this);
        });
        return;
    }
    if (!FFtpClientPrivileges.Contains(cpAllowDownload))
        return;
    QString local;
    OnGui([&] {
        if (OnGetLocalFile)
            OnGetLocalFile(this, data.Name, local);
    });
    if (local.isEmpty())
        return;
    // The old file stays until a complete, verified copy replaces it (the facade's rename);
    // a failure or a stop leaves it as it was.
    const QFileInfo target(local);
    if (target.isDir() && !target.isSymLink()) {
        FtpLogger()->Error(
            FormatText(Text(TFernviewText::Id("\"%0:s\" is a folder; a file cannot replace it")), {local}));
        return;
    }
    if (Queueing()) {
        QueueGetFile(name, local, data.Size); // the target-exists question comes with it
        return;
    }
    const bool exists = target.exists() || target.isSymLink();
    if (exists && !ConfirmFmt(TFernviewText::Id("Local file \"%0:s\" already exists, overwrite?"), {local}))
        return;
    const TBusyScope busy(*this);
    DownloadRaisingComplete([&] {
        PrepareFileProgress(data.Size);
        // A large file comes in ranges over the transfer connections; the progress shows it
        // as one file, the sum of its ranges.
        TFtpSegmentedDownload segmented(FConnection, ParallelTransfers());
        segmented.SetWait([this] { PassEvents(); });
        segmented.SetStopCheck([this] { return Stopping(); });
        segmented.OnProgress = [this](qint64 done, qint64 total) {
            OnGui([&] {
                if (FFileProgress->GetMaximum() != total)
                    FFileProgress->SetMaximum(total);
                FFileProgress->SetPosition(done);
                LogProgress(FFileProgress->GetStatistics(done));
            });
        };
        const bool fetched =
            segmented.GetFile(name, local, exists ? elReplace : elKeepBoth, data.Size > 0 ? data.Size : -1);
        FFileProgress->SetMaximum(0); // the listed size was this get's only, also when it never began
        if (fetched)
            LogInfo(TFernviewText::Id("File download complete for \"%0:s\" (%1:s bytes)"),
                    {TFtpNames::Visible(name), QString::number(data.Size)});
    });
}

// OnDownloadComplete comes at the end of the transfer while the component is still busy,
// whether the transfer succeeded, failed or was stopped.
void TMwFernview::DownloadRaisingComplete(const std::function<void()>& transfer) {
    const auto raise = [this] {
        OnGui([this] {
            if (OnDownloadComplete)
                OnDownloadComplete(this);
        });
    };
    try {
        transfer();
    } catch (const EFtpAborted&) {
        raise();
        throw;
    }
    raise();
}

// The collection and the download run busy; the question in between is asked with the list
// enabled and painted. A failed walk leaves by its error.
void TMwFernview::DownloadSelection() {
    RunCommand(ckDownload, [this](TCommandRun& run) { DownloadWork(run); });
}

void TMwFernview::DownloadWork(TCommandRun&) {
    const QString folder =
        OnGui([this] { return Prompts()->FolderName(this, Text(TFernviewText::Id("Choose")), QString()); });
    if (folder.isEmpty())
        return;
    FDownloader->SetLocalDir(folder);
    if (Queueing()) {
        // Queued, the walk runs on the session alone: the transfer connections are the queue's.
        const std::shared_ptr<IFtpFileCollector> collector = CollectSelection(true);
        if (collector && ConfirmDownload(*collector))
            QueueDownload(collector, folder);
        return;
    }
    // The folder download job: the walk and the files share its extra connections.
    TFtpTreeDownload tree(FConnection, FDownloader);
    tree.SetLogger(FtpLogger());
    tree.SetWait([this] { PassEvents(); });
    tree.SetStopCheck([this] { return Stopping(); });
    const std::shared_ptr<IFtpFileCollector> collector =
        WalkSelection([&tree](const QString& folders, const QString& files, qint64 sizeKB) {
            return tree.Collect(folders, files, sizeKB);
        });
    if (!collector || !ConfirmDownload(*collector))
        return; // the walk lost its way back and the session was closed, or the user said no
    const TBusyScope busy(*this);
    DownloadRaisingComplete([&] {
        (void)tree.Download(folder); // the downloader logs each failure
    });
    tree.Close(); // QUIT on the extra connections, still within the command
}

bool TMwFernview::ConfirmDownload(IFtpFileCollector& collector) {
    return ConfirmFmt(TFernviewText::Id("Download %0:s KB in %1:s files and %2:s directories?"),
                      {QString::number(collector.GetTotalSizeKB()),
                       QString::number(collector.GetFiles().size()),
                       QString::number(collector.GetDirectories().size())});
}

// Files whose names the listed folder holds already are replaced only after one question,
// asked before the busy state; "No" uploads the rest. A folder that exists is filled. The
// folder is listed afterwards also when the upload was stopped: the list shows what the
// server holds now.
void TMwFernview::UploadFiles(const QString& FileNames) {
    UploadPaths(TFtpNames::SplitLines(FileNames));
}

void TMwFernview::UploadChosen() {
    if (!FtpConnected() || CommandRunning() || !FFtpClientPrivileges.Contains(cpAllowUpload))
        return;
    if (FUploadFolder.isEmpty())
        FUploadFolder = QDir::homePath();
    // A host's call during the dialog is no input of the window: it waits as always.
    const bool fromWindow = std::exchange(FStartWithoutWaiting, false);
    const QStringList paths = Prompts()->UploadSources(
        this, FormatText(Text(TFernviewText::Id("Upload to %0:s")), {TFtpNames::Visible(FListedDir)}), FUploadFolder);
    FStartWithoutWaiting = fromWindow;
    if (paths.isEmpty())
        return;
    FUploadFolder = QFileInfo(paths.first()).absolutePath();
    UploadPaths(paths);
}

void TMwFernview::UploadPaths(const QStringList& paths) {
    RunCommand(ckUpload, [this, paths](TCommandRun& run) { UploadWork(paths, run); });
}

void TMwFernview::UploadWork(QStringList paths, TCommandRun& run) {
    if (Queueing()) {
        QueueUpload(paths, run); // an existing file is asked about with its row
        return;
    }
    const QStringList replacing = OnGui([&] { return PathsOfListedFiles(paths); });
    if (!replacing.isEmpty() && !ConfirmFmt(TFernviewText::Id("Replace %0:s existing files on the server?"),
                                            {QString::number(replacing.size())})) {
        for (const QString& path : replacing)
            paths.removeAll(path);
        if (paths.isEmpty())
            return;
    }
    run.ListFolder = true;
    run.Finally.push_back([this] {
        if (OnUploadComplete)
            OnUploadComplete(this);
    });
    const TBusyScope busy(*this);
    (void)FUploader->Upload(paths); // the uploader logs each failure
}

// The local paths of files (not folders) whose names the list shows as entries other than
// folders: uploading them replaces those files on the server.
QStringList TMwFernview::PathsOfListedFiles(const QStringList& localPaths) {
    QSet<QString> listedFiles;
    for (int i = 0; i < FListView->ItemCount(); ++i) {
        const TExtraFileData* data = FListView->ItemData(i);
        if (!data->IsDirectory)
            listedFiles.insert(data->Name);
    }
    QStringList found;
    for (const QString& path : localPaths) {
        const QFileInfo local(path);
        if (!local.isDir() && listedFiles.contains(local.fileName()))
            found.append(path);
    }
    return found;
}

// The walk of a delete or a queued download, on the session alone (see WalkSelection).
std::shared_ptr<IFtpFileCollector> TMwFernview::CollectSelection(bool followLinks) {
    auto collector = std::make_shared<TFtpFileCollector>();
    collector->SetFtp(Ftp());
    collector->SetLogger(FtpLogger());
    collector->SetFollowLinks(followLinks);
    collector->SetStopCheck([this] { return Stopping(); });
    return WalkSelection([&collector](const QString& folders, const QString& files, qint64 sizeKB) {
        collector->SetTotalSizeKB(sizeKB);
        collector->Collect(folders, files);
        return collector;
    });
}

// The walk of the selection, busy and stoppable; a stop leaves by EFtpAborted. A walk that
// could not bring the server back to the listed folder disconnects and gives null: the next
// command would act on another folder. Other failures leave by their errors, with the server
// back in the listed folder.
std::shared_ptr<IFtpFileCollector> TMwFernview::WalkSelection(const TSelectionWalk& walk) {
    QString folders;
    QString files;
    qint64 sizeKB = 0;
    OnGui([&] { FListView->GetSelectedNames(folders, files, sizeKB); });
    QString lostWay;
    {
        const TBusyScope busy(*this);
        try {
            return walk(folders, files, sizeKB);
        } catch (const EFtpWalkReturnError& error) {
            lostWay = error.Message();
        }
    }
    ReportError(lostWay);
    LogInfo(TFernviewText::Id("The server is no longer in the folder the list shows: disconnecting"));
    DisconnectWork(); // within the running command
    return nullptr;
}

// ---- drops -------------------------------------------------------------------------------

namespace {

bool HoldsLocalFiles(const QMimeData* mime) {
    if (!mime || !mime->hasUrls())
        return false;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            return true;
    return false;
}

} // namespace

// Qt delivers drag events only while acceptDrops() is set, which SetBusy decides.
void TMwFernview::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptDrops() && HoldsLocalFiles(event->mimeData()))
        event->acceptProposedAction();
}

void TMwFernview::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptDrops() && HoldsLocalFiles(event->mimeData()))
        event->acceptProposedAction();
}

// Every local path whole, one per line; URLs that name no local file are left out.
void TMwFernview::dropEvent(QDropEvent* event) {
    if (!acceptDrops() || !HoldsLocalFiles(event->mimeData()))
        return;
    event->acceptProposedAction();
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    HandleWindowInput([this, &paths] {
        if (QWidget* top = window()) {
            top->raise();
            top->activateWindow();
        }
        UploadPaths(paths);
    });
}
