// TMwFernview: the command set. Loaded (step 7) builds the seven actions into the internal
// action list and the popup menu, attaches the enabling rules and applies the action images.
// Qt has no idle update of actions: the rules run whenever one of their inputs changes
// (connection, busy state, selection, privileges, a listing) and just before the popup opens.
#include "component/FernviewCommandRules.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>

#include "component/FernviewError.h"
#include "engine/FtpQueueRunner.h"
#include "platform/TextLookup.h"
#include "view/FtpListView.h"

namespace {

bool OpenRule(const TCommandState& state, bool granted) {
    return state.Selection.FolderSelected || (state.Selection.FileSelected && granted);
}
bool DownloadRule(const TCommandState& state, bool granted) {
    return granted && state.Selection.CanDownload;
}
bool DeleteRule(const TCommandState& state, bool granted) {
    return granted && state.Selection.CanDelete;
}
bool RenameRule(const TCommandState& state, bool granted) {
    return granted && state.Selection.CanRename;
}
bool GrantedRule(const TCommandState&, bool granted) {
    return granted;
}
bool BackRule(const TCommandState& state, bool) {
    return !state.AtRoot;
}

constexpr int RequiredActionImages = 7;

} // namespace

const std::array<TFernviewCommandInfo, FernviewCommandCount>& FernviewCommands() {
    static const std::array<TFernviewCommandInfo, FernviewCommandCount> commands{{
        {"OpenAction", TFernviewText::Id("Get File"),
         TFernviewText::Id("Open folder / download selected file"), 0, cpAllowDownload, OpenRule,
         &TMwFernview::OpenSelected},
        {"DownloadAction", TFernviewText::Id("Download"), TFernviewText::Id("Download the selected folder"),
         1, cpAllowDownload, DownloadRule, &TMwFernview::DownloadSelection},
        {"DeleteAction", TFernviewText::Id("Delete"), TFernviewText::Id("Delete the selected file or folder"),
         2, cpAllowDelete, DeleteRule, &TMwFernview::DeleteSelection},
        {"RenameAction", TFernviewText::Id("Rename"), TFernviewText::Id("Rename the selected object"), 3,
         cpAllowRename, RenameRule, &TMwFernview::StartRename},
        {"NewFolderAction", TFernviewText::Id("New folder"),
         TFernviewText::Id("Create a new folder on the FTP server"), 4, cpAllowNewFolder, GrantedRule,
         &TMwFernview::NewFolder},
        {"RefreshAction", TFernviewText::Id("Refresh"), TFernviewText::Id("Refresh the display"), 5,
         std::nullopt, GrantedRule, &TMwFernview::RefreshListing},
        {"BackAction", TFernviewText::Id("Back"), TFernviewText::Id("Back to the parent folder"), 6,
         std::nullopt, BackRule, &TMwFernview::ChangeToParent},
    }};
    return commands;
}

bool CommandEnabled(TFernviewCommand command, const TCommandState& state) {
    const TFernviewCommandInfo& info = FernviewCommands()[size_t(command)];
    const bool granted = !info.Privilege || state.Privileges.Contains(*info.Privilege);
    return state.Connected && !state.Busy && info.Rule(state, granted);
}

bool StopCommandEnabled(const TCommandState& state) {
    // Also before the connection stands: a connect in progress stops too.
    return state.Busy && state.CanStop;
}

TTextId OpenCaption(const TCommandState& state) {
    return state.Selection.FolderSelected ? TFernviewText::Id("Open") : TFernviewText::Id("Get File");
}

// ---- building ----------------------------------------------------------------------------

