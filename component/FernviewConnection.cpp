// TMwFernview: the connection sequence (FtpConnect, FtpDisconnect, FtpConnected).
#include "component/Fernview.h"

#include <utility>

#include "component/FernviewError.h"
#include "component/FernviewSessionThread.h"
#include "ftp/FtpText.h"
#include "platform/TextFormat.h"
#include "platform/TextLookup.h"
#include "platform/gui/PromptService.h"
#include "view/FtpGuiParts.h"
#include "view/FtpListView.h"

TFtpClient* TMwFernview::RequireFtp() const {
    TFtpClient* ftp = Ftp();
    if (!ftp)
        throw EFernviewError(FernviewText(TFernviewText::Id("No FTP client is attached to the component")));
    return ftp;
}

bool TMwFernview::FtpConnect() {
    const auto connected = std::make_shared<bool>(false);
    if (!RunCommand(ckConnect, [this, connected](TCommandRun& run) { *connected = ConnectWork(run); }))
        return false;
    return *connected;
}

// The login's steps run with the list as it is; the first listing follows through the runner.
bool TMwFernview::ConnectWork(TCommandRun& run) {
    if (FtpConnected())
        DisconnectWork();
    TFtpClient& ftp = *RequireFtp();
    if (ftp.Host().isEmpty())
        throw EFernviewError(FernviewText(TFernviewText::Id("IdFTP.Host must be specified")));
    if (ftp.Username().isEmpty())
        throw EFernviewError(FernviewText(TFernviewText::Id("IdFTP.Username must be specified")));
    // An SFTP login may need no password (the agent, a key); the server's questions come then.
    if (ftp.Password().isEmpty() && FProtocol != fpSftp) {
        if (!FtpOptionsBehaviour()->ShowPasswordDialog)
            throw EFernviewError(FernviewText(TFernviewText::Id("IdFTP.Password must be specified")));
        if (!OnGui([&] { return AskPassword(ftp); }))
            return false;
    }
    SetDefaultClientInfo(ftp);
    // A host key trusted once counts for the session with its server: another server (after a
    // connection that was lost) asks about it again.
    const QString server = ftp.Host() + u'\n' + QString::number(ftp.Port());
    if (server != std::exchange(FTrustOnceServer, server))
        ftp.ForgetHostKeysTrustedOnce();

    LogInfo(TFernviewText::Id("Connecting to %0:s as %1:s"), {ftp.Host(), ftp.Username()});
    if (!ConnectStoppable(ftp)) {
        if (Stopping()) {
            LogInfo(TFernviewText::Id("Connecting to %0:s was stopped"), {ftp.Host()});
            return false;
        }
        if (!FHostKeyReported)
            ReportError(FormatText(Text(TFernviewText::Id("Could not connect to %0:s")), {ftp.Host()}));
        return false;
    }
    LogInfo(TFernviewText::Id("User %0:s connected to %1:s"), {ftp.Username(), ftp.Host()});
    LogTlsSession(ftp);
    LogTransferType();
    // The session has logged the login reply already, made printable: it is not repeated.
    LogUtf8Agreement();
    ReportVerificationSupport();
    OnGui([this] { StartQueueRunner(); });
    run.ListFolder = true;
    run.Finally.push_back([this] {
        if (OnConnect)
            OnConnect(this);
    });
    return true;
}

// The greeting, the login, TLS and the initial folder run in the busy state, where Stop ends
// them: the half-made connection is closed (StopOperation), and the connect fails quietly.
bool TMwFernview::ConnectStoppable(TFtpClient& ftp) {
    const TBusyScope busy(*this);
    FConnecting = true;
    struct TConnectingEnd {
        std::atomic<bool>& Connecting;
        ~TConnectingEnd() { Connecting = false; }
    } end{FConnecting};
    const bool connected = ConnectSession(ftp);
    if (connected && (Stopping())) {
        FConnection->Disconnect(); // the stop came as the last reply arrived
        return false;
    }
    return connected;
}

