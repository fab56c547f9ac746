// Data connections of TFtpClient: TYPE, EPSV/PASV or EPRT/PORT, the transfer command with
// its replies, and ABOR.
#include "ftp/FtpClient.h"
#include "ftp/FtpClientImpl.h"
#include "ftp/FtpResponseParsers.h"

namespace {

// Replies to ABOR are waited for this long at most.
constexpr int AbortWaitSeconds = 10;
// How many replies the resynchronisation after ABOR reads through before giving up.
constexpr int MaxStrayReplies = 5;
// A port named by an EPSV sent ahead is used only this soon after: a server may close a
// passive port that stays unused.
constexpr qint64 AheadFreshMs = 5000;

bool IsFinalTransferCode(int code) {
    return code == 226 || code == 250;
}

// A 4xx refusal of a data connection's set-up is for now (RFC 959 4.2: transient negative
// completion); any other is final.
[[noreturn]] void RefuseSetUp(const QString& message, const TFtpReply& reply) {
    if (reply.Code >= 400 && reply.Code < 500)
        throw EFtpDataConnectionRefused(message, reply);
    throw EFtpReplyError(message, reply);
}

QString EprtAddress(QHostAddress address, int& protocol) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4) {
        protocol = 1;
        return QHostAddress(v4).toString();
    }
    protocol = 2;
    address.setScopeId(QString());
    return address.toString();
}

} // namespace

void TFtpClient::TImpl::SetType(TFtpTransferType type) {
    if (FTypeAhead >= 0)
        SettleOwedReplies(QStringLiteral("TYPE"), true); // a TYPE sent ahead is answered by now
    if (FSessionType == int(type))
        return;
    Command(type == ftBinary ? QStringLiteral("TYPE I") : QStringLiteral("TYPE A"), {200});
    FSessionType = int(type);
}

void TFtpClient::TImpl::OpenDataConnection(TFtpDataConnection& data, const QString& what) {
    if (FPassive)
        OpenPassive(data, what);
    else
        OpenActive(data, what);
}

void TFtpClient::TImpl::OpenPassive(TFtpDataConnection& data, const QString& what) {
    quint16 port = 0;
    if (!FEpsvRefused) {
        SettleOwedReplies(QStringLiteral("EPSV"), true); // an EPSV sent ahead is answered by now
        if (TakeAheadPort(port)) {
            data.ConnectTo(FControl.PeerAddress(), port, FConnectTimeout);
            return;
        }
        // RFC 2428 3: EPSV names only a port; the address is that of the control connection.
        const TFtpReply reply = Exchange(QStringLiteral("EPSV"));
        if (reply.Code == 229) {
            if (!ParseEpsvReply(reply.Text.value(0), port))
                throw EFtpProtocolError(QStringLiteral("The answer to EPSV names no usable port: %1")
                                            .arg(FtpText::ReplyText(reply)));
            FEpsvAnswered = true;
            data.ConnectTo(FControl.PeerAddress(), port, FConnectTimeout);
            return;
        }
        if (reply.Code < 500)
            RefuseSetUp(
                QStringLiteral("EPSV for %1 failed: %2").arg(FtpText::Shown(what), FtpText::ReplyText(reply)),
                reply);
        FEpsvRefused = true;
    }
    const TFtpReply reply = Exchange(QStringLiteral("PASV"));
    if (reply.Code != 227)
        RefuseSetUp(QStringLiteral("PASV failed: %1").arg(FtpText::ReplyText(reply)), reply);
    if (!ParsePasvReply(reply.Text.value(0), port))
        throw EFtpProtocolError(
            QStringLiteral("The answer to PASV names no usable port: %1").arg(FtpText::ReplyText(reply)));
    // The address in the 227 reply is ignored: a server must not send the data elsewhere.
    data.ConnectTo(FControl.PeerAddress(), port, FConnectTimeout);
}

