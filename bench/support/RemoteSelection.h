#pragma once
#include <QString>

class TMwFernview;

// Enters the folder above REMOTE and selects its entry, so that OpenSelected gets it as the
// window's Get File does (the command's job, on the session's thread). False when the folder
// or the entry is not there.
bool SelectRemoteFile(TMwFernview& component, const QString& remote);
