#include "ftp/FtpChecksum.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpClientImpl.h"

QString TFtpClient::TImpl::VerificationCommand() const {
    for (const QString& command : TFtpChecksum::Commands())
        if (FOwner.SupportsFeature(command))
            return command;
    return QString();
}

bool TFtpClient::SupportsVerification() const {
    return !FImpl->VerificationCommand().isEmpty() && Connected();
}

bool TFtpClient::VerifyFile(const QString& localFile, const QString& remoteFile) {
    const QString command = FImpl->VerificationCommand();
    if (command.isEmpty())
        return false;
    FImpl->RequireIdle(command);
    FtpText::CheckArgument(remoteFile, command);
    FImpl->RequireConnected(command);
    const QString digest = TFtpChecksum::HashLocalFile(command, localFile);
    // The name is quoted so that blanks in it are kept; a quote inside is doubled, as in the
    // quoted names of RFC 959 appendix II.
    QString quoted = remoteFile;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const TFtpReply reply = FImpl->Exchange(QStringLiteral("%1 \"%2\"").arg(command, quoted));
    return reply.Code == 250 && TFtpChecksum::ReplyHoldsDigest(command, reply.JoinedText(), digest);
}
