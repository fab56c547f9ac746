// Transfers of TFtpClient: downloads, uploads and listings, with work notifications.
#include <QFile>

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <system_error>
#include <unistd.h>

#include "ftp/FtpClient.h"
#include "ftp/FtpClientImpl.h"
#include "ftp/FtpLineEndConverter.h"
#include "ftp/FtpListParser.h"
#include "ftp/FtpLocalFile.h"
#include "ftp/FtpNameCodec.h"
#include "ftp/FtpResponseParsers.h"

namespace {

// Data moves in chunks of this size between the socket and the file.
constexpr qint64 ChunkSize = 256 * 1024;
// A listing larger than this, or of more lines, is not taken in: it would take memory without
// bounds and no list shows it usefully.
constexpr qsizetype MaxListingBytes = 256 * 1024 * 1024;
constexpr qsizetype MaxListingLines = 250000;
// A listing smaller than this parses in about a millisecond: no worker thread for it.
constexpr qsizetype ParseBesideMinBytes = 64 * 1024;
// A data connection that cannot be opened is asked for this many times more.
constexpr int MaxDataConnectionRetries = 2;

} // namespace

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

void TFtpClient::TImpl::DownloadTo(TFtpDataConnection& data, QFile& file, const QString& localFile,
                                   const QString& what) {
    const bool ascii = FSessionType == ftASCII;
    TFtpLineEndConverter converter;
    // One byte of headroom in front lets the line-end conversion work in place.
    QByteArray buffer(ChunkSize + 1, Qt::Uninitialized);
    char* const chunk = buffer.data() + 1;
    qint64 count = 0;
    const auto writeOut = [&](const char* bytes, qint64 size) {
        TFtpLocalFile::Write(file, localFile, bytes, size, FtpText::Shown(what));
    };
    try {
        const TInterruptibleScope interruptible(FInterruptible, true);
        for (;;) {
            const qint64 received = data.Read(chunk, ChunkSize, FReadTimeout, FtpText::Shown(what));
            if (received == 0)
                break;
            count += received;
            FReceivedBytes = count;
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
    } catch (const TFtpWaitInterrupted&) {
        GiveUpTransfer(data, what);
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
        const TInterruptibleScope interruptible(FInterruptible, true);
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
            FSentBytes = count;
            Work(wmWrite, count);
            CheckAbort(data, what);
        }
        data.FinishWriting(FReadTimeout, FtpText::Shown(what));
    } catch (const TFtpWaitInterrupted&) {
        GiveUpTransfer(data, what);
    } catch (const EFtpAborted&) {
        throw;
    } catch (const EFtpError&) {
        AbortTransfer(data);
        throw;
    }
}

void TFtpClient::TImpl::ReadListing(TFtpDataConnection& data, const QString& what,
                                    const std::function<void(QByteArrayView)>& take) {
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    qsizetype lines = 0;
    qint64 total = 0;
    try {
        const TInterruptibleScope interruptible(FInterruptible, true);
        for (;;) {
            const qint64 received = data.Read(buffer.data(), ChunkSize, FReadTimeout, FtpText::Shown(what));
            if (received == 0)
                break;
            if (total + received > MaxListingBytes)
                throw EFtpProtocolError(QStringLiteral("The listing sent for %1 is larger than %2 MiB")
                                            .arg(FtpText::Shown(what))
                                            .arg(MaxListingBytes / (1024 * 1024)));
            lines += std::count(buffer.constData(), buffer.constData() + received, '\n');
            if (lines > MaxListingLines)
                throw EFtpProtocolError(QStringLiteral("The listing sent for %1 holds more than %2 lines")
                                            .arg(FtpText::Shown(what))
                                            .arg(MaxListingLines));
            take(QByteArrayView(buffer.constData(), received));
            total += received;
            FReceivedBytes = total;
            Work(wmRead, total);
            CheckAbort(data, what);
        }
    } catch (const TFtpWaitInterrupted&) {
        GiveUpTransfer(data, what);
    } catch (const EFtpAborted&) {
        throw;
    } catch (const EFtpError&) {
        AbortTransfer(data);
        throw;
    }
}

