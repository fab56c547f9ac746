#include "ftp/FtpClient.h"

#include "ftp/FtpClientImpl.h"
#include "ftp/FtpHostSpec.h"
#include "ftp/FtpResponseParsers.h"

namespace {

// At most this many "120 ready in n minutes" greetings are waited through (RFC 959 4.2).
constexpr int MaxWaitGreetings = 10;
// More 1yz replies than this before the final one are not taken as a reply sequence.
constexpr int MaxPreliminaryReplies = 16;
// QUIT on Disconnect waits this long at most for its answer.
constexpr int QuitWaitSeconds = 3;

} // namespace

// Session ----------------------------------------------------------------------------------

void TFtpClient::TImpl::ResetSession() {
    FGreeting = TFtpReply();
    FLogin = TFtpReply();
    FLast = TFtpReply();
    FFeatures.clear();
    FEpsvRefused = false;
    FEprtRefused = false;
    FEpsvAnswered = false;
    FAhead = paNone;
    FTypeAhead = -1;
    FSessionType = -1;
    FKnownDir.clear();
    FDirMoved = false;
    FTransferring = false;
    FAbortRequested = false;
    FOwedReplies = 0;
    FOwedAbort = oaNone;
    FOwedTimeout = 0;
    FDataProtected = false;
    FTls.Reset();
}

void TFtpClient::TImpl::CloseAll() {
    FControl.Close();
    FAhead = paNone;
    FTypeAhead = -1;
    FOwedReplies = 0;
    FOwedAbort = oaNone;
    FOwedTimeout = 0;
}

void TFtpClient::TImpl::RequireConnected(const QString& what) {
    if (FControl.IsOpen())
        return;
    try {
        FControl.DiscardUnsolicitedReplies(); // raises with the server's 421 text when there is one
    } catch (const EFtpError&) {
        FControl.Close();
        throw;
    }
    FControl.Close();
    throw EFtpConnectionClosed(QStringLiteral("Not connected: %1 was not sent").arg(FtpText::Shown(what)));
}

void TFtpClient::TImpl::RequireIdle(const QString& what) const {
    if (FWait.Running())
        throw EFtpError(QStringLiteral("%1 was not sent: the client is waiting for the server's answer to "
                                       "another command")
                            .arg(FtpText::Shown(what)));
    if (FTransferring)
        throw EFtpError(
            QStringLiteral("%1 was not sent: a transfer is in progress").arg(FtpText::Shown(what)));
}

TFtpEncoding TFtpClient::TImpl::Resolve(TFtpEncoding encoding) const {
    return encoding == feDefault ? FDefaultEncoding : encoding;
}

void TFtpClient::TImpl::CheckConnectionThread(const QString& what) const {
    const QThread* own = FConnectionThread;
    if (!own || QThread::currentThread() == own)
        return;
    ++FForeignThreadUses;
    qWarning("FTP client used from a thread other than its connection's: %s", qPrintable(FtpText::Shown(what)));
    Q_ASSERT_X(false, "TFtpClient", "the connection is used from a thread other than its own");
}

TFtpReply TFtpClient::TImpl::ReadReply(const QString& what, int timeoutSeconds) {
    CheckConnectionThread(what);
    FLast = FControl.ReadReply(FtpText::Shown(what), timeoutSeconds > 0 ? timeoutSeconds : FReadTimeout);
    return FLast;
}

TFtpReply TFtpClient::TImpl::AwaitReply(const QString& line, int timeoutSeconds) {
    const TInterruptibleScope interruptible(FInterruptible, true);
    try {
        return ReadReply(line, timeoutSeconds);
    } catch (const TFtpWaitInterrupted&) {
        if (!FControl.IsOpen()) // Disconnect() from the wait hook
            throw EFtpConnectionClosed(QStringLiteral("The connection was closed while waiting for the reply to %1")
                                           .arg(FtpText::Shown(line)));
        OweReply(timeoutSeconds > 0 ? timeoutSeconds : FReadTimeout);
        throw EFtpAborted(
            QStringLiteral("%1 was stopped before the server answered").arg(FtpText::Shown(line)));
    }
}

