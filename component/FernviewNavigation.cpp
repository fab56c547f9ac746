// TMwFernview: directory navigation and listing. The component keeps the folder it listed
// (the server's answer to the listing's PWD): the directory bar, the history and the rule
// of Back read it, so a change of selection or an open menu asks the server nothing.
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
    RunCommand(ckChangeDir, [this, dir](TCommandRun& run) { ChangeDirWork(dir, run); });
}

void TMwFernview::ChangeDirWork(const QString& dir, TCommandRun& run) {
    if (!FConnection->ChangeDir(dir)) {
        ReportError(FormatText(Text(TFernviewText::Id("Could not change to directory %0:s")),
                               {TFtpNames::Visible(dir)}));
        return;
    }
    run.ListFolder = true;
    run.Finally.push_back([this, &run] {
        if (run.Listed && OnAfterChangeDir)
            OnAfterChangeDir(this);
    });
}

void TMwFernview::ChangeToParent() {
    ChangeDir(ParentDir);
}

void TMwFernview::HistoryBack() {
    if (FNavigation.CanGoBack())
        ChangeDirInHistory(FNavigation.BackTarget(), TFtpNavigationHistory::hsBack);
}

void TMwFernview::HistoryForward() {
    if (FNavigation.CanGoForward())
        ChangeDirInHistory(FNavigation.ForwardTarget(), TFtpNavigationHistory::hsForward);
}

void TMwFernview::ChangeDirInHistory(const QString& folder, TFtpNavigationHistory::TStep step) {
    RunCommand(ckChangeDir, [this, folder, step](TCommandRun& run) {
        run.HistoryStep = step;
        ChangeDirWork(folder, run);
    });
}

void TMwFernview::RefreshListing() {
    if (!FtpConnected())
        return;
    RunCommand(ckRefresh, [](TCommandRun& run) { run.ListFolder = true; });
}

// One PWD (it names the folder for the directory bar, the log line and the ".." entry), then
// the listing. A failed PWD leaves by its error, the lock released on the way out. The list
// changes only once the new entries are there: a refresh that is stopped keeps the listing it
// had (its ".." included); a stopped listing of another folder shows that folder empty, so
// that the list never names a folder the server has left.
bool TMwFernview::ListFolder() {
    std::lock_guard<QRecursiveMutex> lock(FLock);
    const bool sameFolder = FCommand == &RuleOf(ckRefresh);
    QString dir;
    try {
        dir = FConnection->CurrentDir();
    } catch (const EFtpAborted& error) {
        if (!Stopping())
            throw;
        LogRawInfo(MaskedPassword(error.Message()));
        LogInfo(TFernviewText::Id("Listing was stopped before the server named the folder"));
        if (!sameFolder)
            BeginListing(QString());
        return false;
    } catch (...) {
        BeginListing(QString());
        throw;
    }
    LogInfo(TFernviewText::Id("Transferring data for %0:s"), {TFtpNames::Visible(dir)});
    bool stopped = false;
    const TFtpListItems entries = FetchListing(stopped);
    if (stopped) {
        LogInfo(TFernviewText::Id("Listing of %0:s was stopped"), {TFtpNames::Visible(dir)});
        if (!sameFolder || dir != FListedDir)
            BeginListing(dir);
        return false;
    }
    BeginListing(dir);
    FillList(entries);
    // The data had all arrived: a stop asked for while the rows were made comes too late.
    if (TFernviewJob* job = FRunningJob)
        (void)job->TakeStop();
    EndListing();
    const TFtpNavigationHistory::TStep step = FRunningJob ? FRunningJob.load()->Run().HistoryStep
                                                          : TFtpNavigationHistory::hsNew;
    OnGui([this, step] { FNavigation.Arrive(FListedDir, step); });
    return true;
}

// Runs under fmListing, entered by the runner: the list starts anew for the folder (none when
// the server did not name it).
void TMwFernview::BeginListing(const QString& dir) {
    if (!OnGuiThread()) {
        OnGui([&] { BeginListing(dir); });
        return;
    }
    FListView->ClearItems();
    FListView->SetFileCount(0);
    FListView->SetFolderCount(0);
    FListView->SetTotalSize(0);
    UpdateColumns();
    FListedDir = dir;
    if (dir.isEmpty())
        return;
    FDirectoryPanel->SetDirectory(dir);
    if (dir != RootDir)
        FListView->AddParentDirItem();
}

// The entries start empty, so a listing that fails shows nothing from an earlier one; the
// failure's own text goes to the log and the listing closes normally. A stopped listing says
// so through stopped and shows nothing of what arrived.
TFtpListItems TMwFernview::FetchListing(bool& stopped) {
    TFtpListItems entries;
    TFtpClient* ftp = Ftp();
    if (!ftp)
        return entries;
    try {
        entries = ftp->List();
    } catch (const EFtpAborted& error) {
        LogRawInfo(MaskedPassword(error.Message()));
        stopped = Stopping();
    } catch (const EFtpError& error) {
        LogRawInfo(MaskedPassword(error.Message()));
    } catch (const std::exception& error) {
        LogRawInfo(QString::fromUtf8(error.what()));
    }
    return entries;
}

// The entries become sorted rows on the GUI thread.
void TMwFernview::FillList(const TFtpListItems& entries) {
    OnGui([&] { FListView->AddListing(entries, TFtpWaitHook()); });
}

void TMwFernview::EndListing() {
    if (!OnGuiThread()) {
        OnGui([this] { EndListing(); });
        return;
    }
    LogInfo(TFernviewText::Id("Transfer completed (%0:s bytes in %1:s files and %2:s directories)"),
            {QLocale().toString(FListView->TotalSize()), QString::number(FListView->FileCount()),
             QString::number(FListView->FolderCount())});
}

void TMwFernview::DoChange() {
    if (OnChange)
        OnChange(this);
}
