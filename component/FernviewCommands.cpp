// TMwFernview: the command set. Loaded (step 7) builds the seven actions into the internal
// action list and the popup menu, attaches the enabling rules and applies the action images.
#include "component/Fernview.h"

// The actions (Open, Download, Delete, Rename, New folder, Refresh, Back), the "View",
// "Order" and "Transfer type" menus and their enabling rules arrive with the commands;
// until then the popup menu holds only what the host put into it.
void TMwFernview::BuildCommandSet() {}