TFtpReply TFtpClient::TImpl::AwaitSentTogether(const QString& line) {
    const TFtpReply reply = AwaitReply(line, 0);
    if (reply.Code == 421) // the reader has closed the session
        throw EFtpConnectionClosed(QStringLiteral("The server closed the connection after %1: %2")
                                       .arg(FtpText::Shown(line), FtpText::ReplyText(reply)));
    return reply;
}

void TFtpClient::TImpl::PrepareToSendTogether(const QString& firstLine) {
    FLast = TFtpReply();
    SettleOwedReplies(FtpText::Shown(firstLine), true);
    FControl.DiscardUnsolicitedReplies();
}

void TFtpClient::TImpl::SendUninterrupted(const QString& line, TFtpEncoding encoding, const QString& shown,
                                          int timeoutSeconds) {
    CheckConnectionThread(shown);
    const TInterruptibleScope uninterrupted(FInterruptible, false);
    FControl.SendLine(line, encoding, shown, timeoutSeconds);
}

void TFtpClient::TImpl::OweReply(int timeoutSeconds) {
    ++FOwedReplies;
    FOwedTimeout = qMax(FOwedTimeout, timeoutSeconds);
}

void TFtpClient::TImpl::SettleOwedReplies(const QString& next, bool interruptible) {
    if (FOwedReplies == 0 && FOwedAbort == oaNone && FAhead != paSent && FTypeAhead < 0)
        return;
    const TInterruptibleScope scope(FInterruptible, interruptible);
    try {
        const QString what = QStringLiteral("an earlier command that was stopped");
        while (FOwedReplies > 0) {
            const TFtpReply reply = FControl.ReadReply(what, FOwedTimeout);
            // RFC 959 4.2: a 1yz reply is preliminary, the command's answer still follows.
            if (reply.Code < 100 || reply.Code >= 200)
                --FOwedReplies;
        }
        // TYPE and EPSV sent ahead went out after the owed commands and before any ABOR.
        if (FTypeAhead >= 0) {
            const TFtpReply typeReply =
                FControl.ReadReply(QStringLiteral("TYPE"), qMax(FOwedTimeout, FReadTimeout));
            // Refused: the type is not known, and the transfer sends TYPE again and says why.
            FSessionType = typeReply.Code == 200 ? FTypeAhead : -1;
            FTypeAhead = -1;
        }
        if (FAhead == paSent)
            TakeAheadReply(FControl.ReadReply(QStringLiteral("EPSV"), qMax(FOwedTimeout, FReadTimeout)));
        while (FOwedAbort != oaNone)
            AdvanceOwedAbort(FControl.ReadReply(QStringLiteral("ABOR"), FOwedTimeout));
        FOwedTimeout = 0;
    } catch (const TFtpWaitInterrupted&) {
        throw EFtpAborted(QStringLiteral("%1 was not sent: stopped while the answers to an earlier command were "
                                         "awaited")
                              .arg(next));
    } catch (const EFtpError&) {
        CloseAll();
        throw;
    }
}

TFtpReply TFtpClient::TImpl::Exchange(const QString& line, TFtpEncoding encoding, const QList<int>& expected,
                                      int timeoutSeconds) {
    const QString shown = FtpText::Shown(line);
    // The last reply is always one to the latest command: a command whose answer never comes
    // (a lost connection, a timeout) leaves none rather than an older command's.
    FLast = TFtpReply();
    RequireConnected(line);
    const TAbortableScope abortable(FAbortableDepth, FAbortRequested);
    if (FAbortRequested) // the operation around this command was stopped already
        throw EFtpAborted(QStringLiteral("%1 was not sent: the operation was stopped").arg(shown));
    SettleOwedReplies(shown, true);
    FControl.DiscardUnsolicitedReplies();
    SendUninterrupted(line, Resolve(encoding), shown, FReadTimeout);
    TFtpReply reply = AwaitReply(line, timeoutSeconds);
    // RFC 959 4.2: 1yz replies are preliminary; the command's answer follows.
    for (int i = 0; reply.Code >= 100 && reply.Code < 200 && !expected.contains(reply.Code); ++i) {
        if (i == MaxPreliminaryReplies) {
            CloseAll();
            throw EFtpProtocolError(QStringLiteral("%1 got more than %2 preliminary replies")
                                        .arg(shown)
                                        .arg(MaxPreliminaryReplies));
        }
        reply = AwaitReply(line, timeoutSeconds);
    }
    // RFC 959 4.2: 421 closes the session whatever the command was; the reader has closed it.
    if (reply.Code == 421)
        throw EFtpConnectionClosed(QStringLiteral("The server closed the connection after %1: %2")
                                       .arg(shown, FtpText::ReplyText(reply)));
    return reply;
}

