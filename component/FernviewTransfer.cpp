// TMwFernview: the file transfer commands. Getting one file, downloading a selected tree
// into a local folder, and uploading what is dropped onto the component.
#include "component/Fernview.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <cerrno>
#include <unistd.h>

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
    RunCommand(ckOpen, [this](TCommandRun& run) { OpenWork(run); });
}

void TMwFernview::OpenWork(TCommandRun& run) {
    const int item = SelectedIndex();
    if (item < 0)
        return;
    const QString name = FListView->ItemCaption(item);
    const TExtraFileData data = *FListView->ItemData(item);
    if (data.IsDirectory) {
        ChangeDirWork(name, run);
        return;
    }
    if (!FFtpClientPrivileges.Contains(cpAllowDownload))
        return;
    QString local;
    if (OnGetLocalFile)
        OnGetLocalFile(this, data.Name, local);
    if (local.isEmpty())
        return;
    const QFileInfo target(local);
    if (target.exists() || target.isSymLink()) {
        if (!ConfirmFmt(QStringLiteral("Local file \"%0:s\" already exists, overwrite?"), {local}))
            return;
        if (::unlink(QFile::encodeName(local).constData()) != 0) {
            const int error = errno;
            FtpLogger()->Error(FormatText(Text(QStringLiteral("Could not delete file \"%0:s\" (Error %1:s)")),
                                          {local, QString::number(error)}));
            return;
        }
    }
    run.Finally.push_back([this] {
        if (OnDownloadComplete)
            OnDownloadComplete(this);
    });
    const TBusyScope busy(*this);
    PrepareFileProgress(data.Size);
    const bool fetched = FConnection->GetFile(name, local);
    FFileProgress->SetMaximum(0); // the listed size was this get's only, also when it never began
    if (fetched)
        LogInfo(QStringLiteral("File download complete for \"%0:s\" (%1:s bytes)"),
                {name, QString::number(data.Size)});
}

// The collection and the download run busy; the question in between is asked with the list
// enabled and painted. A failed walk leaves by its error.
void TMwFernview::DownloadSelection() {
    RunCommand(ckDownload, [this](TCommandRun& run) { DownloadWork(run); });
}

void TMwFernview::DownloadWork(TCommandRun& run) {
    const QString folder = Prompts()->FolderName(this, Text(QStringLiteral("Choose")), QString());
    if (folder.isEmpty())
        return;
    FDownloader->SetLocalDir(folder);
    const std::shared_ptr<IFtpFileCollector> collector = CollectSelection(true);
    if (!ConfirmFmt(QStringLiteral("Download %0:s KB in %1:s files and %2:s directories?"),
                    {QString::number(collector->GetTotalSizeKB()),
                     QString::number(collector->GetFiles().size()),
                     QString::number(collector->GetDirectories().size())}))
        return;
    run.Finally.push_back([this] {
        if (OnDownloadComplete)
            OnDownloadComplete(this);
    });
    const TBusyScope busy(*this);
    (void)FDownloader->Download(collector); // the downloader logs each failure
    if (const auto pool = collector->GetConnectionPool())
        pool->Close(); // QUIT on the extra connections, still within the command
}

// The folder is listed afterwards also when the upload was stopped: the list shows what the
// server holds now.
void TMwFernview::UploadFiles(const QString& FileNames) {
    RunCommand(ckUpload, [this, &FileNames](TCommandRun& run) { UploadWork(FileNames, run); });
}

void TMwFernview::UploadWork(const QString& fileNames, TCommandRun& run) {
    run.ListFolder = true;
    run.Finally.push_back([this] {
        if (OnUploadComplete)
            OnUploadComplete(this);
    });
    (void)FUploader->Upload(fileNames); // the uploader logs each failure
}

// The walk of a download or delete, busy and stoppable; a stop leaves by EFtpAborted.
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
    // The pool waits for them through the component's event pass.
    if (followLinks && ParallelTransfers() > 1) {
        const auto pool = TFtpConnectionPool::ForSession(FConnection, ParallelTransfers());
        if (pool)
            pool->SetWait([this] { PassEvents(); });
        collector->SetConnectionPool(pool);
    }
    const TBusyScope busy(*this);
    collector->SetStopCheck([this] { return FStopRequested || FCancelled; });
    collector->SetTotalSizeKB(sizeKB);
    collector->Collect(folders, files);
    return collector;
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
