#pragma once
#include "component/FtpOptions.h"

// What the host allows the browser component to do beyond browsing.
enum TFtpPrivilege {
    cpAllowDelete,       // the Delete command and the Delete key
    cpAllowDownload,     // getting single files and the Download command
    cpAllowNewFolder,    // the New folder command
    cpAllowUpload,       // accepting files dropped onto the component
    cpAllowRename,       // the Rename command and in-place editing of names
    cpSwitchTransferType // the "Transfer type" menu
};
using TFtpPrivileges = TByteSet<TFtpPrivilege>;
