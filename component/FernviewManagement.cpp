// TMwFernview: the file management commands: deleting a selected tree, renaming one entry
// in place, creating a folder.
#include "component/FernviewCommandRules.h"

#include <utility>

#include "engine/FtpExtraFileData.h"
#include "engine/FtpFileCollector.h"
#include "engine/FtpNameProbe.h"
#include "engine/FtpNames.h"
#include "ftp/FtpListText.h"
#include "platform/TextFormat.h"
#include "platform/gui/PromptService.h"
#include "view/FtpListView.h"

namespace {

bool HoldsOnlyBlanks(const QString& name) {
    for (const QChar c : name)
        if (c > QChar(u' '))
            return false;
    return true;
}

} // namespace

// Links are collected as files, so the deleter removes a link and never what it leads to.
void TMwFernview::DeleteSelection() {
    if (!FtpConnected() || Busy() || !FFtpClientPrivileges.Contains(cpAllowDelete) || !FListView->CanDelete())
        return;
    RunCommand(ckDelete, [this](TCommandRun& run) { DeleteWork(run); });
}

void TMwFernview::DeleteWork(TCommandRun& run) {
    if (FUseTransferQueue) {
        QString folders;
        QString files;
        qint64 sizeKB = 0;
        const QString folder = QueueCheckFolder();
        const bool confirmed = OnGui([&] {
            FListView->GetSelectedNames(folders, files, sizeKB);
            return ConfirmQueuePaths(TFtpNames::SplitLines(folders) + TFtpNames::SplitLines(files), folder);
        });
        if (!confirmed)
            return;
    }
    const std::shared_ptr<IFtpFileCollector> collector = CollectSelection(false);
    if (!collector)
        return; // the walk lost its way back and the session was closed
    if (!ConfirmFmt(TFernviewText::Id("Delete %0:s files and %1:s directories?"),
                    {QString::number(collector->GetFiles().size()),
                     QString::number(collector->GetDirectories().size())}))
        return;
    run.ListFolder = true;
    const TBusyScope busy(*this);
    (void)FDeleter->Delete(collector); // the deleter logs what it could not delete
}

void TMwFernview::StartRename() {
    if (!FtpConnected() || CommandRunning() || !FFtpClientPrivileges.Contains(cpAllowRename) ||
        !FListView->CanRename())
        return;
    FListView->EditItem(SelectedIndex());
}

// The edited item is the one renamed (editing starts only on the selected item).
void TMwFernview::ListViewEdited(int Item, QString& S) {
    if (!FFtpClientPrivileges.Contains(cpAllowRename))
        return;
    if (Item < 0 || Item >= FListView->ItemCount())
        return;
    // ".." stands for the parent folder: "RNFR .." would rename the folder above.
    if (FListView->ItemData(Item)->IsParentDir() || FtpListText::IsParentName(FListView->ItemCaption(Item)))
        return;
    const QString oldName = FListView->ItemCaption(Item);
    if (oldName == S)
        return;
    RunCommand(ckRename, [this, Item, oldName, newName = S](TCommandRun&) { RenameEntry(Item, oldName, newName); });
}

void TMwFernview::RenameItem(const QString& OldName, const QString& NewName) {
    RunCommand(ckRename, [this, OldName, NewName](TCommandRun&) {
        RenameEntry(OnGui([this] { return SelectedIndex(); }), OldName, NewName);
    });
}

// A refusal names the server's reply code; the session has logged the reply itself. The name
// is shown with its control characters made visible: it came from the server. Many servers
// replace an existing target on RNTO without a word, so a target that exists is replaced
// only after a question. The list is neither sorted nor listed again: the renamed item keeps
// its place, and the entry it replaced leaves the list.
void TMwFernview::RenameEntry(int item, const QString& oldName, const QString& newName) {
    if (FtpListText::IsSelfOrParentName(oldName)) {
        LogInfo(TFernviewText::Id("\"%0:s\" stands for a folder itself and is not renamed"), {oldName});
        return;
    }
    const QString folder = QueueCheckFolder();
    if (!OnGui([&] { return ConfirmQueuePaths({oldName, newName}, folder); }))
        return;
    TRenameTarget target;
    if (!FtpText::HasLineBreakOrNul(oldName) && !FtpText::HasLineBreakOrNul(newName)) {
        try {
            target = RenameTargetOf(newName);
        } catch (const EFtpError& error) {
            ReportError(FormatText(Text(TFernviewText::Id("Could not rename \"%0:s\": %1:s")),
                                   {TFtpNames::Visible(oldName), FtpText::Printable(error.Message())}));
            return;
        }
        if (target.Exists && !ConfirmFmt(TFernviewText::Id("\"%0:s\" exists already. Replace it?"),
                                         {TFtpNames::Visible(newName)}))
            return; // both entries stay as they are
    }
    if (!FConnection->Rename(oldName, newName)) {
        ReportError(RenameFailureText(oldName, newName));
        return; // the caption was never changed: the item shows the old name again
    }
    if (item < 0)
        return;
    OnGui([&] {
        RenameListItem(item, newName);
        if (target.ListedItem >= 0 && target.ListedItem != item)
            FListView->DeleteItem(target.ListedItem);
    });
}

