// TMwFernview: the file transfer commands. Getting one file, downloading a selected tree
// into a local folder, and uploading what is dropped onto the component.
#include "component/Fernview.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSet>
#include <QUrl>

#include "engine/FtpConnectionPool.h"
#include "engine/FtpExtraFileData.h"
#include "engine/FtpFileCollector.h"
#include "engine/FtpNames.h"
#include "platform/TextFormat.h"
#include "platform/gui/PromptService.h"
#include "view/FtpListView.h"

int TMwFernview::SelectedIndex() {
    return FListView->SelectedItem();
}

void TMwFernview::OpenSelected() {
    if (RefusedWhileWaiting(QStringLiteral("OpenSelected")))
        return;
    const int item = SelectedIndex();
    if (item < 0)
        return;
    const QString name = FListView->ItemCaption(item);
    const TExtraFileData data = *FListView->ItemData(item);
    if (data.IsDirectory) {
        ChangeDir(name);
        return;
    }
    if (!FFtpClientPrivileges.Contains(cpAllowDownload))
        return;
    QString local;
    if (OnGetLocalFile)
        OnGetLocalFile(this, data.Name, local);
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
    const bool exists = target.exists() || target.isSymLink();
    if (exists && !ConfirmFmt(TFernviewText::Id("Local file \"%0:s\" already exists, overwrite?"), {local}))
        return;
    TStopScope stoppable(*this);
    TBusyScope busy(*this);
    PrepareFileProgress(data.Size);
    if (FConnection->GetFile(name, local, exists ? elReplace : elKeepBoth))
        LogInfo(TFernviewText::Id("File download complete for \"%0:s\" (%1:s bytes)"),
                {TFtpNames::Visible(name), QString::number(data.Size)});
    if (OnDownloadComplete)
        OnDownloadComplete(this);
}

// The collection and the download run busy; the question in between is asked idle, so the
// list is enabled and painted while it is on screen. A failed walk leaves the busy state at
// once (through the scope) and reaches the handler of uncaught errors.
void TMwFernview::DownloadSelection() {
    if (RefusedWhileWaiting(QStringLiteral("DownloadSelection")))
        return;
    const QString folder = Prompts()->FolderName(this, Text(TFernviewText::Id("Choose")), QString());
    if (folder.isEmpty())
        return;
    FDownloader->SetLocalDir(folder);
    const std::shared_ptr<IFtpFileCollector> collector = CollectSelection(true);
    if (!collector)
        return;
    if (!ConfirmFmt(TFernviewText::Id("Download %0:s KB in %1:s files and %2:s directories?"),
                    {QString::number(collector->GetTotalSizeKB()),
                     QString::number(collector->GetFiles().size()),
                     QString::number(collector->GetDirectories().size())}))
        return;
    TStopScope stoppable(*this);
    TBusyScope busy(*this);
    FDownloader->Download(collector);
    if (const auto pool = collector->GetConnectionPool())
        pool->Close(); // QUIT on the extra connections, still within the command
    if (OnDownloadComplete)
        OnDownloadComplete(this);
}

// Files whose names the listed folder holds already are replaced only after one question;
// "No" uploads the rest. A folder that exists is filled.
void TMwFernview::UploadFiles(const QString& FileNames) {
    if (RefusedWhileWaiting(QStringLiteral("UploadFiles")))
        return;
    QStringList paths = TFtpNames::SplitLines(FileNames);
    const QStringList replacing = PathsOfListedFiles(paths);
    if (!replacing.isEmpty() && !ConfirmFmt(TFernviewText::Id("Replace %0:s existing files on the server?"),
                                            {QString::number(replacing.size())})) {
        for (const QString& path : replacing)
            paths.removeAll(path);
        if (paths.isEmpty())
            return;
    }
    TStopScope stoppable(*this);
    TBusyScope busy(*this);
    FUploader->Upload(TFtpNames::JoinLines(paths));
    RefreshListing();
    if (OnUploadComplete)
        OnUploadComplete(this);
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

// A walk that the user stops ends the command: null, after the busy state and the stop
// scope have ended (the scope logs the stop). A walk that could not bring the server back to
// the listed folder disconnects: the next command would act on another folder. Other
// failures leave by their errors, with the server back in the listed folder.
std::shared_ptr<IFtpFileCollector> TMwFernview::CollectSelection(bool followLinks) {
    QString folders;
    QString files;
    qint64 sizeKB = 0;
    FListView->GetSelectedNames(folders, files, sizeKB);
    auto collector = std::make_shared<TFtpFileCollector>();
    collector->SetFtp(Ftp());
    collector->SetLogger(FtpLogger());
    collector->SetFollowLinks(followLinks);
    // A download walks and transfers over the same extra connections; a delete stays on one.
    if (followLinks && ParallelTransfers() > 1) {
        const auto pool = TFtpConnectionPool::ForSession(FConnection, ParallelTransfers());
        if (pool)
            pool->SetWait([this] { FtpWait(); });
        collector->SetConnectionPool(pool);
    }
    QString lostWay;
    {
        TStopScope stoppable(*this);
        TBusyScope busy(*this);
        collector->SetStopCheck([this] { return FStopRequested; });
        collector->SetTotalSizeKB(sizeKB);
        try {
            collector->Collect(folders, files);
            return collector;
        } catch (const EFtpAborted&) {
            if (!FStopRequested)
                throw;
            return nullptr;
        } catch (const EFtpWalkReturnError& error) {
            lostWay = error.Message();
        }
    }
    ReportError(lostWay);
    LogInfo(TFernviewText::Id("The server is no longer in the folder the list shows: disconnecting"));
    FtpDisconnect();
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
    HandleEvent([this, &paths] {
        if (QWidget* top = window()) {
            top->raise();
            top->activateWindow();
        }
        UploadFiles(TFtpNames::JoinLines(paths));
    });
}