// A masked one-line entry; the typed text, empty or not, becomes the client's password.
bool TMwFernview::AskPassword(TFtpClient& ftp) {
    QString password;
    const QString caption = FormatText(Text(TFernviewText::Id("Login to %s")), {ftp.Host()});
    const QString prompt = FormatText(Text(TFernviewText::Id("Password for %s")), {ftp.Username()});
    if (!Prompts()->InputPassword(this, caption, prompt, password))
        return false;
    ftp.SetPassword(password);
    return true;
}

// A name the host set stays, with its version and platform.
void TMwFernview::SetDefaultClientInfo(TFtpClient& ftp) {
    TFtpClientInfo& info = ftp.ClientInfo();
    if (!info.ClientName.isEmpty())
        return;
    info.ClientName = QString::fromLatin1(metaObject()->className());
    info.ClientVersion = FtpVersion();
    info.PlatformDescription = QStringLiteral("Win32");
}

// The session opener agreed on UTF-8 names during the connect (TFtpSessionOpener).
void TMwFernview::LogUtf8Agreement() {
    if (FProtocol == fpSftp)
        return; // SFTP names are UTF-8 bytes; there is nothing to agree on
    if (FConnection->GetUseUTF8())
        LogInfo(TFernviewText::Id("UTF-8 is supported by server and client"));
    else
        LogInfo(TFernviewText::Id("UTF-8 is not supported by server and client"));
}

void TMwFernview::ReportVerificationSupport() {
    if (!FtpOptionsBehaviour()->AutoVerifyFile)
        return;
    if (FConnection->SupportsVerification())
        LogInfo(TFernviewText::Id("Server supports transfer integrity verification."));
    else
        LogInfo(TFernviewText::Id("Server does not support transfer integrity verification!"));
}

// Server texts may echo what they were sent; the password never reaches the log.
QString TMwFernview::MaskedPassword(const QString& text) const {
    const TFtpClient* ftp = Ftp();
    return ftp ? FtpText::MaskPassword(text, ftp->Password()) : text;
}

// The client's sockets belong to the session thread: the question is asked there. While that
// thread works, the GUI thread takes the answer it gave last.
bool TMwFernview::FtpConnected() {
    if (!FConnection)
        return false;
    if (!FSessionThread || FSessionThread->OnSessionThread() || !FSessionThread->Running()) {
        FConnectedSeen = FConnection->IsConnected();
        return FConnectedSeen;
    }
    if (FSessionThread->Busy())
        return FConnectedSeen;
    return FSessionThread->CallOnSession([this] { return FtpConnected(); });
}

bool TMwFernview::FtpDisconnect() {
    return RunCommand(ckDisconnect, [this](TCommandRun&) { DisconnectWork(); });
}

void TMwFernview::DisconnectWork() {
    TFtpClient* ftp = Ftp();
    const QString host = ftp ? ftp->Host() : QString();
    LogInfo(TFernviewText::Id("Disconnecting from %0:s"), {host});
    OnGui([this] { StopQueueRunner(); });
    FConnection->Disconnect();
    FConnectedSeen = false;
    // The session ends: a host key trusted once for it is asked about at the next connect. (The
    // session's transfer connections took the key it accepted with their settings.)
    if (ftp)
        ftp->ForgetHostKeysTrustedOnce();
    FTrustOnceServer.clear();
    OnGui([&] {
        FListedDir.clear();
        if (FDestroying)
            return;
        ResetView();
        ApplyCommandRules();
        LogInfo(TFernviewText::Id("User %0:s disconnected from %1:s"), {ftp ? ftp->Username() : QString(), host});
        if (OnDisconnect)
            OnDisconnect(this);
    });
}

void TMwFernview::ResetView() {
    FListView->ClearItems();
    UpdateColumns();
    FDirectoryPanel->AssignHistory({});
    FNavigation.Clear();
    FFileProgress->Reset();
    FFilesProgress->Reset();
}