void TFtpClient::TImpl::OpenActive(TFtpDataConnection& data, const QString& what) {
    const QHostAddress local = FControl.LocalAddress();
    const quint16 port = data.Listen(local);
    int protocol = 1;
    const QString address = EprtAddress(local, protocol);
    if (!FEprtRefused) {
        // RFC 2428 2: EPRT |protocol|address|port|
        const TFtpReply reply =
            Exchange(QStringLiteral("EPRT |%1|%2|%3|").arg(protocol).arg(address).arg(port));
        if (reply.Code == 200)
            return;
        if (reply.Code < 500)
            RefuseSetUp(
                QStringLiteral("EPRT for %1 failed: %2").arg(FtpText::Shown(what), FtpText::ReplyText(reply)),
                reply);
        FEprtRefused = true;
    }
    if (protocol != 1)
        throw EFtpReplyError(
            QStringLiteral("Active mode for %1 is not possible: the server refused EPRT and PORT "
                           "cannot carry an IPv6 address (%2)")
                .arg(FtpText::Shown(what), FtpText::ReplyText(FLast)),
            FLast);
    // RFC 959 4.1.2: PORT h1,h2,h3,h4,p1,p2
    QString hostPart = address;
    hostPart.replace(QLatin1Char('.'), QLatin1Char(','));
    const QString portLine = QStringLiteral("PORT %1,%2,%3").arg(hostPart).arg(port >> 8).arg(port & 0xFF);
    const TFtpReply reply = Exchange(portLine);
    if (reply.Code != 200)
        RefuseSetUp(QStringLiteral("%1 failed: %2").arg(portLine, FtpText::ReplyText(reply)), reply);
}

bool TFtpClient::TImpl::StartTransfer(TFtpDataConnection& data, const QString& line) {
    SettleOwedReplies(FtpText::Shown(line), true);
    FControl.DiscardUnsolicitedReplies();
    SendUninterrupted(line, Resolve(feDefault), FtpText::Shown(line), FReadTimeout);
    try {
        const TFtpReply reply = ReadReply(line);
        const bool final = IsFinalTransferCode(reply.Code);
        if (!final && (reply.Code < 100 || reply.Code >= 200))
            RefuseTransfer(line, reply);
        if (!data.IsConnected()) {
            // Active mode: the server connects after its 1yz reply; a refusal may come instead.
            data.Accept(FControl.PeerAddress(), FConnectTimeout, FtpText::Shown(line), [this, &line]() {
                if (!FControl.ReplyWaiting())
                    return;
                RefuseTransfer(line, ReadReply(line));
            });
        }
        if (FDataProtected)
            SecureDataConnection(data, line);
        return final;
    } catch (const TFtpWaitInterrupted&) {
        GiveUpTransfer(data, line); // the transfer command is out: ABOR, its replies owed
    }
}

// 425 to the transfer command: the server could not open the data connection, so nothing
// moved and asking again may work; any other refusal is the command's answer.
void TFtpClient::TImpl::RefuseTransfer(const QString& line, const TFtpReply& reply) {
    const QString message =
        QStringLiteral("%1 failed: %2").arg(FtpText::Shown(line), FtpText::ReplyText(reply));
    if (reply.Code == 425)
        throw EFtpDataConnectionRefused(message, reply);
    throw EFtpReplyError(message, reply);
}

void TFtpClient::TImpl::SecureDataConnection(TFtpDataConnection& data, const QString& line) {
    try {
        data.Secure(FTls, FControl.TlsConfiguration(), FConnectTimeout, FtpText::Shown(line));
    } catch (const EFtpError&) {
        AbortTransfer(data); // reads the transfer's replies, so the session stays in step
        throw;
    }
}

// The data has all been moved; Abort() still ends the wait for the server's word on it (a
// slow server), and that reply is read before the next command.
void TFtpClient::TImpl::FinishTransfer(const QString& line) {
    TFtpReply reply = AwaitReply(line, 0);
    // A server that answered the EPSV sent ahead first: that answer is the next transfer's.
    if (FAhead == paSent && reply.Code == 229) {
        TakeAheadReply(reply);
        reply = AwaitReply(line, 0);
    }
    if (!IsFinalTransferCode(reply.Code))
        throw EFtpReplyError(
            QStringLiteral("%1 failed: %2").arg(FtpText::Shown(line), FtpText::ReplyText(reply)), reply);
}

void TFtpClient::TImpl::SendAbor(TFtpDataConnection& data) {
    try {
        // RFC 959 4.1.3: the Telnet IP and Synch signals are optional; a plain ABOR line is sent.
        SendUninterrupted(QStringLiteral("ABOR"), feUtf8, QStringLiteral("ABOR"), qMin(FReadTimeout, AbortWaitSeconds));
        FOwedAbort = oaTransferReply;
        FOwedStrays = 0;
        FOwedTimeout = qMax(FOwedTimeout, qMin(FReadTimeout, AbortWaitSeconds));
    } catch (const EFtpError&) {
        CloseAll();
    }
    data.Close();
}

void TFtpClient::TImpl::AbortTransfer(TFtpDataConnection& data) {
    SendAbor(data);
    try {
        SettleOwedReplies(QStringLiteral("ABOR"), false);
    } catch (const EFtpError&) {
        CloseAll(); // the session is out of step: start afresh rather than misread replies
    }
}

