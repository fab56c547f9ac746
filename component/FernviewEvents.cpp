// TMwFernview: where keys and list changes enter the component. Each runs through
// HandleEvent, so that an error reaches the program's handler of uncaught errors instead of
// Qt's event loop.
#include "component/Fernview.h"

#include "view/FtpGuiParts.h"
#include "view/FtpListView.h"

// A change of an item's selection or focus: the directory bar shows the server's current
// directory (recording it in the history) and the selection flags are recomputed.
void TMwFernview::ListViewChange() {
    HandleEvent([this] {
        if (FtpConnected() && !FBusy)
            FDirectoryPanel->SetDirectory(FConnection->CurrentDir());
        FListView->UpdateSelectionState();
    });
}

// While busy the list view is disabled and receives no keys.
void TMwFernview::ListViewKeyUp(int key, Qt::KeyboardModifiers /*modifiers*/) {
    HandleEvent([this, key] {
        if (!FtpConnected())
            return;
        switch (key) {
        case Qt::Key_F5:
            RefreshListing();
            break;
        // Delete and F2 run DeleteSelection and StartRename, which arrive with the commands.
        default:
            break;
        }
    });
}

void TMwFernview::DirectoryKeyUp(int key, Qt::KeyboardModifiers /*modifiers*/) {
    HandleEvent([this, key] {
        if (!FtpConnected() || FBusy)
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