TFtpReply TFtpClient::TImpl::Command(const QString& line, const QList<int>& expected, TFtpEncoding encoding) {
    const TFtpReply reply = Exchange(line, encoding, expected);
    if (!expected.isEmpty() && !expected.contains(reply.Code))
        throw EFtpReplyError(
            QStringLiteral("%1 failed: %2").arg(FtpText::Shown(line), FtpText::ReplyText(reply)), reply);
    return reply;
}

void TFtpClient::TImpl::ReadGreeting() {
    for (int i = 0; i < MaxWaitGreetings; ++i) {
        FGreeting = ReadReply(QStringLiteral("the greeting"));
        if (FGreeting.Code == 220)
            return;
        if (FGreeting.Code != 120)
            break;
    }
    throw EFtpReplyError(QStringLiteral("The server %1 refused the connection: %2")
                             .arg(FControl.PeerName(), FtpText::ReplyText(FGreeting)),
                         FGreeting);
}

void TFtpClient::TImpl::SecureControl(const QString& host) {
    // RFC 4217 4: 234 is the only answer that lets the session go on; it never goes on in clear.
    const TFtpReply reply = Exchange(QStringLiteral("AUTH TLS"));
    if (reply.Code != 234)
        throw EFtpReplyError(QStringLiteral("The server refused AUTH TLS, so the connection cannot be "
                                            "protected with TLS and was closed: %1")
                                 .arg(FtpText::ReplyText(reply)),
                             reply);
    FControl.StartTls(FTls, host, FConnectTimeout);
}

void TFtpClient::TImpl::ProtectData() {
    // RFC 4217 8 and 9: PBSZ 0 must come before PROT; PROT P protects every data connection.
    Command(QStringLiteral("PBSZ 0"), {200});
    Command(QStringLiteral("PROT P"), {200});
    FDataProtected = true;
}

void TFtpClient::TImpl::Login() {
    if (FUseTls && !FControl.IsEncrypted())
        throw EFtpTlsError(QStringLiteral("USER was not sent: the connection is not protected with TLS"));
    const auto accountRequired = [this](const TFtpReply& reply) {
        return EFtpReplyError(QStringLiteral("Login as %1 failed: the server asks for an account, which this "
                                             "client does not support: %2")
                                  .arg(FUsername, FtpText::ReplyText(reply)),
                              reply);
    };
    const auto refused = [this](const TFtpReply& reply) {
        return EFtpReplyError(
            QStringLiteral("Login as %1 failed: %2").arg(FUsername, FtpText::ReplyText(reply)), reply);
    };
    // RFC 959 5.4: USER answers 230 (no password needed), 331 (send PASS) or 332 (account).
    FtpText::CheckArgument(FUsername, QStringLiteral("USER"));
    if (FtpText::HasLineBreakOrNul(FPassword))
        throw EFtpInvalidArgument(
            QStringLiteral("PASS was not sent: the password contains a CR, LF or NUL character"));
    TFtpReply reply = Exchange(QStringLiteral("USER ") + FUsername);
    if (reply.Code == 331) {
        reply = Exchange(QStringLiteral("PASS ") + FPassword);
        if (reply.Code == 332)
            throw accountRequired(reply);
        if (reply.Code != 230 && reply.Code != 202)
            throw refused(reply);
    } else if (reply.Code == 332) {
        throw accountRequired(reply);
    } else if (reply.Code != 230) {
        throw refused(reply);
    }
    FLogin = reply;
}

void TFtpClient::TImpl::ReadFeatures() {
    // RFC 2389 3: "211-Features:", one feature per line (with a leading space), "211 End".
    const TFtpReply reply = Exchange(QStringLiteral("FEAT"));
    FFeatures.clear();
    if (reply.Code != 211 || reply.RawLines.size() < 3)
        return;
    for (qsizetype i = 1; i + 1 < reply.RawLines.size(); ++i) {
        const QString feature = reply.RawLines.at(i).trimmed();
        if (!feature.isEmpty())
            FFeatures.append(feature);
    }
}

