#include "ftp/FtpErrors.h"

EFtpError::EFtpError(const QString& message) : std::runtime_error(message.toStdString()), FMessage(message) {}

EFtpReplyError::EFtpReplyError(const QString& message, const TFtpReply& reply)
    : EFtpError(message), FReply(reply) {}

EFtpTlsError::EFtpTlsError(const QString& message, const TFtpCertificateInfo& certificate)
    : EFtpError(message), FCertificate(certificate) {}
