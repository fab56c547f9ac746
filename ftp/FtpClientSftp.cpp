// TFtpClient over SFTP: the session is the SFTP module's backend (see FtpSftpBackend.h); the
// public operations hand their work to it where Protocol() is fpSftp.
#include <QScopeGuard>

#include "ftp/FtpClient.h"
#include "ftp/FtpClientImpl.h"
#include "ftp/FtpHostSpec.h"
#include "ftp/FtpSftpModule.h"

namespace {

constexpr quint16 FtpDefaultPort = 21;
constexpr quint16 SftpDefaultPort = 22;

} // namespace

// Brings up the SFTP session in a fixed order: refuse while busy, drop the old session's state,
// work out host and port, create the backend on first use, then log in. The backend and its hooks
// are kept for later connects; the hooks look up FOwner's handlers when called, so a handler set
// afterwards still counts.
void TFtpClient::TImpl::ConnectSftp() {
    // FSftpBusy is raised while Connect runs below, so a handler called from there that asks for
    // another connect ends here. Testing before CloseAll leaves the running session untouched by
    // the refusal.
    if (FSftpBusy > 0 || (FSftpBackend && FSftpBackend->TransferInProgress()))
        throw EFtpError(
            QStringLiteral("Cannot connect: the client is waiting for the server's answer to another "
                           "request"));
    CloseAll();
    ResetSession();
    FAsciiNoticeGiven = false;
    // FTP's default port stands for "the default": SFTP's is 22.
    const quint16 defaultPort = FPort == FtpDefaultPort ? SftpDefaultPort : FPort;
    // With FPort 21 the default handed to the parser is 22; with FPort 2121 it stays 2121.
    QString host;
    quint16 port = 0;
    if (!ParseFtpHost(FHost, defaultPort, host, port))
        throw EFtpInvalidArgument(QStringLiteral("Cannot connect: \"%1\" is not a valid host").arg(FHost));
    if (!FSftpBackend) {
        FSftpBackend = TFtpSftpModule::NewBackend();
        // With no handler to judge the host key, the answer is refusal.
        FSftpBackend->OnHostKeyCheck = [this](const TSshHostKeyCheck& check) {
            return FOwner.OnHostKeyCheck ? FOwner.OnHostKeyCheck(check) : hdRefuse;
        };
        FSftpBackend->OnPassphrase = [this](const QString& keyFile, QString& passphrase) {
            // A kept passphrase is offered once per connect. When the backend asks again for the
            // same key file, FPassphrasesTried already holds it, so the owner is asked and the new
            // answer replaces the kept one.
            const auto kept = FKeyPassphrases.constFind(keyFile);
            if (kept != FKeyPassphrases.constEnd() && !FPassphrasesTried.contains(keyFile)) {
                FPassphrasesTried.append(keyFile);
                passphrase = *kept;
                return true;
            }
            if (!FOwner.OnPassphrase || !FOwner.OnPassphrase(keyFile, passphrase))
                return false;
            FKeyPassphrases.insert(keyFile, passphrase);
            return true;
        };
        FSftpBackend->OnLoginPrompt = [this](const TSshLoginPrompt& prompt, QString& answer) {
            return FOwner.OnLoginPrompt && FOwner.OnLoginPrompt(prompt, answer);
        };
        FSftpBackend->OnWorkBegin = [this](TWorkMode mode, qint64 max) { WorkBegin(mode, max); };
        FSftpBackend->OnWork = [this](TWorkMode mode, qint64 count) { Work(mode, count); };
        FSftpBackend->OnWorkEnd = [this](TWorkMode mode) { WorkEnd(mode); };
        FSftpBackend->OnWait = [this] {
            if (FOwner.OnWait)
                FOwner.OnWait();
        };
    }
    FSftpBackend->Disconnect();
    // Cleared for each connect, or passphrases offered in an earlier one would be passed over in
    // this one.
    FPassphrasesTried.clear();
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
    // A Disconnect() meanwhile (from another thread) closes the session at its first wait.
    ++FSftpBusy;
    // Lowers the count when Connect throws too; otherwise every later request would be refused as
    // busy.
    const auto idle = qScopeGuard([this] { --FSftpBusy; });
    try {
        FSftpBackend->Connect(login);
    } catch (const EFtpReplyError& error) {
        // Keeps the server's reply at hand after the throw.
        FLast = error.Reply();
        throw;
    }
}

// Gives access to the backend only when a session is up and idle. The connection test comes first
// because the busy test dereferences FSftpBackend without a null check.
IFtpSftpBackend& TFtpClient::TImpl::Sftp(const QString& what) {
    if (!SftpConnected())
        throw EFtpConnectionClosed(QStringLiteral("Not connected: %1 did not start").arg(what));
    if (FSftpBusy > 0 || FSftpBackend->TransferInProgress())
        throw EFtpError(
            QStringLiteral("%1 did not start: the client is waiting for the server's answer to another "
                           "request")
                .arg(what));
    return *FSftpBackend;
}

void TFtpClient::TImpl::NoteSftpTransferType() {
    if (FTransferType != ftASCII || FAsciiNoticeGiven)
        return;
    // Holds until ConnectSftp resets it, so several transfers in one session add a single notice.
    FAsciiNoticeGiven = true;
    FNotices.append(
        QStringLiteral("SFTP moves files unchanged: the ASCII transfer type converts no line ends "
                       "over SFTP"));
}

void TFtpClient::ForgetHostKeysTrustedOnce() {
    if (FImpl->FSftpBackend)
        FImpl->FSftpBackend->ForgetKeysTrustedOnce();
}

QStringList TFtpClient::TrustedHostKeys() const {
    return FImpl->FTrustedHostKeys;
}

// ConnectSftp copies the list into the login, so a change counts from the next connect.
void TFtpClient::SetTrustedHostKeys(const QStringList& fingerprints) {
    FImpl->FTrustedHostKeys = fingerprints;
}

// Includes the answers the owner gave through OnPassphrase, not just what SetKeyPassphrases
// stored.
QHash<QString, QString> TFtpClient::KeyPassphrases() const {
    return FImpl->FKeyPassphrases;
}

void TFtpClient::SetKeyPassphrases(const QHash<QString, QString>& passphrases) {
    FImpl->FKeyPassphrases = passphrases;
}

// Empty unless an SFTP session is up.
QString TFtpClient::AcceptedHostKeyFingerprint() const {
    return FImpl->FUseSftp && FImpl->SftpConnected() ? FImpl->FSftpBackend->HostKeyFingerprint() : QString();
}

bool TFtpClient::TakesFtpCommands() const {
    return !FImpl->FUseSftp;
}

std::optional<TSshSessionFacts> TFtpClient::SshSessionFacts() const {
    if (!FImpl->FUseSftp || !FImpl->SftpConnected())
        return std::nullopt;
    return FImpl->FSftpBackend->SessionFacts();
}

void TFtpClient::KeepAlive() {
    if (FImpl->FUseSftp)
        return FImpl->RunSftp(QStringLiteral("a keep-alive request"),
                              [](IFtpSftpBackend& sftp) { sftp.KeepAlive(); });
    SendCmd(QStringLiteral("NOOP"));
}