// A plain name is looked up in the listed folder; a path that leads elsewhere is asked of the
// server, which raises when it cannot be asked.
TMwFernview::TRenameTarget TMwFernview::RenameTargetOf(const QString& newName) {
    TRenameTarget target;
    if (!newName.contains(u'/')) {
        OnGui([&] {
            for (int i = 0; i < FListView->ItemCount() && !target.Exists; ++i) {
                if (FListView->ItemCaption(i) == newName && !FListView->ItemData(i)->IsParentDir()) {
                    target.Exists = true;
                    target.ListedItem = i;
                }
            }
        });
        return target;
    }
    TFtpClient* ftp = Ftp();
    if (!ftp)
        throw EFtpError(Text(TFernviewText::Id("No connection to host.")));
    target.Exists = TFtpNameProbe::Exists(*ftp, newName, FConnection->GetUseUTF8());
    return target;
}

// Only a reply to RNFR or RNTO is quoted: a name that was not sent, or a command whose
// answer never came, has none, and a lost connection is named as such.
QString TMwFernview::RenameFailureText(const QString& oldName, const QString& newName) {
    const TFtpClient* ftp = Ftp();
    const bool sent = !FtpText::HasLineBreakOrNul(oldName) && !FtpText::HasLineBreakOrNul(newName);
    const int code = ftp && sent ? ftp->LastReply().Code : 0;
    const QString shown = TFtpNames::Visible(oldName);
    if (code > 0)
        return FormatText(Text(TFernviewText::Id("Could not rename \"%0:s\" (Error %1:s)")),
                          {shown, QString::number(code)});
    if (sent && !FtpConnected())
        return FormatText(
            Text(TFernviewText::Id("Could not rename \"%0:s\": the connection to the server was lost")),
            {shown});
    return FormatText(Text(TFernviewText::Id("Could not rename \"%0:s\"")), {shown});
}

// Caption, name, icon and type text follow the new name; size and date stay, and the list
// is neither sorted nor listed again.
void TMwFernview::RenameListItem(int item, const QString& newName) {
    FListView->SetItemCaption(item, newName);
    TExtraFileData* data = FListView->ItemData(item);
    data->Name = newName;
    data->UpdateImageIndex();
    FListView->SetItemImageIndex(item, data->ImageIndex);
    FListView->SetItemTypeText(item, TFtpListView::GetFileTypeText(newName, data->IsDirectory));
}

void TMwFernview::NewFolder() {
    QString name;
    // A host's call during the dialog is no input of the window: it waits as always.
    const bool fromWindow = std::exchange(FStartWithoutWaiting, false);
    const bool entered = Prompts()->InputText(this, Text(TFernviewText::Id("New folder")),
                                              Text(TFernviewText::Id("Folder name:")), name);
    FStartWithoutWaiting = fromWindow;
    if (entered)
        CreateFolder(name);
}

// The name goes to the server unchanged, blanks at its ends included.
bool TMwFernview::CreateFolder(const QString& Name) {
    const auto created = std::make_shared<bool>(false);
    RunCommand(ckNewFolder, [this, created, Name](TCommandRun& run) { *created = CreateFolderWork(Name, run); });
    return *created;
}

bool TMwFernview::CreateFolderWork(const QString& name, TCommandRun& run) {
    if (!FtpConnected()) {
        ReportError(Text(TFernviewText::Id("No connection to host.")));
        return false;
    }
    if (HoldsOnlyBlanks(name))
        return false;
    if (!FConnection->MakeDir(name))
        return false;
    run.ListFolder = true;
    return true;
}
