// Resuming downloads (RFC 3659): SIZE, MDTM, and RETR from a byte offset with a check that
// the server's bytes continue the local partial copy.
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "ftp/FtpClient.h"
#include "ftp/FtpClientImpl.h"
#include "ftp/FtpLocalFile.h"
#include "ftp/FtpNameCodec.h"
#include "ftp/FtpResponseParsers.h"

namespace {

// Continues interrupted downloads and uploads from a byte offset, and asks the server for the size
// and time of a file. A resumed download goes through RunTransfer with step lambdas that share one
// local file: Prepare opens it and loads the overlap, Move compares that overlap with what the
// server sends again and appends the rest, and the total is checked once the transfer has
// succeeded. A resumed upload tries STOR after REST, then falls back to APPE. ABOR handling, owed
// replies and progress stay in FImpl.
constexpr qint64 ChunkSize = 256 * 1024;

// Marks the waits that an abort ends at once, as the other transfers do.
class TInterruptible {
public:
    explicit TInterruptible(bool& flag) : FFlag(flag) { FFlag = true; }
    // Clears the flag instead of restoring an earlier value, so this must not be nested inside
    // another interruptible wait.
    ~TInterruptible() { FFlag = false; }
    TInterruptible(const TInterruptible&) = delete;
    TInterruptible& operator=(const TInterruptible&) = delete;

private:
    bool& FFlag;
};

} // namespace

