// TMwFernview: directory navigation and listing. The component keeps no copy of the current
// remote directory: every step that needs it asks the server ("PWD") through the session.
#include "component/Fernview.h"

#include <QLocale>
#include <mutex>

#include "engine/FtpNames.h"
#include "ftp/FtpWaitHook.h"
#include "platform/TextFormat.h"
#include "view/FtpGuiParts.h"
#include "view/FtpListView.h"

namespace {

const QString RootDir = QStringLiteral("/");
const QString ParentDir = QStringLiteral("..");

} // namespace

void TMwFernview::ChangeDir(const QString& dir) {
    if (RefusedWhileWaiting(QStringLiteral("ChangeDir")))
        return;
    if (!FConnection->ChangeDir(dir)) {
        ReportError(FormatText(Text(TFernviewText::Id("Could not change to directory %0:s")),
                               {TFtpNames::Visible(dir)}));
        return;
    }
    RefreshListing();
    if (OnAfterChangeDir)
        OnAfterChangeDir(this);
}

void TMwFernview::ChangeToParent() {
    ChangeDir(ParentDir);
}

// Three PWDs (directory bar, log line, ".." test), then the listing. A failed PWD leaves by
// its error; the lock and the busy state are released on the way out.
void TMwFernview::RefreshListing() {
    if (RefusedWhileWaiting(QStringLiteral("RefreshListing")) || !FtpConnected())
        return;
    if (FStopRequested)
        return; // the command around it was stopped: the list stays as it is
    TStopScope stoppable(*this);
    std::lock_guard<QRecursiveMutex> lock(FLock);
    TBusyScope busy(*this);
    BeginListing();
    if (FConnection->CurrentDir() != RootDir)
        FListView->AddParentDirItem();
    FillList(FetchListing());
    EndListing(busy);
}

// The busy state is already entered by the caller's TBusyScope.
void TMwFernview::BeginListing() {
    FListView->ClearItems();
    FListView->SetFileCount(0);
    FListView->SetFolderCount(0);
    FListView->SetTotalSize(0);
    UpdateColumns();
    FDirectoryPanel->SetDirectory(FConnection->CurrentDir());
    LogInfo(TFernviewText::Id("Transferring data for %0:s"), {TFtpNames::Visible(FConnection->CurrentDir())});
}

// The entries start empty, so a listing that fails shows nothing from an earlier one; the
// failure's own text goes to the log and the listing closes normally.
TFtpListItems TMwFernview::FetchListing() {
    TFtpListItems entries;
    TFtpClient* ftp = Ftp();
    if (!ftp || FStopRequested)
        return entries;
    try {
        entries = ftp->List();
    } catch (const EFtpError& error) {
        LogRawInfo(MaskedPassword(error.Message()));
    } catch (const std::exception& error) {
        LogRawInfo(QString::fromUtf8(error.what()));
    }
    return entries;
}

// The entries become sorted rows in slices with the FTP client's wait handler between them,
// so a large listing does not stop the window; input stays held back as in any wait.
void TMwFernview::FillList(const TFtpListItems& entries) {
    static const std::function<void()> noHandler;
    const TFtpClient* ftp = Ftp();
    FListView->AddListing(entries, TFtpWaitHook(ftp ? ftp->OnWait : noHandler));
}

void TMwFernview::EndListing(TBusyScope& busy) {
    LogInfo(TFernviewText::Id("Transfer completed (%0:s bytes in %1:s files and %2:s directories)"),
            {QLocale().toString(FListView->TotalSize()), QString::number(FListView->FileCount()),
             QString::number(FListView->FolderCount())});
    busy.Leave();
    DoChange();
}

void TMwFernview::DoChange() {
    if (OnChange)
        OnChange(this);
}
