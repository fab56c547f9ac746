// The one entry point of the SFTP module (libskerry-sftp.so): TFtpClient resolves it by name
// when it loads the module at its first SFTP connect.
#include <QtGlobal>

#include "ftp/SftpSession.h"

extern "C" Q_DECL_EXPORT IFtpSftpBackend* SkerryNewSftpBackend() {
    return new TSftpSession();
}
