/*
 * Turns SFTP status codes and SSH login failures into exceptions that carry an FTP-style reply, so
 * code that already handles FTP replies can handle these too. Each reply has one text line and one
 * raw line built from the same code and text. Status 2 without server text becomes "550 no such
 * file (SFTP status 2)".
 */
#include "ftp/SftpErrors.h"

#include "ftp/SftpPacket.h"

namespace {

TFtpReply ReplyOf(int code, const QString& text) {
    TFtpReply reply;
    reply.Code = code;
    reply.Text = QStringList{text};
    // The text goes in last, so a "%1" inside it is kept as it is and not taken for a placeholder.
    reply.RawLines = QStringList{QStringLiteral("%1 %2").arg(code).arg(text)};
    return reply;
}

int ReplyCodeOf(quint32 status) {
    switch (status) {
    case Sftp::fxNoSuchFile:
    case Sftp::fxPermissionDenied:
    case Sftp::fxFailure:
        return 550;
    case Sftp::fxOpUnsupported:
        return 502;
    case Sftp::fxBadMessage:
        return 501;
    default:
        return 451;
    }
}

} // namespace

ESftpStatusError::ESftpStatusError(const QString& message, quint32 status, const QString& serverText)
    : EFtpReplyError(message, ReplyOf(ReplyCodeOf(status),
                                      QStringLiteral("%1 (SFTP status %2)")
                                          .arg(serverText.isEmpty() ? Sftp::StatusName(status) : serverText)
                                          .arg(status))),
      FStatus(status), FServerText(serverText) {}

ESshHostKeyError::ESshHostKeyError(const QString& message, const TSshHostKeyCheck& check)
    : EFtpTlsError(message), FCheck(check) {}

ESshAuthError::ESshAuthError(const QString& message, const QStringList& offered, const QStringList& tried)
    : EFtpReplyError(message, ReplyOf(530, message)), FOffered(offered), FTried(tried) {}

EFtpTargetExists::EFtpTargetExists(const QString& message) : EFtpReplyError(message, ReplyOf(553, message)) {}
