#include "ftp/FtpChecksum.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpClientImpl.h"
#include "ftp/FtpLocalFile.h"

QString TFtpClient::TImpl::VerificationCommand() const {
    for (const QString& command : TFtpChecksum::Commands())
        if (FOwner.SupportsFeature(command))
            return command;
    return QString();
}

int TFtpClient::TImpl::VerifyTimeout(qint64 size) const {
    constexpr qint64 MaxSeconds = 24 * 60 * 60;
    const qint64 hashing = qMax<qint64>(0, size) / FVerifyRate;
    return int(qMin(MaxSeconds, FReadTimeout + hashing));
}

bool TFtpClient::SupportsVerification() const {
    if (FImpl->FUseSftp)
        return FImpl->SftpConnected() && FImpl->FSftpBackend->SupportsVerification();
    return !FImpl->VerificationCommand().isEmpty() && Connected();
}

bool TFtpClient::VerifyFile(const QString& localFile, const QString& remoteFile) {
    return CheckFile(localFile, remoteFile).Outcome == voSame;
}

TFtpVerification TFtpClient::CheckFile(const QString& localFile, const QString& remoteFile) {
    if (FImpl->FUseSftp)
        return FImpl->RunSftp(QStringLiteral("check-file"),
                              [&](IFtpSftpBackend& sftp) { return sftp.CheckFile(localFile, remoteFile); });
    TFtpVerification result;
    result.Command = FImpl->VerificationCommand();
    if (result.Command.isEmpty())
        return result;
    const QString& command = result.Command;
    FImpl->RequireIdle(command);
    FtpText::CheckArgument(remoteFile, command);
    FImpl->RequireConnected(command);
    // The wait hook runs while the local file is hashed too, so a window stays painted and
    // Abort() from it ends the hashing.
    const TAbortableScope verifying(FImpl->FAbortableDepth, FImpl->FAbortRequested, &FImpl->FVerifying);
    result.LocalDigest = TFtpChecksum::HashLocalFile(command, localFile, [this] {
        FImpl->FWait.Tick();
        if (FImpl->FAbortRequested)
            throw EFtpAborted(QStringLiteral("The check was stopped while the local file was hashed"));
    });
    const int timeout = FImpl->VerifyTimeout(TFtpLocalFile::Size(localFile));
    // The name is quoted so that blanks in it are kept; a quote inside is doubled, as in the
    // quoted names of RFC 959 appendix II.
    QString quoted = remoteFile;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const TFtpReply reply =
        FImpl->Exchange(QStringLiteral("%1 \"%2\"").arg(command, quoted), feDefault, {}, timeout);
    result.ServerReply = QString::number(reply.Code) + QLatin1Char(' ') + reply.JoinedText().trimmed();
    if (reply.Code != 250)
        return result; // refused: the server cannot check this file
    if (TFtpChecksum::ReplyHoldsDigest(command, reply.JoinedText(), result.LocalDigest)) {
        result.Outcome = voSame;
        result.ServerDigest = result.LocalDigest;
        return result;
    }
    result.ServerDigest = TFtpChecksum::DigestInReply(command, reply.JoinedText());
    if (!result.ServerDigest.isEmpty())
        result.Outcome = voDifferent;
    return result;
}