TFtpListItems TFtpClient::TImpl::ParseListing(const QByteArray& listing, TFtpListParser& parser) {
    const auto parse = [&listing, &parser] {
        parser.Feed(listing);
        return parser.Finish();
    };
    if (listing.size() < ParseBesideMinBytes)
        return parse();
    std::future<TFtpListItems> parsed;
    try {
        parsed = std::async(std::launch::async, parse);
    } catch (const std::system_error&) {
        return parse(); // no thread to be had: parse here
    }
    // Should the hook raise, the future's destructor waits for the parse, which reads the
    // listing and the parser that outlive this call.
    while (parsed.wait_for(std::chrono::milliseconds(TFtpWaitHook::SliceMs)) != std::future_status::ready)
        FWait.Tick();
    return parsed.get();
}

// One data transfer ------------------------------------------------------------------------

// TYPE when needed, the data connection and the transfer command. Abort() ends a wait for the
// server here at once (a slow reply, a data connection that does not open): what was sent is
// answered later, before the next command (ABOR once the transfer command is out).
bool TFtpClient::TImpl::SetUpTransfer(TFtpDataConnection& data, const QString& line, bool setsType,
                                      qint64 restartAt) {
    try {
        const TInterruptibleScope interruptible(FInterruptible, true);
        if (setsType)
            SetType(FTransferType);
        for (int retry = 0;; ++retry) {
            try {
                OpenDataConnection(data, line);
                // RFC 3659 5.3: REST goes immediately before the transfer command it applies to.
                if (restartAt > 0)
                    Command(QStringLiteral("REST %1").arg(restartAt), {350});
                return StartTransfer(data, line);
            } catch (const EFtpDataConnectionError& error) {
                NoteSetUpRetry(error, line, retry);
            } catch (const EFtpDataConnectionRefused& error) {
                NoteSetUpRetry(error, line, retry);
            }
        }
    } catch (const TFtpWaitInterrupted&) {
        // The data connection's own wait: nothing on the control connection is unanswered.
        data.Close();
        throw EFtpAborted(QStringLiteral("%1 was aborted").arg(FtpText::Shown(line)));
    }
}

// A data connection that cannot be set up is asked for afresh, up to MaxDataConnectionRetries
// times: a connect of ours that failed (refused, no local port to be had under load), a 4xx
// reply to EPSV, PASV, EPRT or PORT, or 425 to the transfer command (pure-ftpd under load says
// "Unable to identify the local data socket"). Nothing of the transfer has moved then. A
// timeout is not tried again, as that would only multiply the wait; nor is anything once the
// control connection is gone. Raises the error itself when no try is left.
void TFtpClient::TImpl::NoteSetUpRetry(const EFtpError& error, const QString& line, int retry) {
    if (retry >= MaxDataConnectionRetries || !FControl.IsOpen())
        throw; // the error being handled
    FNotices.append(QStringLiteral("%1; trying again for %2 (%3 of %4)")
                        .arg(error.Message(), FtpText::Shown(line))
                        .arg(retry + 1)
                        .arg(MaxDataConnectionRetries));
}

void TFtpClient::TImpl::RunTransfer(const QString& line, const TTransferSteps& steps) {
    RequireIdle(line);
    RequireConnected(line);
    const TAbortableScope scope(FAbortableDepth, FAbortRequested, &FTransferring);
    TFtpDataConnection data(FDataProtected, &FWait);
    bool begun = false;
    FReceivedBytes = 0;
    FSentBytes = 0;
    try {
        const bool finalReceived = SetUpTransfer(data, line, steps.SetsType, steps.RestartAt);
        if (!finalReceived)
            CheckAbort(data, line); // asked for while the transfer was being set up
        qint64 announced = -1;
        if (steps.ChecksAnnouncedSize && !finalReceived && !ParseAnnouncedSize(FLast.JoinedText(), announced))
            announced = -1;
        const qint64 max = steps.Prepare ? steps.Prepare(data) : 0;
        begun = true;
        WorkBegin(steps.Mode, max);
        steps.Move(data);
        data.Close();
        if (steps.Mode == wmRead)
            SendPassiveAhead(); // the server has sent all its data: only its final reply is owed
        // A local failure at the end (closing the file) still leaves the server's final
        // reply to be read: unread, the next command would take it for its own answer.
        std::exception_ptr localFailure;
        if (steps.Complete) {
            try {
                steps.Complete();
            } catch (const EFtpLocalFileError&) {
                localFailure = std::current_exception();
            }
        }
        if (!finalReceived && !(steps.SettledByMove && *steps.SettledByMove))
            FinishTransfer(line);
        if (localFailure)
            std::rethrow_exception(localFailure);
        CheckAnnouncedSize(line, announced);
        begun = false;
        WorkEnd(steps.Mode);
    } catch (...) {
        data.Close();
        if (steps.Failed)
            steps.Failed();
        if (begun) {
            try {
                WorkEnd(steps.Mode);
            } catch (...) {
            }
        }
        throw;
    }
}

