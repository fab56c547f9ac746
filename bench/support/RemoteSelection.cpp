/*
 * Splits the path at its last slash, lists that folder unless it is already shown, then selects
 * the first entry whose caption equals the name.
 */
#include "bench/support/RemoteSelection.h"

#include "component/Fernview.h"
#include "view/FtpListView.h"

bool SelectRemoteFile(TMwFernview& component, const QString& remote) {
    const qsizetype slash = remote.lastIndexOf(u'/');
    // Slash at 0 or absent (-1) means the root: "/a.txt" gives "/" and "a.txt".
    const QString folder = slash > 0 ? remote.left(slash) : QStringLiteral("/");
    const QString name = remote.mid(slash + 1);
    if (component.ListedDir() != folder)
        component.ChangeDir(folder);
    TFtpListView& list = *component.ListView();
    for (int item = 0; item < list.ItemCount(); ++item) {
        if (list.ItemCaption(item) == name) {
            // Leaves the found entry as the sole selection for OpenSelected.
            list.ClearSelection();
            list.SetItemSelected(item, true);
            return true;
        }
    }
    return false;
}
