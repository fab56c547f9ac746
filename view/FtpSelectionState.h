#pragma once
#include <vector>

struct TExtraFileData;

// What the selected items of the remote file list allow, as the command rules read it. A
// value made from the entry data of the selected items; all false until first computed.
struct TFtpSelectionState {
    bool AnySelected = false;    // at least one item selected
    bool OneSelected = false;    // exactly one item selected
    bool CanDelete = false;      // no ".." entry among the selected
    bool CanDownload = false;    // no ".." entry, and not exactly one file
    bool FileSelected = false;   // exactly one item, a file
    bool FolderSelected = false; // exactly one item, a folder other than ".."
    bool CanRename = false;      // exactly one item, not ".."

    // The state of a selection, given the data of its items in display order.
    static TFtpSelectionState Of(const std::vector<const TExtraFileData*>& selected);
};
