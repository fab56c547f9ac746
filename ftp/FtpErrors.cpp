#include "ftp/FtpErrors.h"


EFtpReplyError::EFtpReplyError(const QString& message, const TFtpReply& reply)
    : EFtpError(message), FReply(reply) {}

EFtpTlsError::EFtpTlsError(const QString& message, const TFtpCertificateInfo& certificate)
    : EFtpError(message), FCertificate(certificate) {}