void TFtpClient::TImpl::SendClientInfo() {
    if (FClientInfo.ClientName.isEmpty() || !FOwner.SupportsFeature(QStringLiteral("CLNT")))
        return;
    QStringList parts;
    for (const QString& part :
         {FClientInfo.ClientName, FClientInfo.ClientVersion, FClientInfo.PlatformDescription})
        if (!part.isEmpty())
            parts.append(part);
    // The answer does not matter; only a broken connection ends the login.
    Exchange(QStringLiteral("CLNT ") + parts.join(QLatin1Char(' ')));
}

// TFtpClient -------------------------------------------------------------------------------

TFtpClient::TFtpClient(QObject* parent) : QObject(parent), FImpl(std::make_unique<TImpl>(*this)) {}

TFtpClient::~TFtpClient() {
    FImpl->CloseAll();
}

QString TFtpClient::Host() const {
    return FImpl->FHost;
}
void TFtpClient::SetHost(const QString& host) {
    FImpl->FHost = host;
}
quint16 TFtpClient::Port() const {
    return FImpl->FPort;
}
void TFtpClient::SetPort(quint16 port) {
    FImpl->FPort = port;
}
QString TFtpClient::Username() const {
    return FImpl->FUsername;
}
void TFtpClient::SetUsername(const QString& username) {
    FImpl->FUsername = username;
}
QString TFtpClient::Password() const {
    return FImpl->FPassword;
}
void TFtpClient::SetPassword(const QString& password) {
    FImpl->FPassword = password;
}
bool TFtpClient::Passive() const {
    return FImpl->FPassive;
}
void TFtpClient::SetPassive(bool passive) {
    FImpl->FPassive = passive;
}
bool TFtpClient::PassiveAhead() const {
    return FImpl->FPassiveAhead;
}
void TFtpClient::SetPassiveAhead(bool ahead) {
    FImpl->FPassiveAhead = ahead;
}
void TFtpClient::PrepareDataConnection() {
    if (FImpl->FUseSftp)
        return; // nothing to prepare: SFTP moves data over the session itself
    FImpl->RequireIdle(QStringLiteral("EPSV"));
    if (FImpl->FSessionType != int(FImpl->FTransferType))
        FImpl->SendTypeAhead();
    if (FImpl->FEpsvAnswered || SupportsFeature(QStringLiteral("EPSV")))
        FImpl->SendEpsvAhead();
}
TFtpTransferType TFtpClient::TransferType() const {
    return FImpl->FTransferType;
}
void TFtpClient::SetTransferType(TFtpTransferType type) {
    FImpl->FTransferType = type;
}
void TFtpClient::SettleTransferType() {
    FImpl->RequireIdle(QStringLiteral("TYPE"));
    FImpl->SetType(FImpl->FTransferType);
}
TFtpClientInfo& TFtpClient::ClientInfo() {
    return FImpl->FClientInfo;
}
const TFtpClientInfo& TFtpClient::ClientInfo() const {
    return FImpl->FClientInfo;
}
int TFtpClient::ConnectTimeout() const {
    return FImpl->FConnectTimeout;
}
void TFtpClient::SetConnectTimeout(int seconds) {
    FImpl->FConnectTimeout = qMax(1, seconds);
}
int TFtpClient::ReadTimeout() const {
    return FImpl->FReadTimeout;
}
void TFtpClient::SetReadTimeout(int seconds) {
    FImpl->FReadTimeout = qMax(1, seconds);
}
qint64 TFtpClient::VerifyRate() const {
    return FImpl->FVerifyRate;
}
void TFtpClient::SetVerifyRate(qint64 bytesPerSecond) {
    FImpl->FVerifyRate = qMax<qint64>(1, bytesPerSecond);
}
TFtpEncoding TFtpClient::DefaultEncoding() const {
    return FImpl->FDefaultEncoding;
}
void TFtpClient::SetDefaultEncoding(TFtpEncoding encoding) {
    FImpl->FDefaultEncoding = encoding;
}