void TMwFernview::BuildCommandSet() {
    for (const TFernviewCommandInfo& info : FernviewCommands()) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(info.ActionName));
        action->setEnabled(false);
        const auto run = info.Run;
        connect(action, &QAction::triggered, this, [this, run] { RunAction(run); });
        FActionList->addAction(action);
        FActions.append(action);
    }
    FActions[fcOpen]->setText(QStringLiteral("(runtime)")); // until the first update, untranslated
    // The keys of the list, shown beside their commands. The actions stand in the popup menu
    // only, where Qt shows a shortcut without making it one: the list's own key handlers
    // run them (ListViewKeyDown, ListViewKeyUp).
    FActions[fcOpen]->setShortcut(QKeySequence(Qt::Key_Return));
    FActions[fcDelete]->setShortcut(QKeySequence(Qt::Key_Delete));
    FActions[fcRename]->setShortcut(QKeySequence(Qt::Key_F2));
    FActions[fcRefresh]->setShortcut(QKeySequence(Qt::Key_F5));
    FActions[fcBack]->setShortcut(QKeySequence(Qt::Key_Backspace));
    CreateStopCommand();
    BuildUploadCommand();

    FViewStyleItem = FListView->CreateViewMenu(this);
    FSortOrderItem = FListView->CreateOrderMenu();
    BuildTransferTypeMenu();
    RetranslateCommands();

    QMenu& menu = *FPopupMenu;
    menu.addAction(FActions[fcOpen]);
    menu.addSeparator();
    menu.addAction(FActions[fcDownload]);
    menu.addAction(FUploadAction);
    menu.addAction(FActions[fcDelete]);
    menu.addAction(FActions[fcRename]);
    menu.addAction(FActions[fcNewFolder]);
    menu.addMenu(FViewStyleItem);
    menu.addSeparator();
    menu.addMenu(FSortOrderItem);
    menu.addSeparator();
    menu.addMenu(FTransferTypeItem);
    menu.addAction(FActions[fcRefresh]);
    menu.addSeparator();
    menu.addAction(FActions[fcBack]);

    // The update callback: the menu shows current states, the current directory included.
    connect(&menu, &QMenu::aboutToShow, this, [this] { HandleEvent([this] { ActionListUpdate(); }); });
    ApplyActionImages();
}

// Present exactly when uploads are granted now.
void TMwFernview::BuildUploadCommand() {
    FUploadAction = new QAction(this);
    FUploadAction->setObjectName(QStringLiteral("UploadAction"));
    FUploadAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    FUploadAction->setEnabled(false);
    FUploadAction->setVisible(FFtpClientPrivileges.Contains(cpAllowUpload));
    connect(FUploadAction, &QAction::triggered, this, [this] { RunAction(&TMwFernview::UploadChosen); });
}

// Present exactly when the privilege is granted now; the check marks come from the client.
void TMwFernview::BuildTransferTypeMenu() {
    FTransferTypeItem = new QMenu(this);
    auto* group = new QActionGroup(FTransferTypeItem);
    group->setExclusive(true);
    FAsciiItem = FTransferTypeItem->addAction(QStringLiteral("ASCII"));
    FBinaryItem = FTransferTypeItem->addAction(QStringLiteral("Binary"));
    for (QAction* item : {FAsciiItem, FBinaryItem}) {
        item->setCheckable(true);
        group->addAction(item);
    }
    TFtpClient* ftp = Ftp();
    if (ftp) {
        FAsciiItem->setChecked(ftp->TransferType() == ftASCII);
        FBinaryItem->setChecked(ftp->TransferType() == ftBinary);
    }
    connect(FAsciiItem, &QAction::triggered, this,
            [this] { HandleEvent([this] { TransferTypeAsciiClick(); }); });
    connect(FBinaryItem, &QAction::triggered, this,
            [this] { HandleEvent([this] { TransferTypeBinaryClick(); }); });
    FTransferTypeItem->menuAction()->setVisible(FFtpClientPrivileges.Contains(cpSwitchTransferType));
}

