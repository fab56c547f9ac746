#pragma once
#include <array>
#include <optional>

#include "component/Fernview.h"
#include "platform/TextLookup.h"
#include "view/FtpSelectionState.h"

// The seven commands of the browser component, in the order of their image indexes.
enum TFernviewCommand { fcOpen, fcDownload, fcDelete, fcRename, fcNewFolder, fcRefresh, fcBack };
constexpr int FernviewCommandCount = 7;

// Everything the enabling rules read, taken at one moment.
struct TCommandState {
    bool Connected = false;
    bool Busy = false; // a command runs
    TFtpPrivileges Privileges;
    TFtpSelectionState Selection;
    bool AtRoot = false;  // the listed folder is "/"
    bool CanStop = false; // a connect, data transfer, listing or walk runs and may still be stopped
};

// One command: its action's name, caption, hint and image, the privilege it needs, the rule
// that enables it (beyond being connected and idle) and what it runs.
struct TFernviewCommandInfo {
    const char* ActionName;
    TTextId Caption; // the Open command's caption follows the selection (OpenCaption)
    TTextId Hint;
    int ImageIndex;
    std::optional<TFtpPrivilege> Privilege;
    // granted: Privilege is among the state's privileges (true when none is needed).
    bool (*Rule)(const TCommandState& state, bool granted);
    void (TMwFernview::*Run)();
};

const std::array<TFernviewCommandInfo, FernviewCommandCount>& FernviewCommands();

// Connected, idle and the command's own rule.
bool CommandEnabled(TFernviewCommand command, const TCommandState& state);
// The Stop command: connected, busy and something that can be stopped runs.
bool StopCommandEnabled(const TCommandState& state);
// "Open" for a selected folder, otherwise "Get File".
TTextId OpenCaption(const TCommandState& state);