bool TFtpClient::SupportsRestart() const {
    if (FImpl->FUseSftp)
        return true; // every SFTP read and write names its offset
    for (const QString& feature : Features())
        if (feature.simplified().compare(QStringLiteral("REST STREAM"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool TFtpClient::RetrieveSize(const QString& path, qint64& size) {
    if (FImpl->FUseSftp) {
        TFtpListItem facts;
        if (!RetrieveFacts(path, facts) || !facts.SizeAvail)
            return false;
        size = facts.Size;
        return true;
    }
    if (!SupportsFeature(QStringLiteral("SIZE")))
        return false;
    FImpl->RequireIdle(QStringLiteral("SIZE"));
    FtpText::CheckArgument(path, QStringLiteral("SIZE"));
    // The size depends on the type: the binary size is the one a binary transfer moves.
    FImpl->SetType(FImpl->FTransferType);
    const TFtpReply reply = FImpl->Exchange(QStringLiteral("SIZE ") + path);
    return reply.Code == 213 && ParseSizeReply(reply.Text.value(0), size);
}

bool TFtpClient::RetrieveModifiedTime(const QString& path, QDateTime& time) {
    if (FImpl->FUseSftp) {
        TFtpListItem facts;
        if (!RetrieveFacts(path, facts) || !facts.ModifiedDate.isValid())
            return false;
        time = facts.ModifiedDate.toUTC();
        return true;
    }
    if (!SupportsFeature(QStringLiteral("MDTM")))
        return false;
    FImpl->RequireIdle(QStringLiteral("MDTM"));
    FtpText::CheckArgument(path, QStringLiteral("MDTM"));
    const TFtpReply reply = FImpl->Exchange(QStringLiteral("MDTM ") + path);
    return reply.Code == 213 && ParseMdtmReply(reply.Text.value(0), time);
}

void TFtpClient::TImpl::ResumeInto(TFtpDataConnection& data, QFile& file, const QString& localFile,
                                   const QString& what, const QByteArray& expectedFirst, qint64 maxBytes) {
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    const qint64 start = file.pos();
    qint64 count = 0; // bytes received
    const auto mismatch = [&](const QString& reason) {
        AbortTransfer(data);
        file.resize(start); // nothing of this transfer stays appended
        throw EFtpResumeMismatch(QStringLiteral("%1: %2").arg(FtpText::Shown(what), reason));
    };
    try {
        const TInterruptible interruptible(FInterruptible);
        for (;;) {
            const qint64 received = data.Read(buffer.data(), ChunkSize, FReadTimeout, FtpText::Shown(what));
            if (received == 0)
                break;
            if (count + received > maxBytes)
                mismatch(QStringLiteral("the server sent more than the rest of the file; it ignored the "
                                        "restart offset and sent the file from its start"));
            // The part that is sent again before the resume point is compared, not written.
            qint64 offset = 0;
            if (count < expectedFirst.size()) {
                offset = std::min(received, expectedFirst.size() - count);
                if (std::memcmp(buffer.constData(), expectedFirst.constData() + count, size_t(offset)) != 0)
                    mismatch(QStringLiteral("the bytes sent again before the resume point differ from the "
                                            "partial copy"));
            }
            const qint64 fresh = received - offset;
            TFtpLocalFile::Write(file, localFile, buffer.constData() + offset, fresh, FtpText::Shown(what));
            count += received;
            FReceivedBytes = count;
            Work(wmRead, std::max(start, start + count - expectedFirst.size()));
            CheckAbort(data, what);
        }
        if (count < expectedFirst.size())
            mismatch(QStringLiteral("the server sent less than the bytes before the resume point"));
    } catch (const TFtpWaitInterrupted&) {
        CheckAbort(data, what); // sends ABOR and raises EFtpAborted
    } catch (const EFtpAborted&) {
        throw;
    } catch (const EFtpResumeMismatch&) {
        throw;
    } catch (const EFtpError&) {
        AbortTransfer(data);
        throw;
    }
}

void TFtpClient::GetFrom(const QString& remoteFile, const QString& localFile, qint64 resumeAt, qint64 overlap,
                         qint64 remoteSize) {
    if (FImpl->FUseSftp) {
        Q_UNUSED(remoteSize); // the server's own size bounds the transfer
        FImpl->NoteSftpTransferType();
        FImpl->FWorkStart = resumeAt;
        return FImpl->RunSftp(QStringLiteral("downloading"), [&](IFtpSftpBackend& sftp) {
            sftp.Get(remoteFile, localFile, resumeAt, resumeAt > 0 ? overlap : 0, true);
        });
    }
    FtpText::CheckArgument(remoteFile, QStringLiteral("RETR"));
    const QString line = QStringLiteral("RETR ") + remoteFile;
    if (resumeAt < 0 || overlap < 0 || overlap > resumeAt || (resumeAt > 0 && remoteSize < resumeAt))
        throw EFtpInvalidArgument(QStringLiteral("%1: no valid resume point (%2 of %3 bytes, %4 compared)")
                                      .arg(FtpText::Shown(line))
                                      .arg(resumeAt)
                                      .arg(remoteSize)
                                      .arg(overlap));
    if (resumeAt > 0 && FImpl->FTransferType != ftBinary)
        throw EFtpInvalidArgument(
            QStringLiteral("%1: a download resumes in binary type only").arg(FtpText::Shown(line)));
    QFile file;
    QByteArray expectedFirst;
    TImpl::TTransferSteps steps;
    steps.Mode = wmRead;
    steps.SetsType = true;
    steps.ChecksAnnouncedSize = resumeAt == 0 && FImpl->FTransferType == ftBinary;
    steps.RestartAt = resumeAt - overlap;
    // The local file is opened only once the server has accepted the transfer.
    steps.Prepare = [&](TFtpDataConnection& data) -> qint64 {
        QString problem;
        // The partial copy is opened as it stands (never through a symbolic link); only a
        // fresh start empties it.
        const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (resumeAt == 0 ? O_TRUNC : 0);
        const int fd = ::open(TFtpNameCodec::Encode(localFile, feUtf8).constData(), flags, 0666);
        if (fd < 0)
            problem = QString::fromLocal8Bit(std::strerror(errno));
        else if (!file.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            problem = file.errorString();
            ::close(fd);
        } else if (resumeAt > 0 && file.size() < resumeAt)
            problem = QStringLiteral("it holds %1 bytes, fewer than the resume point").arg(file.size());
        else if (resumeAt > 0 && (!file.resize(resumeAt) || !file.seek(resumeAt - overlap)))
            problem = file.errorString();
        if (problem.isEmpty() && overlap > 0) {
            expectedFirst = file.read(overlap);
            if (expectedFirst.size() != overlap || !file.seek(resumeAt))
                problem = file.errorString();
        }
        if (!problem.isEmpty()) {
            FImpl->AbortTransfer(data);
            throw EFtpLocalFileError(QStringLiteral("Could not open %1 for writing (%2): %3")
                                         .arg(localFile, FtpText::Shown(line), problem));
        }
        return std::max<qint64>(remoteSize, 0); // unknown: no maximum
    };
    steps.Move = [&](TFtpDataConnection& data) {
        if (resumeAt == 0)
            FImpl->DownloadTo(data, file, localFile, line);
        else
            FImpl->ResumeInto(data, file, localFile, line, expectedFirst, remoteSize - steps.RestartAt);
    };
    steps.Complete = [&] {
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw EFtpLocalFileError(
                QStringLiteral("Could not write %1: %2").arg(localFile, file.errorString()));
    };
    steps.Failed = [&] { file.close(); }; // what arrived stays for the next try
    FImpl->FWorkStart = resumeAt;
    try {
        FImpl->RunTransfer(line, steps);
    } catch (...) {
        FImpl->FWorkStart = 0;
        throw;
    }
    FImpl->FWorkStart = 0;
    // A server that ends the data early with a success reply leaves a short copy: it stays
    // for the next try, but this one failed.
    const qint64 expected = remoteSize - steps.RestartAt;
    // The size given may be a link's own (MLST of a link, as some servers answer it): a whole
    // download that SIZE of the same path confirms byte for byte is complete.
    qint64 confirmed = -1;
    if (remoteSize >= 0 && FImpl->FTransferType == ftBinary && FImpl->FReceivedBytes != expected &&
        resumeAt == 0 && RetrieveSize(remoteFile, confirmed) && confirmed == FImpl->FReceivedBytes)
        return;
    if (remoteSize >= 0 && FImpl->FTransferType == ftBinary && FImpl->FReceivedBytes != expected)
        throw EFtpProtocolError(
            QStringLiteral("%1: the server sent %2 of the %3 bytes expected; the transfer is "
                           "incomplete")
                .arg(FtpText::Shown(line))
                .arg(FImpl->FReceivedBytes)
                .arg(expected));
}

void TFtpClient::PutFrom(const QString& localFile, const QString& remoteFile, qint64 offset) {
    if (FImpl->FUseSftp) {
        FImpl->NoteSftpTransferType();
        return FImpl->RunSftp(QStringLiteral("uploading"),
                              [&](IFtpSftpBackend& sftp) { sftp.Put(localFile, remoteFile, offset); });
    }
    if (offset <= 0) {
        Put(localFile, remoteFile);
        return;
    }
    FtpText::CheckArgument(remoteFile, QStringLiteral("STOR"));
    FImpl->RequireIdle(QStringLiteral("STOR"));
    QFile file;
    TFtpLocalFile::OpenForReading(file, localFile, QStringLiteral("uploading"));
    if (file.size() < offset || !file.seek(offset))
        throw EFtpLocalFileError(
            QStringLiteral("Could not continue uploading %1 at byte %2: it holds %3 bytes")
                .arg(localFile)
                .arg(offset)
                .arg(file.size()));
    // REST before STOR where the server restarts stores; APPE (RFC 959) where it refuses.
    bool accepted = false; // the server took the transfer command: no other try after that
    const auto run = [&](const QString& line, qint64 restartAt) {
        TImpl::TTransferSteps steps;
        steps.Mode = wmWrite;
        steps.SetsType = true;
        steps.RestartAt = restartAt;
        steps.Prepare = [&](TFtpDataConnection&) {
            accepted = true;
            return file.size();
        };
        steps.Move = [&](TFtpDataConnection& data) { FImpl->UploadFrom(data, file, line); };
        FImpl->RunTransfer(line, steps);
    };
    if (SupportsRestart()) {
        try {
            run(QStringLiteral("STOR ") + remoteFile, offset);
            return;
        } catch (const EFtpReplyError& error) {
            if (accepted || error.Code() < 500 || !file.seek(offset))
                throw;
            // Refused: REST itself (its 350 missing) or STOR after it; APPE follows.
        }
    }
    run(QStringLiteral("APPE ") + remoteFile, 0);
}
