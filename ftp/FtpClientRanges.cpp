// Ranges of one file (RFC 3659 5: REST STREAM): REST and RETR for a part of the file, written
// at its own offsets into a local copy that several connections fill at once.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "ftp/FtpClient.h"
#include "ftp/FtpClientImpl.h"

namespace {

constexpr qint64 ChunkSize = 256 * 1024;

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of bytes at offset; the reason in error when the system refuses.
bool WriteAt(int fd, const char* bytes, qint64 size, qint64 offset, int& error) {
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, bytes, size_t(size), off_t(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            error = done < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += done;
        size -= done;
        offset += done;
    }
    return true;
}

bool ReadAt(int fd, QByteArray& bytes, qint64 offset) {
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t done = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), off_t(offset + got));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        got += done;
    }
    return true;
}

} // namespace

bool TFtpClient::TImpl::RangeInto(TFtpDataConnection& data, int fd, qint64 offset, qint64 length,
                                  const QByteArray& expectedFirst, bool toEnd, const QString& what,
                                  const std::function<void(qint64)>& onWritten) {
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    const qint64 wanted = expectedFirst.size() + length; // bytes this transfer must bring
    qint64 count = 0;
    // The handler below stops the transfer (ABOR) for every error but a mismatch.
    const auto fail = [&](const QString& reason) {
        throw EFtpProtocolError(QStringLiteral("%1: %2").arg(FtpText::Shown(what), reason));
    };
    try {
        const TInterruptibleScope interruptible(FInterruptible, true);
        while (count < wanted || toEnd) {
            // Past the range's end only a range that reaches the file's end reads on: to see
            // the end of the data, and any byte beyond the size it was told.
            const qint64 ask = count < wanted ? std::min(ChunkSize, wanted - count) : ChunkSize;
            const qint64 received = data.Read(buffer.data(), ask, FReadTimeout, FtpText::Shown(what));
            if (received == 0)
                break;
            if (count + received > wanted)
                fail(
                    QStringLiteral("the server sent more than %1 bytes; the file grew, or the server ignored "
                                   "the restart offset")
                        .arg(wanted));
            qint64 skip = 0;
            if (count < expectedFirst.size()) {
                skip = std::min(received, expectedFirst.size() - count);
                if (std::memcmp(buffer.constData(), expectedFirst.constData() + count, size_t(skip)) != 0) {
                    AbortTransfer(data);
                    throw EFtpResumeMismatch(
                        QStringLiteral("%1: the bytes sent again before the resume point differ from the "
                                       "partial copy")
                            .arg(FtpText::Shown(what)));
                }
            }
            const qint64 position = count + skip - expectedFirst.size(); // within the range
            int error = 0;
            if (!WriteAt(fd, buffer.constData() + skip, received - skip, offset + position, error))
                throw EFtpLocalFileError(
                    QStringLiteral("Could not write %1: %2").arg(FtpText::Shown(what), SystemReason(error)));
            count += received;
            FReceivedBytes = count;
            if (onWritten && count > expectedFirst.size())
                onWritten(count - expectedFirst.size());
            Work(wmRead, count);
            CheckAbort(data, what);
        }
        if (count < wanted)
            fail(QStringLiteral("the server sent %1 of the %2 bytes of the range; the transfer is incomplete")
                     .arg(count)
                     .arg(wanted));
        if (toEnd)
            return false;
    } catch (const TFtpWaitInterrupted&) {
        GiveUpTransfer(data, what);
    } catch (const EFtpAborted&) {
        throw;
    } catch (const EFtpResumeMismatch&) {
        throw;
    } catch (const EFtpError&) {
        AbortTransfer(data);
        throw;
    }
    // The range is whole and the server is still sending: ABOR with the data connection
    // closed (RFC 959 4.1.3). Its replies (426 then 225/226, or a 226 that came first) are read
    // now, so the next command of this connection meets none of them.
    AbortTransfer(data);
    if (!FControl.IsOpen())
        FNotices.append(
            QStringLiteral("%1: the server's replies after ABOR were out of step; the connection was "
                           "closed")
                .arg(FtpText::Shown(what)));
    return true;
}

void TFtpClient::GetRange(const QString& remoteFile, int fd, qint64 offset, qint64 length, qint64 overlap,
                          bool toEnd, const std::function<void(qint64 written)>& onWritten) {
    if (FImpl->FUseSftp) {
        Q_UNUSED(toEnd); // every range is read to its last byte alike
        FImpl->NoteSftpTransferType();
        return FImpl->RunSftp(QStringLiteral("downloading a range"), [&](IFtpSftpBackend& sftp) {
            sftp.GetRange(remoteFile, fd, offset, length, overlap, onWritten);
        });
    }
    FtpText::CheckArgument(remoteFile, QStringLiteral("RETR"));
    const QString line = QStringLiteral("RETR ") + remoteFile;
    if (offset < 0 || length <= 0 || overlap < 0 || overlap > offset)
        throw EFtpInvalidArgument(QStringLiteral("%1: no valid range (%2 bytes at %3, %4 compared)")
                                      .arg(FtpText::Shown(line))
                                      .arg(length)
                                      .arg(offset)
                                      .arg(overlap));
    if (FImpl->FTransferType != ftBinary)
        throw EFtpInvalidArgument(
            QStringLiteral("%1: a range is fetched in binary type only").arg(FtpText::Shown(line)));
    QByteArray expectedFirst(overlap, Qt::Uninitialized);
    if (overlap > 0 && !ReadAt(fd, expectedFirst, offset - overlap))
        throw EFtpLocalFileError(QStringLiteral("Could not read the partial copy for %1 before byte %2")
                                     .arg(FtpText::Shown(line))
                                     .arg(offset));
    bool settled = false;
    TImpl::TTransferSteps steps;
    steps.Mode = wmRead;
    steps.SetsType = true;
    steps.RestartAt = offset - overlap;
    steps.SettledByMove = &settled;
    steps.Prepare = [&](TFtpDataConnection&) -> qint64 { return overlap + length; };
    steps.Move = [&](TFtpDataConnection& data) {
        settled = FImpl->RangeInto(data, fd, offset, length, expectedFirst, toEnd, line, onWritten);
    };
    FImpl->RunTransfer(line, steps);
}
