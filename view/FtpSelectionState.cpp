#include "view/FtpSelectionState.h"

#include "engine/FtpExtraFileData.h"

TFtpSelectionState TFtpSelectionState::Of(const std::vector<const TExtraFileData*>& selected) {
    TFtpSelectionState state;
    state.AnySelected = !selected.empty();
    state.OneSelected = selected.size() == 1;
    // With nothing selected, deleting and downloading are not ruled out by the selection.
    state.CanDelete = true;
    state.CanDownload = true;
    for (const TExtraFileData* data : selected) {
        if (data->IsParentDir()) {
            state.CanDelete = false;
            state.CanDownload = false;
        } else if (data->IsDirectory) {
            if (state.OneSelected) {
                state.FolderSelected = true;
                state.CanRename = true;
            }
        } else if (state.OneSelected) {
            state.FileSelected = true;
            state.CanRename = true;
            state.CanDownload = false;
        }
    }
    return state;
}