// Captions, hints and the menus' texts in the current language. The Open command keeps
// "(runtime)" until the rules first give it its caption.
void TMwFernview::RetranslateCommands() {
    for (int command = 0; command < FernviewCommandCount; ++command) {
        const TFernviewCommandInfo& info = FernviewCommands()[size_t(command)];
        QAction* action = FActions[command];
        if (command != fcOpen)
            action->setText(Text(info.Caption));
        action->setToolTip(Text(info.Hint));
        action->setStatusTip(action->toolTip());
    }
    if (FOpenCaption)
        FActions[fcOpen]->setText(Text(*FOpenCaption));
    FUploadAction->setText(Text(TFernviewText::Id("&Upload...")));
    FUploadAction->setToolTip(Text(TFernviewText::Id("Upload local files or folders into this folder")));
    FUploadAction->setStatusTip(FUploadAction->toolTip());
    FStopAction->setText(Text(TFernviewText::Id("Stop")));
    FStopAction->setToolTip(Text(TFernviewText::Id("Stop the running transfer, listing or folder walk")));
    FStopAction->setStatusTip(FStopAction->toolTip());
    FViewStyleItem->menuAction()->setStatusTip(Text(TFernviewText::Id("Change view style")));
    FViewStyleItem->menuAction()->setToolTip(FViewStyleItem->menuAction()->statusTip());
    FSortOrderItem->menuAction()->setStatusTip(Text(TFernviewText::Id("Change order")));
    FSortOrderItem->menuAction()->setToolTip(FSortOrderItem->menuAction()->statusTip());
    FTransferTypeItem->setTitle(Text(TFernviewText::Id("Transfer type")));
}

// Qt menus show each action's own icon; too few images stop Loaded before any is given.
void TMwFernview::ApplyActionImages() {
    const std::optional<QList<QIcon>>& images = FtpOptionsView()->ActionImages;
    if (!images)
        return;
    if (images->size() < RequiredActionImages)
        throw EFernviewError(objectName() + Text(TFernviewText::Id(": FtpOptionsView.ActionImages needs ")) +
                             Text(TFernviewText::Id("at least 7 images.")));
    for (const TFernviewCommandInfo& info : FernviewCommands())
        FActions[info.ImageIndex]->setIcon(images->at(info.ImageIndex));
}

QAction* TMwFernview::CommandAction(int command) const {
    return command >= 0 && command < FActions.size() ? FActions[command] : nullptr;
}

void TMwFernview::RunAction(void (TMwFernview::*command)()) {
    HandleWindowInput([this, command] { (this->*command)(); });
}

// ---- enabling ----------------------------------------------------------------------------

// The update callback (also right before the popup opens): nothing is asked of the server,
// "at root" comes from the listed folder.
void TMwFernview::ActionListUpdate() {
    ApplyCommandRules();
}

void TMwFernview::ApplyCommandRules() {
    if (FActions.isEmpty() || FDestroying)
        return;
    TCommandState state;
    state.Connected = FtpConnected();
    state.Busy = CommandRunning();
    state.Privileges = FFtpClientPrivileges;
    state.Selection = FListView->SelectionState();
    state.CanStop = CanStop();
    state.AtRoot = ListedAtRoot();

    FOpenCaption = OpenCaption(state);
    FActions[fcOpen]->setText(Text(*FOpenCaption));
    for (int command = 0; command < FernviewCommandCount; ++command)
        FActions[command]->setEnabled(CommandEnabled(TFernviewCommand(command), state));
    const bool usable = state.Connected && !state.Busy;
    FViewStyleItem->setEnabled(usable);
    FSortOrderItem->setEnabled(usable);
    FTransferTypeItem->setEnabled(!state.Busy); // the type of a running transfer stays
    FStopAction->setEnabled(StopCommandEnabled(state));
    FUploadAction->setEnabled(usable && state.Privileges.Contains(cpAllowUpload));
}

void TMwFernview::SetFtpClientPrivileges(TFtpPrivileges privileges) {
    FFtpClientPrivileges = privileges;
    ApplyCommandRules();
}

// ---- transfer type -----------------------------------------------------------------------

void TMwFernview::SetTransferType(TFtpTransferType type) {
    if (TFtpClient* ftp = Ftp())
        ftp->SetTransferType(type);
    if (FQueueRunner)
        FQueueRunner->SetTransferType(type);
    LogTransferType();
    (type == ftASCII ? FAsciiItem : FBinaryItem)->setChecked(true);
}

void TMwFernview::TransferTypeAsciiClick() {
    SetTransferType(ftASCII);
}

void TMwFernview::TransferTypeBinaryClick() {
    SetTransferType(ftBinary);
}
