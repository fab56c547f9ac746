#include <QFile>
#include <QFileInfo>

#include "ftp/FtpClient.h"
#include "ftp/FtpClientImpl.h"
#include "ftp/FtpLineEndConverter.h"
#include "ftp/FtpListParser.h"
#include "ftp/FtpResponseParsers.h"

namespace {

// Data moves in chunks of this size between the socket and the file.
constexpr qint64 ChunkSize = 256 * 1024;
// A listing larger than this is not taken in.
constexpr qsizetype MaxListingBytes = 256 * 1024 * 1024;
// Replies to ABOR are waited for this long at most.
constexpr int AbortWaitSeconds = 10;
// How many replies the resynchronisation after ABOR reads through before giving up.
constexpr int MaxStrayReplies = 5;

// Marks the client as transferring for the lifetime of one transfer.
class TTransferScope {
public:
    explicit TTransferScope(bool& transferring, bool& abortRequested)
        : FTransferring(transferring), FAbortRequested(abortRequested) {
        FTransferring = true;
        FAbortRequested = false;
    }
    ~TTransferScope() {
        FTransferring = false;
        FAbortRequested = false;
    }
    TTransferScope(const TTransferScope&) = delete;
    TTransferScope& operator=(const TTransferScope&) = delete;

private:
    bool& FTransferring;
    bool& FAbortRequested;
};

bool IsFinalTransferCode(int code) {
    return code == 226 || code == 250;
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

// Data connections -------------------------------------------------------------------------

void TFtpClient::TImpl::SetType(TFtpTransferType type) {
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
        // RFC 2428 3: EPSV names only a port; the address is that of the control connection.
        const TFtpReply reply = Exchange(QStringLiteral("EPSV"));
        if (reply.Code == 229) {
            if (!ParseEpsvReply(reply.Text.value(0), port))
                throw EFtpProtocolError(QStringLiteral("The answer to EPSV names no usable port: %1")
                                            .arg(FtpText::ReplyText(reply)));
            data.ConnectTo(FControl.PeerAddress(), port, FConnectTimeout);
            return;
        }
        if (reply.Code < 500)
            throw EFtpReplyError(
                QStringLiteral("EPSV for %1 failed: %2").arg(FtpText::Shown(what), FtpText::ReplyText(reply)),
                reply);
        FEpsvRefused = true;
    }
    const TFtpReply reply = Command(QStringLiteral("PASV"), {227});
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
            throw EFtpReplyError(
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
    Command(QStringLiteral("PORT %1,%2,%3").arg(hostPart).arg(port >> 8).arg(port & 0xFF), {200});
}

bool TFtpClient::TImpl::StartTransfer(TFtpDataConnection& data, const QString& line) {
    FControl.DiscardUnsolicitedReplies();
    FControl.SendLine(line, Resolve(feDefault), FtpText::Shown(line), FReadTimeout);
    const TFtpReply reply = ReadReply(line);
    const bool final = IsFinalTransferCode(reply.Code);
    if (!final && (reply.Code < 100 || reply.Code >= 200))
        throw EFtpReplyError(
            QStringLiteral("%1 failed: %2").arg(FtpText::Shown(line), FtpText::ReplyText(reply)), reply);
    if (!data.IsConnected()) {
        // Active mode: the server connects after its 1yz reply; a refusal may come instead.
        data.Accept(FControl.PeerAddress(), FConnectTimeout, FtpText::Shown(line), [this, &line]() {
            if (!FControl.ReplyWaiting())
                return;
            const TFtpReply refusal = ReadReply(line);
            throw EFtpReplyError(
                QStringLiteral("%1 failed: %2").arg(FtpText::Shown(line), FtpText::ReplyText(refusal)),
                refusal);
        });
    }
    return final;
}

void TFtpClient::TImpl::FinishTransfer(const QString& line) {
    const TFtpReply reply = ReadReply(line);
    if (!IsFinalTransferCode(reply.Code))
        throw EFtpReplyError(
            QStringLiteral("%1 failed: %2").arg(FtpText::Shown(line), FtpText::ReplyText(reply)), reply);
}

void TFtpClient::TImpl::AbortTransfer(TFtpDataConnection& data) {
    const int wait = qMin(FReadTimeout, AbortWaitSeconds);
    try {
        // RFC 959 4.1.3: the Telnet IP and Synch signals are optional; a plain ABOR line is sent.
        FControl.SendLine(QStringLiteral("ABOR"), feUtf8, QStringLiteral("ABOR"), wait);
        data.Close();
        FLast = FControl.ReadReply(QStringLiteral("ABOR"), wait);
        for (int i = 0; FLast.Code < 200 && i < MaxStrayReplies; ++i)
            FLast = FControl.ReadReply(QStringLiteral("ABOR"), wait);
        if (FLast.Code >= 400) {
            // 426 (transfer aborted) comes first, then the answer to ABOR itself (226/225).
            FLast = FControl.ReadReply(QStringLiteral("ABOR"), wait);
            return;
        }
        // The first 2yz may be the transfer's own completion, with ABOR's answer still to come:
        // a NOOP and its 200 show where the replies end.
        FControl.SendLine(QStringLiteral("NOOP"), feUtf8, QStringLiteral("NOOP"), wait);
        for (int i = 0; i < MaxStrayReplies; ++i)
            if (FControl.ReadReply(QStringLiteral("NOOP"), wait).Code == 200)
                return;
        CloseAll();
    } catch (const EFtpError&) {
        CloseAll(); // the session is out of step: start afresh rather than misread replies
    }
    data.Close();
}

void TFtpClient::TImpl::CheckAbort(TFtpDataConnection& data, const QString& what) {
    if (!FAbortRequested)
        return;
    AbortTransfer(data);
    throw EFtpAborted(QStringLiteral("%1 was aborted").arg(FtpText::Shown(what)));
}

// Work notifications -----------------------------------------------------------------------

void TFtpClient::TImpl::WorkBegin(TWorkMode mode, qint64 max) {
    if (FOwner.OnWorkBegin)
        FOwner.OnWorkBegin(mode, max);
}

void TFtpClient::TImpl::Work(TWorkMode mode, qint64 count) {
    if (FOwner.OnWork)
        FOwner.OnWork(mode, count);
}

void TFtpClient::TImpl::WorkEnd(TWorkMode mode) {
    if (FOwner.OnWorkEnd)
        FOwner.OnWorkEnd(mode);
}

// Moving data ------------------------------------------------------------------------------

void TFtpClient::TImpl::DownloadTo(TFtpDataConnection& data, QFile& file, const QString& what) {
    const bool ascii = FSessionType == ftASCII;
    TFtpLineEndConverter converter;
    // One byte of headroom in front lets the line-end conversion work in place.
    QByteArray buffer(ChunkSize + 1, Qt::Uninitialized);
    char* const chunk = buffer.data() + 1;
    qint64 count = 0;
    const auto writeOut = [&file, &what](const char* bytes, qint64 size) {
        if (size > 0 && file.write(bytes, size) != size)
            throw EFtpLocalFileError(QStringLiteral("Could not write %1 for %2: %3")
                                         .arg(file.fileName(), FtpText::Shown(what), file.errorString()));
    };
    try {
        for (;;) {
            const qint64 received = data.Read(chunk, ChunkSize, FReadTimeout, FtpText::Shown(what));
            if (received == 0)
                break;
            count += received;
            if (ascii) {
                const qint64 converted = converter.FromNetwork(chunk, received, buffer.data());
                writeOut(buffer.constData(), converted);
            } else {
                writeOut(chunk, received);
            }
            Work(wmRead, count);
            CheckAbort(data, what);
        }
        const QByteArray rest = converter.FinishFromNetwork();
        writeOut(rest.constData(), rest.size());
    } catch (const EFtpAborted&) {
        throw;
    } catch (const EFtpError&) {
        AbortTransfer(data);
        throw;
    }
}

void TFtpClient::TImpl::UploadFrom(TFtpDataConnection& data, QFile& file, const QString& what) {
    const bool ascii = FSessionType == ftASCII;
    TFtpLineEndConverter converter;
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    QByteArray converted;
    qint64 count = 0;
    try {
        for (;;) {
            const qint64 read = file.read(buffer.data(), ChunkSize);
            if (read < 0)
                throw EFtpLocalFileError(QStringLiteral("Could not read %1 for %2: %3")
                                             .arg(file.fileName(), FtpText::Shown(what), file.errorString()));
            if (read == 0)
                break;
            if (ascii) {
                converter.ToNetwork(buffer.constData(), read, converted);
                data.Write(converted.constData(), converted.size(), FReadTimeout, FtpText::Shown(what));
            } else {
                data.Write(buffer.constData(), read, FReadTimeout, FtpText::Shown(what));
            }
            count += read;
            Work(wmWrite, count);
            CheckAbort(data, what);
        }
        data.FinishWriting(FReadTimeout, FtpText::Shown(what));
    } catch (const EFtpAborted&) {
        throw;
    } catch (const EFtpError&) {
        AbortTransfer(data);
        throw;
    }
}

QByteArray TFtpClient::TImpl::ReadAll(TFtpDataConnection& data, const QString& what) {
    QByteArray listing;
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    try {
        for (;;) {
            const qint64 received = data.Read(buffer.data(), ChunkSize, FReadTimeout, FtpText::Shown(what));
            if (received == 0)
                break;
            if (listing.size() + received > MaxListingBytes)
                throw EFtpProtocolError(QStringLiteral("The listing sent for %1 is larger than %2 MiB")
                                            .arg(FtpText::Shown(what))
                                            .arg(MaxListingBytes / (1024 * 1024)));
            listing.append(buffer.constData(), received);
            Work(wmRead, listing.size());
            CheckAbort(data, what);
        }
    } catch (const EFtpAborted&) {
        throw;
    } catch (const EFtpError&) {
        AbortTransfer(data);
        throw;
    }
    return listing;
}

// TFtpClient transfers ---------------------------------------------------------------------

void TFtpClient::Get(const QString& remoteFile, const QString& localFile) {
    FtpText::CheckArgument(remoteFile, QStringLiteral("RETR"));
    const QString line = QStringLiteral("RETR ") + remoteFile;
    FImpl->RequireIdle(line);
    FImpl->RequireConnected(line);
    TTransferScope scope(FImpl->FTransferring, FImpl->FAbortRequested);
    TFtpDataConnection data;
    QFile file(localFile);
    bool begun = false;
    try {
        FImpl->SetType(FImpl->FTransferType);
        FImpl->OpenDataConnection(data, line);
        const bool finalReceived = FImpl->StartTransfer(data, line);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            const QString reason = file.errorString();
            FImpl->AbortTransfer(data);
            throw EFtpLocalFileError(QStringLiteral("Could not open %1 for writing (%2): %3")
                                         .arg(localFile, FtpText::Shown(line), reason));
        }
        begun = true;
        FImpl->WorkBegin(wmRead, 0);
        FImpl->DownloadTo(data, file, line);
        data.Close();
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw EFtpLocalFileError(
                QStringLiteral("Could not write %1: %2").arg(localFile, file.errorString()));
        if (!finalReceived)
            FImpl->FinishTransfer(line);
        begun = false;
        FImpl->WorkEnd(wmRead);
    } catch (...) {
        data.Close();
        if (file.isOpen() || begun) {
            file.close();
            file.remove(); // an incomplete download is no copy of the remote file
        }
        if (begun) {
            try {
                FImpl->WorkEnd(wmRead);
            } catch (...) {
            }
        }
        throw;
    }
}

void TFtpClient::Put(const QString& localFile, const QString& remoteFile) {
    FtpText::CheckArgument(remoteFile, QStringLiteral("STOR"));
    const QString line = QStringLiteral("STOR ") + remoteFile;
    FImpl->RequireIdle(line);
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EFtpLocalFileError(
            QStringLiteral("Could not open %1 for uploading: %2").arg(localFile, file.errorString()));
    FImpl->RequireConnected(line);
    TTransferScope scope(FImpl->FTransferring, FImpl->FAbortRequested);
    TFtpDataConnection data;
    bool begun = false;
    try {
        FImpl->SetType(FImpl->FTransferType);
        FImpl->OpenDataConnection(data, line);
        const bool finalReceived = FImpl->StartTransfer(data, line);
        begun = true;
        FImpl->WorkBegin(wmWrite, file.size());
        FImpl->UploadFrom(data, file, line);
        if (!finalReceived)
            FImpl->FinishTransfer(line);
        begun = false;
        FImpl->WorkEnd(wmWrite);
    } catch (...) {
        data.Close();
        if (begun) {
            try {
                FImpl->WorkEnd(wmWrite);
            } catch (...) {
            }
        }
        throw;
    }
}

TFtpListItems TFtpClient::List() {
    // RFC 3659 7: MLSD when the server announces MLST, otherwise the classic LIST.
    const bool mlsd = SupportsFeature(QStringLiteral("MLST"));
    const QString line = mlsd ? QStringLiteral("MLSD") : QStringLiteral("LIST");
    FImpl->RequireIdle(line);
    FImpl->RequireConnected(line);
    TTransferScope scope(FImpl->FTransferring, FImpl->FAbortRequested);
    TFtpDataConnection data;
    bool begun = false;
    QByteArray listing;
    try {
        FImpl->OpenDataConnection(data, line);
        const bool finalReceived = FImpl->StartTransfer(data, line);
        begun = true;
        FImpl->WorkBegin(wmRead, 0);
        listing = FImpl->ReadAll(data, line);
        data.Close();
        if (!finalReceived)
            FImpl->FinishTransfer(line);
        begun = false;
        FImpl->WorkEnd(wmRead);
    } catch (...) {
        data.Close();
        if (begun) {
            try {
                FImpl->WorkEnd(wmRead);
            } catch (...) {
            }
        }
        throw;
    }
    return TFtpListParser::ParseListing(listing, mlsd);
}

void TFtpClient::Abort() {
    if (FImpl->FTransferring)
        FImpl->FAbortRequested = true;
}

bool TFtpClient::TransferInProgress() const {
    return FImpl->FTransferring;
}