void TFtpClient::TImpl::CheckAnnouncedSize(const QString& line, qint64 announced) const {
    if (announced < 0 || announced == FReceivedBytes)
        return;
    throw EFtpProtocolError(QStringLiteral("%1: the server announced %2 bytes and sent %3; the transfer is "
                                           "incomplete or damaged")
                                .arg(FtpText::Shown(line))
                                .arg(announced)
                                .arg(FReceivedBytes));
}

// TFtpClient transfers ---------------------------------------------------------------------

void TFtpClient::Get(const QString& remoteFile, const QString& localFile) {
    if (FImpl->FUseSftp) {
        FImpl->NoteSftpTransferType();
        FImpl->FWorkStart = 0;
        return FImpl->RunSftp(QStringLiteral("downloading"),
                              [&](IFtpSftpBackend& sftp) { sftp.Get(remoteFile, localFile, 0, 0, false); });
    }
    FtpText::CheckArgument(remoteFile, QStringLiteral("RETR"));
    const QString line = QStringLiteral("RETR ") + remoteFile;
    QFile file;
    bool opened = false;
    TImpl::TTransferSteps steps;
    steps.Mode = wmRead;
    steps.SetsType = true;
    // In ASCII type the server may announce the size of its own form of the file.
    steps.ChecksAnnouncedSize = FImpl->FTransferType == ftBinary;
    // The local file is opened only once the server has accepted the transfer.
    steps.Prepare = [&](TFtpDataConnection& data) -> qint64 {
        try {
            TFtpLocalFile::OpenForWriting(file, localFile,
                                          QStringLiteral("writing (%1)").arg(FtpText::Shown(line)));
        } catch (const EFtpLocalFileError&) {
            FImpl->AbortTransfer(data);
            throw;
        }
        opened = true;
        return 0;
    };
    steps.Move = [&](TFtpDataConnection& data) { FImpl->DownloadTo(data, file, localFile, line); };
    steps.Complete = [&] {
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw EFtpLocalFileError(
                QStringLiteral("Could not write %1: %2").arg(localFile, file.errorString()));
    };
    steps.Failed = [&] {
        if (opened) {
            file.close();
            // An incomplete download is no copy of the remote file.
            ::unlink(TFtpLocalFile::NativePath(localFile).constData());
        }
    };
    FImpl->RunTransfer(line, steps);
}

void TFtpClient::Put(const QString& localFile, const QString& remoteFile) {
    if (FImpl->FUseSftp) {
        FImpl->NoteSftpTransferType();
        return FImpl->RunSftp(QStringLiteral("uploading"),
                              [&](IFtpSftpBackend& sftp) { sftp.Put(localFile, remoteFile, 0); });
    }
    FtpText::CheckArgument(remoteFile, QStringLiteral("STOR"));
    const QString line = QStringLiteral("STOR ") + remoteFile;
    FImpl->RequireIdle(line);
    QFile file;
    TFtpLocalFile::OpenForReading(file, localFile, QStringLiteral("uploading"));
    TImpl::TTransferSteps steps;
    steps.Mode = wmWrite;
    steps.SetsType = true;
    steps.Prepare = [&](TFtpDataConnection&) { return file.size(); };
    steps.Move = [&](TFtpDataConnection& data) { FImpl->UploadFrom(data, file, line); };
    FImpl->RunTransfer(line, steps);
}

TFtpListItems TFtpClient::List() {
    return List(true);
}

TFtpListItems TFtpClient::List(bool mlsdAllowed) {
    return ListDirectory(QString(), mlsdAllowed);
}

