#include "view/FtpNavigationHistory.h"

void TFtpNavigationHistory::Arrive(const QString& folder, TStep step) {
    if (folder.isEmpty() || folder == Current())
        return;
    if (step == hsBack && folder == BackTarget()) {
        --FPlace;
        return;
    }
    if (step == hsForward && folder == ForwardTarget()) {
        ++FPlace;
        return;
    }
    FFolders.erase(FFolders.begin() + (FPlace + 1), FFolders.end());
    FFolders.append(folder);
    FPlace = FFolders.size() - 1;
}

void TFtpNavigationHistory::Clear() {
    FFolders.clear();
    FPlace = -1;
}