bool TFtpClient::UseTLS() const {
    return FImpl->FUseTls;
}
void TFtpClient::SetUseTLS(bool useTls) {
    FImpl->FUseTls = useTls;
    if (useTls)
        FImpl->FUseSftp = false;
}
TFtpProtocol TFtpClient::Protocol() const {
    return FImpl->FUseSftp ? fpSftp : FImpl->FUseTls ? fpFtpTls : fpFtp;
}
void TFtpClient::SetProtocol(TFtpProtocol protocol) {
    FImpl->FUseTls = protocol == fpFtpTls;
    FImpl->FUseSftp = protocol == fpSftp;
}
QString TFtpClient::IdentityFile() const {
    return FImpl->FIdentityFile;
}
void TFtpClient::SetIdentityFile(const QString& path) {
    FImpl->FIdentityFile = path;
}
QString TFtpClient::SshDir() const {
    return FImpl->FSshDir;
}
void TFtpClient::SetSshDir(const QString& path) {
    FImpl->FSshDir = path;
}
QStringList TFtpClient::TrustedFingerprints() const {
    return FImpl->FTls.TrustedFingerprints;
}
void TFtpClient::SetTrustedFingerprints(const QStringList& fingerprints) {
    FImpl->FTls.TrustedFingerprints = fingerprints;
}
QString TFtpClient::CaCertificatesFile() const {
    return FImpl->FTls.CaCertificatesFile;
}
void TFtpClient::SetCaCertificatesFile(const QString& path) {
    FImpl->FTls.CaCertificatesFile = path;
}

void TFtpClient::SetConnectionThread(QThread* thread) {
    FImpl->FConnectionThread = thread;
}

int TFtpClient::ForeignThreadUses() const {
    return FImpl->FForeignThreadUses;
}

void TFtpClient::Connect() {
    FImpl->CheckConnectionThread(QStringLiteral("Connect"));
    if (FImpl->FUseSftp)
        return FImpl->ConnectSftp();
    FImpl->RequireIdle(QStringLiteral("USER"));
    if (FImpl->FControl.IsOpen() || FImpl->SftpConnected())
        Disconnect(); // also an SFTP session of this client from before the protocol changed
    FImpl->ResetSession();
    QString host;
    quint16 port = 0;
    if (!ParseFtpHost(FImpl->FHost, FImpl->FPort, host, port))
        throw EFtpInvalidArgument(
            QStringLiteral("Cannot connect: \"%1\" is not a valid host").arg(FImpl->FHost));
    try {
        FImpl->FControl.Open(host, port, FImpl->FConnectTimeout,
                             FImpl->FUseTls ? TFtpControlConnection::TSecurity::TlsLater
                                            : TFtpControlConnection::TSecurity::Plain);
        FImpl->ReadGreeting();
        if (FImpl->FUseTls)
            FImpl->SecureControl(host);
        FImpl->Login();
        if (FImpl->FUseTls)
            FImpl->ProtectData();
        FImpl->ReadFeatures();
        FImpl->SendClientInfo();
    } catch (...) {
        FImpl->CloseAll();
        throw;
    }
}

bool TFtpClient::Connected() const {
    if (FImpl->FUseSftp)
        return FImpl->SftpConnected();
    return FImpl->FControl.IsOpen();
}

void TFtpClient::Disconnect() {
    if (FImpl->FSftpBackend) {
        // From the wait hook, a work notification or another thread: the session closes at
        // the request's next wait, and the request ends in an error.
        if (FImpl->FSftpBusy > 0 || FImpl->FSftpBackend->TransferInProgress())
            FImpl->FSftpBackend->RequestClose();
        else
            FImpl->FSftpBackend->Disconnect();
    }
    if (FImpl->FTransferring || FImpl->FWait.Running()) {
        // Called from a work notification or the wait hook: the running operation stops at
        // its next step and finds the connection closed. QUIT now would mix its reply with
        // the operation's.
        FImpl->FAbortRequested = true;
        FImpl->CloseAll();
        return;
    }
    if (FImpl->FControl.IsOpen()) {
        const int wait = qMin(FImpl->FReadTimeout, QuitWaitSeconds);
        try {
            FImpl->FControl.DiscardUnsolicitedReplies();
            FImpl->FControl.SendLine(QStringLiteral("QUIT"), feUtf8, QStringLiteral("QUIT"), wait);
            FImpl->FLast = FImpl->FControl.ReadReply(QStringLiteral("QUIT"), wait);
            // TYPE and EPSV sent ahead are answered before QUIT.
            for (int ahead = (FImpl->FAhead == TImpl::paSent ? 1 : 0) + (FImpl->FTypeAhead >= 0 ? 1 : 0);
                 ahead > 0; --ahead)
                FImpl->FLast = FImpl->FControl.ReadReply(QStringLiteral("QUIT"), wait);
            FImpl->FAhead = TImpl::paNone;
            FImpl->FTypeAhead = -1;
        } catch (const EFtpError&) {
            // The connection is closed below in any case.
        }
    }
    FImpl->CloseAll();
}