TFtpListItems TFtpClient::ListDirectory(const QString& path, bool mlsdAllowed) {
    if (FImpl->FUseSftp) {
        Q_UNUSED(mlsdAllowed); // the entries always come from the server's attributes
        return FImpl->RunSftp(QStringLiteral("listing"), [&](IFtpSftpBackend& sftp) {
            FImpl->WorkBegin(wmRead, 0);
            TFtpListItems items = sftp.List(path);
            FImpl->WorkEnd(wmRead);
            return items;
        });
    }
    // RFC 3659 7: MLSD when the server announces MLST, otherwise the classic LIST.
    const bool mlsd = mlsdAllowed && SupportsFeature(QStringLiteral("MLST"));
    QString line = mlsd ? QStringLiteral("MLSD") : QStringLiteral("LIST");
    if (!path.isEmpty()) {
        FtpText::CheckArgument(path, line);
        line += QLatin1Char(' ') + path;
    }
    TFtpListParser parser(mlsd);
    const bool pieceByPiece = !FImpl->FWait.IsSet();
    QByteArray listing; // the whole text, for a parse beside the waiting thread
    TImpl::TTransferSteps steps;
    steps.Mode = wmRead;
    steps.Move = [&](TFtpDataConnection& data) {
        FImpl->ReadListing(data, line, [&](QByteArrayView piece) {
            if (pieceByPiece)
                parser.Feed(piece);
            else
                listing.append(piece);
        });
    };
    FImpl->FListedDirIdentity.clear();
    FImpl->RunTransfer(line, steps);
    TFtpListItems items = pieceByPiece ? parser.Finish() : FImpl->ParseListing(listing, parser);
    if (mlsd)
        FImpl->FListedDirIdentity = parser.DirectoryIdentity();
    return items;
}

QString TFtpClient::ListedDirIdentity() const {
    if (FImpl->FUseSftp)
        return FImpl->SftpConnected() ? FImpl->FSftpBackend->ListedDirIdentity() : QString();
    return FImpl->FListedDirIdentity;
}

bool TFtpClient::RetrieveFacts(const QString& path, TFtpListItem& item) {
    if (FImpl->FUseSftp)
        return FImpl->RunSftp(QStringLiteral("looking at a path"),
                              [&](IFtpSftpBackend& sftp) { return sftp.Facts(path, item); });
    if (!SupportsFeature(QStringLiteral("MLST")))
        return false;
    FImpl->RequireIdle(QStringLiteral("MLST"));
    FtpText::CheckArgument(path, QStringLiteral("MLST"));
    // RFC 3659 7.2: "250-" line, one fact line starting with a space, "250" end line.
    const TFtpReply reply = FImpl->Exchange(QStringLiteral("MLST ") + path);
    if (reply.Code != 250)
        return false;
    for (qsizetype i = 1; i + 1 < reply.RawLines.size(); ++i) {
        const QString& line = reply.RawLines.at(i);
        if (!line.startsWith(QLatin1Char(' ')))
            continue;
        TFtpListItem facts;
        if (TFtpListParser::ParseMlsdLine(TFtpNameCodec::Encode(line.mid(1), feUtf8), facts)) {
            item = facts;
            return true;
        }
    }
    return false;
}

void TFtpClient::Abort() {
    if (FImpl->FSftpBackend)
        FImpl->FSftpBackend->Abort();
    if (FImpl->FAbortableDepth > 0)
        FImpl->FAbortRequested = true;
}

bool TFtpClient::TransferInProgress() const {
    if (FImpl->FUseSftp)
        return FImpl->FSftpBackend && FImpl->FSftpBackend->TransferInProgress();
    return FImpl->FTransferring;
}

qint64 TFtpClient::WorkStartCount() const {
    return FImpl->FWorkStart;
}

qint64 TFtpClient::LastSentBytes() const {
    if (FImpl->FUseSftp)
        return FImpl->FSftpBackend ? FImpl->FSftpBackend->LastSentBytes() : 0;
    return FImpl->FSentBytes;
}

QStringList TFtpClient::TakeNotices() {
    QStringList notices;
    notices.swap(FImpl->FNotices);
    return notices;
}
