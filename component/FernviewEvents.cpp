// TMwFernview: where keys and list changes enter the component. Each runs through
// HandleEvent, so that an error reaches the program's handler of uncaught errors instead of
// Qt's event loop.
#include "component/Fernview.h"

#include "view/FtpGuiParts.h"
#include "view/FtpListView.h"

// A change of an item's selection or focus: the directory bar shows the listed folder
// (recording it in the history) and the selection flags are recomputed; the server is not asked.
void TMwFernview::ListViewChange() {
    HandleEvent([this] {
        if (FtpConnected() && !CommandRunning() && !FListedDir.isEmpty())
            FDirectoryPanel->SetDirectory(FListedDir);
        FListView->UpdateSelectionState();
        ApplyCommandRules();
    });
}

// While busy the list view is disabled; a key that still arrives (through the list's event
// filter, which sees events before the disabled view drops them) starts nothing.
void TMwFernview::ListViewKeyUp(int key, Qt::KeyboardModifiers /*modifiers*/) {
    HandleEvent([this, key] {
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
    HandleEvent([this, key] {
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
