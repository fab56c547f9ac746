#include "engine/FtpFailure.h"

#include "ftp/FtpErrors.h"
#include "ftp/FtpText.h"
#include "ftp/SftpErrors.h"

namespace {

TFtpFailureKind KindOf(const std::exception& error) {
    if (dynamic_cast<const EFtpReplyError*>(&error))
        return fkRefused;
    if (dynamic_cast<const EFtpConnectionClosed*>(&error))
        return fkClosed;
    if (dynamic_cast<const EFtpNetworkError*>(&error))
        return fkNetwork;
    if (dynamic_cast<const EFtpTimeout*>(&error))
        return fkTimeout;
    if (dynamic_cast<const EFtpProtocolError*>(&error))
        return fkProtocol;
    if (dynamic_cast<const EFtpTlsError*>(&error))
        return fkTls;
    if (dynamic_cast<const EFtpLocalFileError*>(&error))
        return fkLocal;
    if (dynamic_cast<const EFtpAborted*>(&error))
        return fkAborted;
    if (dynamic_cast<const EFtpInvalidArgument*>(&error))
        return fkUnsendable;
    return fkOther;
}

} // namespace

TFtpFailure TFtpFailure::Of(const std::exception& error) {
    TFtpFailure failure;
    failure.Kind = KindOf(error);
    const auto* ftpError = dynamic_cast<const EFtpError*>(&error);
    failure.Text = ftpError ? ftpError->Message() : QString::fromLocal8Bit(error.what());
    if (const auto* refused = dynamic_cast<const EFtpReplyError*>(&error))
        failure.Reply = refused->Reply();
    if (const auto* hostKey = dynamic_cast<const ESshHostKeyError*>(&error))
        failure.HostKey = hostKey->Check();
    return failure;
}

QString TFtpFailure::Detail() const {
    if (Reply.IsEmpty())
        return FtpText::Printable(Text);
    // A refused command is told by the reply itself; a checksum answer needs the words too.
    if (Kind == fkRefused || Kind == fkClosed)
        return FtpText::ReplyText(Reply);
    return FtpText::Printable(Text) + QStringLiteral(": ") + FtpText::ReplyText(Reply);
}