void TFtpClient::CloseAtOnce() {
    if (FImpl->FSftpBackend) {
        // Nothing is awaited over SSH either: a running request ends at its next wait.
        if (FImpl->FSftpBusy > 0 || FImpl->FSftpBackend->TransferInProgress())
            FImpl->FSftpBackend->RequestClose();
        else
            FImpl->FSftpBackend->Disconnect();
    }
    if (FImpl->FTransferring || FImpl->FWait.Running())
        FImpl->FAbortRequested = true;
    FImpl->CloseAll();
}

QString TFtpClient::TlsDescription() const {
    return FImpl->FControl.IsEncrypted() ? FImpl->FTls.Description() : QString();
}

QString TFtpClient::AcceptedCertificateFingerprint() const {
    return FImpl->FControl.IsEncrypted() ? FImpl->FTls.AcceptedFingerprint() : QString();
}

const TFtpReply& TFtpClient::GreetingReply() const {
    return FImpl->FGreeting;
}
const TFtpReply& TFtpClient::LoginReply() const {
    return FImpl->FLogin;
}
const TFtpReply& TFtpClient::LastReply() const {
    return FImpl->FLast;
}
const QStringList& TFtpClient::Features() const {
    return FImpl->FFeatures;
}

bool TFtpClient::SupportsFeature(const QString& name) const {
    for (const QString& feature : FImpl->FFeatures) {
        const QString word = feature.section(QLatin1Char(' '), 0, 0);
        if (word.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int TFtpClient::SendCmd(const QString& command, const QList<int>& expectedCodes, TFtpEncoding encoding) {
    if (FImpl->FUseSftp)
        throw EFtpInvalidArgument(QStringLiteral("%1 was not sent: an SFTP session takes no FTP commands")
                                      .arg(FtpText::Shown(command)));
    FImpl->RequireIdle(command);
    return FImpl->Command(command, expectedCodes, encoding).Code;
}

void TFtpClient::ChangeDir(const QString& path) {
    if (FImpl->FUseSftp)
        return FImpl->RunSftp(QStringLiteral("changing the folder"),
                              [&](IFtpSftpBackend& sftp) { sftp.ChangeDir(path); });
    FImpl->RequireIdle(QStringLiteral("CWD"));
    FtpText::CheckArgument(path, QStringLiteral("CWD"));
    // Until the answer is in, the session may or may not have moved.
    FImpl->FKnownDir.clear();
    FImpl->FDirMoved = true;
    FImpl->Command(QStringLiteral("CWD ") + path, {200, 250});
    if (path.startsWith(u'/'))
        FImpl->FKnownDir = path;
}

bool TFtpClient::ProbeDir(const QString& probe, const QString& then) {
    if (FImpl->FUseSftp) {
        bool entered = true;
        try {
            FImpl->RunSftp(QStringLiteral("changing the folder"),
                           [&](IFtpSftpBackend& sftp) { sftp.ChangeDir(probe); });
        } catch (const EFtpReplyError&) {
            entered = false;
        }
        ChangeDir(then);
        return entered;
    }
    FImpl->RequireIdle(QStringLiteral("CWD"));
    FtpText::CheckArgument(probe, QStringLiteral("CWD"));
    FtpText::CheckArgument(then, QStringLiteral("CWD"));
    FImpl->FKnownDir.clear();
    FImpl->FDirMoved = true;
    const QString probeLine = QStringLiteral("CWD ") + probe;
    const QString thenLine = QStringLiteral("CWD ") + then;
    FImpl->PrepareToSendTogether(probeLine);
    FImpl->SendUninterrupted(probeLine, FImpl->Resolve(feDefault), FtpText::Shown(probeLine), FImpl->FReadTimeout);
    FImpl->SendUninterrupted(thenLine, FImpl->Resolve(feDefault), FtpText::Shown(thenLine), FImpl->FReadTimeout);
    const auto answer = [this](const QString& line) { return FImpl->AwaitSentTogether(line); };
    TFtpReply probed;
    try {
        probed = answer(probeLine);
    } catch (const EFtpAborted&) {
        FImpl->OweReply(FImpl->FReadTimeout); // the answer to the second CWD is owed as well
        throw;
    }
    const TFtpReply reached = answer(thenLine);
    FImpl->FLast = reached;
    if (reached.Code != 200 && reached.Code != 250)
        throw EFtpReplyError(
            QStringLiteral("%1 failed: %2").arg(FtpText::Shown(thenLine), FtpText::ReplyText(reached)), reached);
    if (then.startsWith(u'/'))
        FImpl->FKnownDir = then;
    return probed.Code == 200 || probed.Code == 250;
}

void TFtpClient::ChangeDirUp() {
    if (FImpl->FUseSftp)
        return FImpl->RunSftp(QStringLiteral("changing to the parent folder"),
                              [&](IFtpSftpBackend& sftp) { sftp.ChangeDirUp(); });
    FImpl->RequireIdle(QStringLiteral("CDUP"));
    FImpl->FKnownDir.clear();
    FImpl->FDirMoved = true;
    FImpl->Command(QStringLiteral("CDUP"), {200, 250});
}

QString TFtpClient::ChangeDirForListing(const QString& path, bool askDir) {
    if (FImpl->FUseSftp) {
        ChangeDir(path); // SFTP keeps the folder itself: nothing to send ahead
        return askDir ? RetrieveCurrentDir() : QString();
    }
    FImpl->RequireIdle(QStringLiteral("CWD"));
    FtpText::CheckArgument(path, QStringLiteral("CWD"));
    FImpl->FKnownDir.clear();
    FImpl->FDirMoved = true;
    const QString cwdLine = QStringLiteral("CWD ") + path;
    const QString pwdLine = QStringLiteral("PWD");
    FImpl->PrepareToSendTogether(cwdLine);
    FImpl->SendUninterrupted(cwdLine, FImpl->Resolve(feDefault), FtpText::Shown(cwdLine), FImpl->FReadTimeout);
    if (askDir)
        FImpl->SendUninterrupted(pwdLine, feUtf8, pwdLine, FImpl->FReadTimeout);
    // Neither depends on the CWD: a refused one leaves the PWD answer unused and the port for
    // the next transfer of the session.
    if (FImpl->FPassiveAhead && (FImpl->FEpsvAnswered || SupportsFeature(QStringLiteral("EPSV"))))
        FImpl->SendEpsvAhead();
    const auto answer = [this](const QString& line) { return FImpl->AwaitSentTogether(line); };
    TFtpReply changed;
    try {
        changed = answer(cwdLine);
    } catch (const EFtpAborted&) {
        if (askDir)
            FImpl->OweReply(FImpl->FReadTimeout); // the answer to PWD is owed as well
        throw;
    }
    const TFtpReply printed = askDir ? answer(pwdLine) : TFtpReply();
    FImpl->FLast = changed;
    if (changed.Code != 200 && changed.Code != 250)
        throw EFtpReplyError(
            QStringLiteral("%1 failed: %2").arg(FtpText::Shown(cwdLine), FtpText::ReplyText(changed)), changed);
    if (path.startsWith(u'/'))
        FImpl->FKnownDir = path;
    if (!askDir)
        return QString();
    if (printed.Code != 257)
        throw EFtpReplyError(QStringLiteral("PWD failed: %1").arg(FtpText::ReplyText(printed)), printed);
    const QString directory = TakeCurrentDir(printed);
    // Where the session stands is what an absolute CWD named, as after ChangeDir; the answer
    // is the folder's own name for the caller.
    if (path.startsWith(u'/'))
        FImpl->FKnownDir = path;
    return directory;
}

QString TFtpClient::RetrieveCurrentDir() {
    if (FImpl->FUseSftp)
        return FImpl->Sftp(QStringLiteral("the current folder")).CurrentDir();
    FImpl->RequireIdle(QStringLiteral("PWD"));
    return TakeCurrentDir(FImpl->Command(QStringLiteral("PWD"), {257}));
}

QString TFtpClient::TakeCurrentDir(const TFtpReply& reply) {
    QString directory;
    if (reply.Text.isEmpty() || !ParsePwdReply(reply.Text.first(), directory))
        throw EFtpProtocolError(QStringLiteral("The answer to PWD names no directory in quotes: %1")
                                    .arg(FtpText::ReplyText(reply)));
    // Such a path could not be sent back and would show other than it is.
    if (FtpText::Printable(directory) != directory)
        throw EFtpProtocolError(
            QStringLiteral("The answer to PWD names a directory with control characters: %1")
                .arg(FtpText::ReplyText(reply)));
    FImpl->FKnownDir = directory;
    return directory;
}

bool TFtpClient::CurrentDirKnown(QString& dir) const {
    if (FImpl->FUseSftp) {
        // The session keeps its folder itself: always known while connected.
        if (!FImpl->SftpConnected())
            return false;
        dir = FImpl->FSftpBackend->CurrentDir();
        return true;
    }
    if (!FImpl->FKnownDir.isEmpty()) {
        dir = FImpl->FKnownDir;
        return true;
    }
    if (FImpl->FDirMoved)
        return false;
    dir.clear(); // still the login folder
    return true;
}

void TFtpClient::MakeDir(const QString& path, TFtpEncoding encoding) {
    if (FImpl->FUseSftp)
        return FImpl->RunSftp(QStringLiteral("creating a folder"),
                              [&](IFtpSftpBackend& sftp) { sftp.MakeDir(path); });
    FImpl->RequireIdle(QStringLiteral("MKD"));
    FtpText::CheckArgument(path, QStringLiteral("MKD"));
    FImpl->Command(QStringLiteral("MKD ") + path, {257}, encoding);
}

void TFtpClient::RemoveDir(const QString& path) {
    if (FImpl->FUseSftp)
        return FImpl->RunSftp(QStringLiteral("removing a folder"),
                              [&](IFtpSftpBackend& sftp) { sftp.RemoveDir(path); });
    FImpl->RequireIdle(QStringLiteral("RMD"));
    FtpText::CheckArgument(path, QStringLiteral("RMD"));
    FImpl->Command(QStringLiteral("RMD ") + path, {250});
}

void TFtpClient::Delete(const QString& path) {
    if (FImpl->FUseSftp)
        return FImpl->RunSftp(QStringLiteral("deleting a file"),
                              [&](IFtpSftpBackend& sftp) { sftp.Delete(path); });
    FImpl->RequireIdle(QStringLiteral("DELE"));
    FtpText::CheckArgument(path, QStringLiteral("DELE"));
    FImpl->Command(QStringLiteral("DELE ") + path, {250});
}

void TFtpClient::Rename(const QString& from, const QString& to, TFtpEncoding encoding) {
    if (FImpl->FUseSftp)
        return FImpl->RunSftp(QStringLiteral("renaming"),
                              [&](IFtpSftpBackend& sftp) { sftp.Rename(from, to); });
    FImpl->RequireIdle(QStringLiteral("RNFR"));
    // Both names are checked first, so a bad new name sends no RNFR either.
    FtpText::CheckArgument(from, QStringLiteral("RNFR"));
    FtpText::CheckArgument(to, QStringLiteral("RNTO"));
    FImpl->Command(QStringLiteral("RNFR ") + from, {350}, encoding);
    FImpl->Command(QStringLiteral("RNTO ") + to, {250}, encoding);
}

void TFtpClient::SendOption(const QString& option, const QString& value) {
    if (FImpl->FUseSftp)
        throw EFtpInvalidArgument(QStringLiteral("%1 was not sent: an SFTP session takes no FTP commands")
                                      .arg(FtpText::Shown(QStringLiteral("OPTS ") + option)));
    FImpl->RequireIdle(QStringLiteral("OPTS"));
    FtpText::CheckArgument(option, QStringLiteral("OPTS"));
    FtpText::CheckArgument(value, QStringLiteral("OPTS"));
    const QString line =
        value.isEmpty() ? QStringLiteral("OPTS ") + option : QStringLiteral("OPTS %1 %2").arg(option, value);
    FImpl->Command(line, {200});
}
