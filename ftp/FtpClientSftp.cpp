// TFtpClient over SFTP: the session is the SFTP module's backend (see FtpSftpBackend.h); the
// public operations hand their work to it where Protocol() is fpSftp.
#include "ftp/FtpClient.h"
#include "ftp/FtpClientImpl.h"
#include "ftp/FtpHostSpec.h"
#include "ftp/FtpSftpModule.h"

namespace {

constexpr quint16 FtpDefaultPort = 21;
constexpr quint16 SftpDefaultPort = 22;

} // namespace

void TFtpClient::TImpl::ConnectSftp() {
    if (FSftpBackend && FSftpBackend->TransferInProgress())
        throw EFtpError(QStringLiteral("Cannot connect: a transfer is in progress"));
    CloseAll();
    ResetSession();
    FAsciiNoticeGiven = false;
    FSftpDisconnectPending = false;
    // FTP's default port stands for "the default": SFTP's is 22.
    const quint16 defaultPort = FPort == FtpDefaultPort ? SftpDefaultPort : FPort;
    QString host;
    quint16 port = 0;
    if (!ParseFtpHost(FHost, defaultPort, host, port))
        throw EFtpInvalidArgument(QStringLiteral("Cannot connect: \"%1\" is not a valid host").arg(FHost));
    if (!FSftpBackend) {
        FSftpBackend = TFtpSftpModule::NewBackend();
        FSftpBackend->OnHostKeyCheck = [this](const TSshHostKeyCheck& check) {
            return FOwner.OnHostKeyCheck ? FOwner.OnHostKeyCheck(check) : hdRefuse;
        };
        FSftpBackend->OnPassphrase = [this](const QString& keyFile, QString& passphrase) {
            return FOwner.OnPassphrase && FOwner.OnPassphrase(keyFile, passphrase);
        };
        FSftpBackend->OnLoginPrompt = [this](const TSshLoginPrompt& prompt, QString& answer) {
            return FOwner.OnLoginPrompt && FOwner.OnLoginPrompt(prompt, answer);
        };
        FSftpBackend->OnWorkBegin = [this](TWorkMode mode, qint64 max) { WorkBegin(mode, max); };
        FSftpBackend->OnWork = [this](TWorkMode mode, qint64 count) { Work(mode, count); };
        FSftpBackend->OnWorkEnd = [this](TWorkMode mode) { WorkEnd(mode); };
    }
    FSftpBackend->Disconnect();
    TFtpSftpLogin login;
    login.Host = host;
    login.Port = port;
    login.Username = FUsername;
    login.Password = FPassword;
    login.IdentityFile = FIdentityFile;
    login.SshDir = FSshDir;
    login.TrustedHostKeys = FTrustedHostKeys;
    login.ConnectTimeout = FConnectTimeout;
    login.ReadTimeout = FReadTimeout;
    try {
        FSftpBackend->Connect(login);
    } catch (const EFtpReplyError& error) {
        FLast = error.Reply();
        throw;
    }
}

IFtpSftpBackend& TFtpClient::TImpl::Sftp(const QString& what) {
    if (!SftpConnected())
        throw EFtpConnectionClosed(QStringLiteral("Not connected: %1 did not start").arg(what));
    if (FSftpBackend->TransferInProgress())
        throw EFtpError(QStringLiteral("%1 did not start: a transfer is in progress").arg(what));
    return *FSftpBackend;
}

void TFtpClient::TImpl::NoteSftpTransferType() {
    if (FTransferType != ftASCII || FAsciiNoticeGiven)
        return;
    FAsciiNoticeGiven = true;
    FNotices.append(QStringLiteral("SFTP moves files unchanged: the ASCII transfer type converts no line ends "
                                   "over SFTP"));
}

QStringList TFtpClient::TrustedHostKeys() const {
    return FImpl->FTrustedHostKeys;
}

void TFtpClient::SetTrustedHostKeys(const QStringList& fingerprints) {
    FImpl->FTrustedHostKeys = fingerprints;
}

QString TFtpClient::AcceptedHostKeyFingerprint() const {
    return FImpl->FUseSftp && FImpl->SftpConnected() ? FImpl->FSftpBackend->HostKeyFingerprint() : QString();
}

bool TFtpClient::TakesFtpCommands() const {
    return !FImpl->FUseSftp;
}

QString TFtpClient::SessionDescription() const {
    return FImpl->FUseSftp && FImpl->SftpConnected() ? FImpl->FSftpBackend->SessionDescription() : QString();
}

void TFtpClient::KeepAlive() {
    if (FImpl->FUseSftp)
        return FImpl->RunSftp(QStringLiteral("a keep-alive request"), [](IFtpSftpBackend& sftp) { sftp.KeepAlive(); });
    SendCmd(QStringLiteral("NOOP"));
}
