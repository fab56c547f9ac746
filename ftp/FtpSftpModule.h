#pragma once
#include <QString>
#include <QStringList>
#include <memory>

#include "ftp/FtpSftpBackend.h"

// Finds and loads the SFTP module once per process and makes backends from it.
class TFtpSftpModule {
public:
    // The module's file name.
    static QString FileName();
    // Where the module is looked for, in order: the install layout beside the program
    // (bin/../lib/<arch>/skerry/), then the build's library folder (bin/../lib/).
    static QStringList Candidates();
    // A backend from the first candidate that loads; EFtpError naming the file and the
    // loader's reason when none does. The module stays loaded for the process.
    static std::unique_ptr<IFtpSftpBackend> NewBackend();
    // The same from the given files only (for tests).
    static std::unique_ptr<IFtpSftpBackend> NewBackendFrom(const QStringList& candidates);
};