void TFtpClient::TImpl::GiveUpTransfer(TFtpDataConnection& data, const QString& what) {
    SendAbor(data);
    throw EFtpAborted(QStringLiteral("%1 was aborted").arg(FtpText::Shown(what)));
}

void TFtpClient::TImpl::CheckAbort(TFtpDataConnection& data, const QString& what) {
    if (FAbortRequested)
        GiveUpTransfer(data, what);
}

// One step of reading what a stopped transfer left unanswered. RFC 959 4.1.3: a transfer in
// progress answers ABOR with 426 and then 226; a completed one with its own 226, then ABOR's
// 225 or 226, which look alike: NOOP and its 200 mark where the replies end.
void TFtpClient::TImpl::AdvanceOwedAbort(const TFtpReply& reply) {
    switch (FOwedAbort) {
    case oaNone:
        return;
    case oaTransferReply:
        if (reply.Code >= 100 && reply.Code < 200) {
            if (++FOwedStrays > MaxStrayReplies)
                throw EFtpProtocolError(QStringLiteral("The server sent more than %1 preliminary replies after ABOR")
                                            .arg(MaxStrayReplies));
            return;
        }
        FOwedStrays = 0;
        if (reply.Code >= 400) {
            FOwedAbort = oaAborAnswer;
            return;
        }
        SendUninterrupted(QStringLiteral("NOOP"), feUtf8, QStringLiteral("NOOP"), FOwedTimeout);
        FOwedAbort = oaNoopAnswer;
        return;
    case oaAborAnswer:
        FOwedAbort = oaNone;
        return;
    case oaNoopAnswer:
        if (reply.Code == 200) {
            FOwedAbort = oaNone;
            return;
        }
        if (++FOwedStrays >= MaxStrayReplies)
            throw EFtpProtocolError(
                QStringLiteral("The server's replies after ABOR did not end with the answer to NOOP"));
        return;
    }
}

// EPSV sent ahead ----------------------------------------------------------------------------

// Once a download's or a listing's data has ended, the server has sent all of it and owes only
// its final reply: EPSV for the next transfer goes out now, and its answer comes right behind
// that reply instead of a round trip later (RFC 959 lets a client send a command before the
// last reply arrived; the server answers in order). Only where the setting asks for it (a
// batch, where more transfers follow), only in passive mode on a server that answered EPSV
// before in this session, and only with nothing else unanswered. Never during an upload: the
// server is still reading its data then.
void TFtpClient::TImpl::SendPassiveAhead() {
    if (FPassiveAhead && FEpsvAnswered)
        SendEpsvAhead();
}

void TFtpClient::TImpl::SendEpsvAhead() {
    if (!FPassive || FEpsvRefused || FAhead != paNone || FOwedReplies > 0 || FOwedAbort != oaNone ||
        FAbortRequested || !FControl.IsOpen())
        return;
    try {
        SendUninterrupted(QStringLiteral("EPSV"), feUtf8, QStringLiteral("EPSV"), FReadTimeout);
        FAhead = paSent;
    } catch (const EFtpError&) {
        CloseAll(); // half a line may be out: the session is out of step
    }
}

void TFtpClient::TImpl::SendTypeAhead() {
    if (FTypeAhead >= 0 || FAhead != paNone || FOwedReplies > 0 || FOwedAbort != oaNone || FAbortRequested ||
        !FControl.IsOpen())
        return;
    const QString line = FTransferType == ftBinary ? QStringLiteral("TYPE I") : QStringLiteral("TYPE A");
    try {
        SendUninterrupted(line, feUtf8, line, FReadTimeout);
        FTypeAhead = int(FTransferType);
        FSessionType = -1; // until its answer is in
    } catch (const EFtpError&) {
        CloseAll();
    }
}

void TFtpClient::TImpl::TakeAheadReply(const TFtpReply& reply) {
    quint16 port = 0;
    if (reply.Code == 229 && ParseEpsvReply(reply.Text.value(0), port)) {
        FEpsvAnswered = true;
        FAhead = paReady;
        FAheadPort = port;
        FAheadSince.start();
        return;
    }
    FAhead = paNone; // refused or unusable: the next transfer asks the usual way
}

// The port named ahead, while it is fresh: a server may close a passive port nobody used.
bool TFtpClient::TImpl::TakeAheadPort(quint16& port) {
    const bool ready = FAhead == paReady && FAheadSince.isValid() && FAheadSince.elapsed() <= AheadFreshMs;
    FAhead = paNone;
    port = FAheadPort;
    return ready && FPassive;
}
