// TMwFernview: where keys and list changes enter the component. Each runs through
// HandleWindowInput, so that an error reaches the program's handler of uncaught errors instead
// of Qt's event loop, and a command it starts runs without being waited for.
#include "component/Fernview.h"

#include "view/FtpGuiParts.h"
#include "view/FtpListView.h"

// A change of an item's selection or focus: the directory bar shows the listed folder
// (recording it in the history) and the selection flags are recomputed; the server is not asked.
void TMwFernview::ListViewChange() {
    HandleWindowInput([this] {
        if (FtpConnected() && !CommandRunning() && !FListedDir.isEmpty())
            FDirectoryPanel->SetDirectory(FListedDir);
        FListView->UpdateSelectionState();
        ApplyCommandRules();
    });
}

// While busy the list view is disabled; a key that still arrives (through the list's event
// filter, which sees events before the disabled view drops them) starts nothing.
void TMwFernview::ListViewKeyUp(int key, Qt::KeyboardModifiers /*modifiers*/) {
    HandleWindowInput([this, key] {
        if (!FtpConnected() || CommandRunning())
            return;
        switch (key) {
        case Qt::Key_Delete:
            DeleteSelection(); // only under the Delete command's conditions
            break;
        case Qt::Key_F2:
            StartRename();
            break;
        case Qt::Key_F5:
            RefreshListing();
            break;
        default:
            break;
        }
    });
}

void TMwFernview::DirectoryKeyUp(int key, Qt::KeyboardModifiers /*modifiers*/) {
    HandleWindowInput([this, key] {
        if (!FtpConnected() || CommandRunning())
            return;
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ChangeDir(FDirectoryPanel->GetDirectory()); // exactly as typed
            break;
        case Qt::Key_Up:
            ChangeToParent();
            break;
        default:
            break;
        }
    });
}

bool TMwFernview::ListViewKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    const bool plain = held == Qt::NoModifier;
    const bool alt = held == Qt::AltModifier;
    void (TMwFernview::*command)() = nullptr;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plain)
        command = &TMwFernview::OpenSelected; // as a double click: the command checks the selection
    else if ((key == Qt::Key_Backspace && plain) || (key == Qt::Key_Up && alt))
        command = &TMwFernview::ChangeToParent;
    else if (key == Qt::Key_Left && alt)
        command = &TMwFernview::HistoryBack;
    else if (key == Qt::Key_Right && alt)
        command = &TMwFernview::HistoryForward;
    if (!command)
        return false;
    HandleWindowInput([this, command] {
        if (!FtpConnected() || CommandRunning())
            return;
        if (command == &TMwFernview::ChangeToParent && ListedAtRoot())
            return;
        (this->*command)();
    });
    return true;
}

// A folder picked from the directory bar's drop-down is opened at once.
void TMwFernview::DirectoryPicked(const QString& folder) {
    HandleWindowInput([this, &folder] {
        if (!FtpConnected() || CommandRunning() || folder.isEmpty())
            return;
        ChangeDir(folder);
    });
}
