#include "ftp/SftpErrors.h"

ESftpStatusError::ESftpStatusError(const QString& message, quint32 status, const QString& serverText)
    : EFtpError(message), FStatus(status), FServerText(serverText) {}

ESshHostKeyError::ESshHostKeyError(const QString& message, const TSshHostKeyCheck& check)
    : EFtpError(message), FCheck(check) {}

ESshAuthError::ESshAuthError(const QString& message, const QStringList& offered, const QStringList& tried)
    : EFtpError(message), FOffered(offered), FTried(tried) {}
