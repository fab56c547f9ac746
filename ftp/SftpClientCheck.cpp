// TSftpClient: reading ranges back (the overlap check of a resume) and the integrity check of
// a transferred file by the check-file extension (draft-ietf-secsh-filexfer-extensions-00 3,
// also draft-ietf-secsh-filexfer-13 9.1.2) or, where the server offers none, by size.
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ftp/SftpClient.h"
#include "ftp/SftpClientImpl.h"

namespace {

// Ties the hash name used in the protocol to Qt's algorithm and to its digest length in bytes.
// CheckFile compares the length with what the server sent before it compares digests.
struct THashAlgorithm {
    const char* Name;
    QCryptographicHash::Algorithm Algorithm;
    int Length;
};

// Strongest first: the server takes the first one of the list it knows.
constexpr THashAlgorithm HashAlgorithms[] = {
    {"sha512", QCryptographicHash::Sha512, 64}, {"sha384", QCryptographicHash::Sha384, 48},
    {"sha256", QCryptographicHash::Sha256, 32}, {"sha224", QCryptographicHash::Sha224, 28},
    {"sha1", QCryptographicHash::Sha1, 20},     {"md5", QCryptographicHash::Md5, 16},
};

// Looks a name up without regard to case, so "SHA256" finds the "sha256" entry. The result points
// into the constant table above: it stays valid for the whole run and is not to be freed. An
// unknown name gives nullptr, which callers have to test.
const THashAlgorithm* AlgorithmNamed(const QString& name) {
    for (const THashAlgorithm& algorithm : HashAlgorithms)
        if (name.compare(QLatin1String(algorithm.Name), Qt::CaseInsensitive) == 0)
            return &algorithm;
    return nullptr;
}

// Used both as the key into FExtensionData and as the string that may open the server's answer.
const QString CheckFileExtension = QStringLiteral("check-file");
// The local file is hashed in pieces of this size, and a stop is looked for after each piece.
constexpr qint64 HashBlock = 1024 * 1024;

} // namespace

// Returns the index of the first byte that differs, or -1 when both arrays are equal. "abcd"
// against "abXd" gives 2, and two empty arrays give -1. The index counts from the start of the
// arrays, so callers add the file offset themselves.
qint64 SftpFirstDifference(const QByteArray& first, const QByteArray& second) {
    const qsizetype common = qMin(first.size(), second.size());
    const auto [at, unused] =
        std::mismatch(first.constBegin(), first.constBegin() + common, second.constBegin());
    (void)unused;
    if (at != first.constBegin() + common)
        return qint64(at - first.constBegin());
    // The common part is equal here, so a difference in length counts as a difference right after
    // the shorter array: "abc" against "abcde" gives 3. The resume checks rely on this to notice a
    // remote file that ends too early.
    return first.size() == second.size() ? -1 : qint64(common);
}

// Ranges -------------------------------------------------------------------------------------

QByteArray TSftpClient::TImpl::ReadHandleRange(const QByteArray& handle, qint64 offset, qint64 length,
                                               const QString& what) {
    // Several reads are kept under way on one open handle and each answer is placed by its own
    // offset, so the order of arrival does not matter. The settings are clamped first: a chunk
    // lies between 1 KiB and 256 KiB, and at least one request is in flight.
    const qint64 chunk = qBound(1024, FOwner.FSettings.ChunkSize, 256 * 1024);
    const int inFlight = qBound(1, FOwner.FSettings.RequestsInFlight, 1024);
    // Sized for the whole range at once, so that an answer can be copied to its final place before
    // the ones ahead of it arrive.
    QByteArray bytes(qsizetype(length), '\0');
    qint64 endAt = offset + length; // lowered where the server reports the end of the file
    qint64 next = offset;
    QHash<quint32, std::pair<qint64, qint64>> outstanding; // id -> offset, length
    QList<std::pair<qint64, qint64>> gaps;                 // the rest of short reads
    // End of the furthest data received so far. It exposes a server that sends data and then
    // reports an end of file in front of it.
    qint64 dataEnd = offset;
    for (;;) {
        // Remainders of short reads go out before new ranges. Without any of them, a range of
        // 100000 bytes with a chunk of 32768 is asked for as three reads of 32768 and one of 1696.
        while (outstanding.size() < inFlight) {
            std::pair<qint64, qint64> range;
            if (!gaps.isEmpty())
                range = gaps.takeFirst();
            else if (next < endAt)
                range = {next, qMin(chunk, endAt - next)};
            else
                break;
            // A remainder starts below next, since it lies inside a range already asked for. Only
            // a new range therefore moves next forward.
            if (range.first == next)
                next += range.second;
            const quint32 id = NextId();
            TSftpPacketWriter request(Sftp::fxpRead);
            request.Uint32(id).String(handle).Uint64(quint64(range.first)).Uint32(quint32(range.second));
            Send(request.Packet());
            outstanding.insert(id, range);
        }
        // Nothing is left to ask for and no answer is owed. A length of 0 ends here in the first
        // round and gives an empty array.
        if (outstanding.isEmpty())
            break;
        const TReply reply = Receive();
        const auto [rangeOffset, rangeLength] = TakeAnswered(outstanding, reply, what);
        // The answers still owed are read before the error leaves. Otherwise the next request on
        // this session would meet one of them, and AwaitReply closes the session on a foreign id.
        const auto fail = [&](const QString& message) {
            Drain(int(outstanding.size()));
            throw EFtpProtocolError(message);
        };
        if (reply.Type == Sftp::fxpData) {
            const QByteArray data = TSftpPacketReader(reply.Payload).String();
            // An empty answer would put the same range back into gaps without end, and a longer
            // one than asked for would be copied past its place in the buffer.
            if (data.isEmpty() || data.size() > rangeLength)
                fail(QStringLiteral("%1: the server sent %2 bytes for a read of %3")
                         .arg(what)
                         .arg(data.size())
                         .arg(rangeLength));
            const qint64 end = rangeOffset + data.size();
            // Ranges are cut to the wanted length when they are sent, so this can only happen
            // after an end of file lowered endAt.
            if (end > endAt)
                fail(QStringLiteral("%1: the server sent data beyond the end of the file it reported")
                         .arg(what));
            std::copy(data.constBegin(), data.constEnd(), bytes.begin() + (rangeOffset - offset));
            // A read of 32768 at byte 0 answered with 20000 bytes leaves the remainder {20000,
            // 12768} to be asked for.
            if (data.size() < rangeLength)
                gaps.append({end, rangeLength - data.size()});
            dataEnd = qMax(dataEnd, end);
        } else if (reply.Type == Sftp::fxpStatus &&
                   TSftpPacketReader(reply.Payload).Uint32() == Sftp::fxEof) {
            // Several reads past the end may each be answered with end of file, so the lowest
            // offset wins. Reads at 65536 and 50000 that both report it set the end to 50000.
            endAt = qMin(endAt, rangeOffset);
            if (dataEnd > endAt)
                fail(QStringLiteral(
                         "%1: the server reported the end of the file at %2 after sending data up to %3")
                         .arg(what)
                         .arg(endAt)
                         .arg(dataEnd));
            // Remainders at or past the end would only bring further end-of-file answers.
            gaps.removeIf([&](const std::pair<qint64, qint64>& gap) { return gap.first >= endAt; });
        } else {
            // RaiseStatus throws in every case. The error is caught just long enough to read the
            // answers still owed, then goes on with its type unchanged.
            try {
                RaiseStatus(reply, what);
            } catch (const EFtpError&) {
                Drain(int(outstanding.size()));
                throw;
            }
        }
    }
    // Cuts off the unfilled tail. A result shorter than length is how the caller learns that the
    // file ended inside the range; it is not an error here.
    bytes.truncate(qsizetype(endAt - offset));
    return bytes;
}

// Opens its own read handle, so it can be used while another handle to the same file is open. The
// result is shorter than length where the remote file ends first, and empty when offset lies at or
// past the end.
QByteArray TSftpClient::ReadRange(const QString& remoteFile, qint64 offset, qint64 length) {
    const TOperation operation(*this);
    const QString what =
        QStringLiteral("reading %1 bytes of %2 at byte %3").arg(length).arg(remoteFile).arg(offset);
    // The whole result is held in memory, hence the upper bound of 64 MiB.
    if (offset < 0 || length < 0 || length > 64 * 1024 * 1024)
        throw EFtpInvalidArgument(QStringLiteral("%1: not a range that is read back").arg(what));
    const QByteArray handle = FImpl->OpenHandle(SftpPathBytes(remoteFile), Sftp::fxfRead, what);
    QByteArray bytes;
    try {
        bytes = FImpl->ReadHandleRange(handle, offset, length, what);
    } catch (const EFtpError&) {
        // ReleaseHandle keeps its own errors to itself, so the caller sees the failure of the
        // read. After a good read CloseHandle is used instead, and there a refusal is reported.
        FImpl->ReleaseHandle(handle, what);
        throw;
    }
    FImpl->CloseHandle(handle, what);
    return bytes;
}

// Copies the remote bytes from offset up to offset + length into fd at the same positions. pread
// and pwrite leave the file position of fd alone, and fd is neither opened nor closed here. With
// an overlap, the bytes just before offset must first agree with the remote file.
void TSftpClient::GetRange(const QString& remoteFile, int fd, qint64 offset, qint64 length, qint64 overlap,
                           const std::function<void(qint64 written)>& onWritten) {
    const TOperation operation(*this);
    const QString what =
        QStringLiteral("downloading bytes %1 to %2 of %3").arg(offset).arg(offset + length).arg(remoteFile);
    // An overlap larger than offset would begin before the start of the file.
    if (offset < 0 || length < 0 || overlap < 0 || overlap > offset)
        throw EFtpInvalidArgument(QStringLiteral("%1: not a range that can be fetched").arg(what));
    const QByteArray handle = FImpl->OpenHandle(SftpPathBytes(remoteFile), Sftp::fxfRead, what);
    const auto closeRemote = qScopeGuard([&] { FImpl->ReleaseHandle(handle, what); });
    if (overlap > 0) {
        QByteArray localPart(qsizetype(overlap), '\0');
        if (::pread(fd, localPart.data(), size_t(overlap), off_t(offset - overlap)) != ssize_t(overlap))
            throw EFtpLocalFileError(QStringLiteral("%1: cannot read the local copy before byte %2: %3")
                                         .arg(what)
                                         .arg(offset)
                                         .arg(QString::fromLocal8Bit(std::strerror(errno))));
        // A remote file that ends inside the overlap is a mismatch too. If only 1000 of 4096 bytes
        // come back and they agree, the difference is 1000, because the lengths differ.
        const qint64 difference =
            SftpFirstDifference(localPart, FImpl->ReadHandleRange(handle, offset - overlap, overlap, what));
        if (difference >= 0)
            throw EFtpResumeMismatch(
                QStringLiteral("%1: the %2 bytes before it differ from the local copy (first "
                               "at byte %3); it is not a part of this file")
                    .arg(what)
                    .arg(overlap)
                    .arg(offset - overlap + difference));
    }
    // Pieces of several megabytes, each read with its requests in flight, keep what is held in
    // memory bounded while a segment may span a large part of a file.
    const qint64 piece = qMax<qint64>(qint64(qBound(1024, FSettings.ChunkSize, 256 * 1024)) *
                                          qBound(1, FSettings.RequestsInFlight, 1024) * 2,
                                      1024 * 1024);
    FImpl->FTransferring = true;
    const auto idle = qScopeGuard([&] { FImpl->FTransferring = false; });
    qint64 written = 0;
    // With a ChunkSize of 32768 and 64 requests in flight a piece is 4 MiB. The pieces follow one
    // another, so the bytes from offset up to offset + written are complete at the top of each
    // round.
    while (written < length) {
        // A stop is acted on between pieces. The reads of a piece under way are not cut short by
        // it unless the server falls silent.
        if (FImpl->FAbort)
            throw EFtpAborted(QStringLiteral("%1 stopped after %2 bytes").arg(what).arg(written));
        const qint64 want = qMin(piece, length - written);
        const QByteArray data = FImpl->ReadHandleRange(handle, offset + written, want, what);
        // The caller asked for a range that has to exist in full, so a file that ends early is an
        // error here, unlike in ReadRange.
        if (data.size() < want)
            throw EFtpProtocolError(QStringLiteral("%1: the file ended at byte %2")
                                        .arg(what)
                                        .arg(offset + written + data.size()));
        // pwrite may take fewer bytes than offered, so the rest is offered again. A result of 0
        // counts as failure, or the loop could turn forever.
        for (qsizetype at = 0; at < data.size();) {
            const ssize_t done =
                ::pwrite(fd, data.constData() + at, size_t(data.size() - at), off_t(offset + written + at));
            if (done <= 0)
                throw EFtpLocalFileError(QStringLiteral("%1: cannot write the local copy: %2")
                                             .arg(what, QString::fromLocal8Bit(std::strerror(errno))));
            at += done;
        }
        written += want;
        // Called once the piece has been written to fd. The count starts at offset and leaves the
        // overlap out.
        if (onWritten)
            onWritten(written);
    }
}

// Compares up to length bytes from offset on in both files. The result counts from offset, not
// from the start of the file, and -1 means no difference. ReadRange takes a TOperation of its own,
// so these have to nest.
qint64 TSftpClient::FirstDifference(const QString& localFile, const QString& remoteFile, qint64 offset,
                                    qint64 length) {
    const TOperation operation(*this);
    QFile local(localFile);
    if (!local.open(QIODevice::ReadOnly) || (offset > 0 && !local.seek(offset)))
        throw EFtpLocalFileError(QStringLiteral("cannot read %1: %2").arg(localFile, local.errorString()));
    // Shorter than length where the local file ends. Two files that end at the same place with the
    // same bytes therefore compare as equal.
    const QByteArray localPart = local.read(length);
    return SftpFirstDifference(localPart, ReadRange(remoteFile, offset, length));
}

// Integrity ----------------------------------------------------------------------------------

bool TSftpClient::SupportsVerification() const {
    // The connection is tested first; after that the extension's data is read as a comma-separated
    // list of hash names.
    if (!Connected() || !FImpl->FExtensionData.contains(CheckFileExtension))
        return false;
    const QString offered = QString::fromUtf8(FImpl->FExtensionData.value(CheckFileExtension)).trimmed();
    if (offered.isEmpty())
        return true; // the server names no hashes: it picks from the ones asked for
    // One shared hash is enough: "md5,crc32" gives true because of md5, "crc32" alone gives false.
    for (const QString& name : offered.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (AlgorithmNamed(name.trimmed()))
            return true;
    return false;
}

// Asks the server for a hash of the whole remote file, hashes the local file in the meantime and
// compares the two. A server that cannot or will not answer is no exception: the result comes back
// with the reason in ServerReply and Outcome untouched. Local read errors, a stop and a lost
// session are thrown.
TFtpVerification TSftpClient::CheckFile(const QString& localFile, const QString& remoteFile) {
    const TOperation operation(*this);
    TFtpVerification result;
    if (!SupportsVerification()) {
        result.ServerReply = QStringLiteral("the server offers no check-file extension with a known hash");
        return result;
    }
    const QString what = QStringLiteral("checking %1").arg(remoteFile);
    const QByteArray remoteBytes = SftpPathBytes(remoteFile);
    QFile local(localFile);
    if (!local.open(QIODevice::ReadOnly))
        throw EFtpLocalFileError(
            QStringLiteral("%1: cannot read %2: %3").arg(what, localFile, local.errorString()));
    // The hashes the server named, in this client's order; all of them when it named none.
    QStringList asked;
    const QStringList offered = QString::fromUtf8(FImpl->FExtensionData.value(CheckFileExtension))
                                    .split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The table decides the order, not the server: an offer of "md5,sha256" is asked for as
    // "sha256,md5".
    for (const THashAlgorithm& algorithm : HashAlgorithms) {
        const QString name = QLatin1String(algorithm.Name);
        if (offered.isEmpty() || std::any_of(offered.begin(), offered.end(), [&](const QString& item) {
                return item.trimmed().compare(name, Qt::CaseInsensitive) == 0;
            }))
            asked << name;
    }
    const QByteArray askedList = asked.join(QLatin1Char(',')).toLatin1();

    // The server hashes while the local file is hashed here.
    QByteArray handle;
    // Sends without waiting and returns the id to wait for later. The lambda sees handle by
    // reference, so handle has to be filled before the call with byHandle true.
    const auto sendRequest = [&](bool byHandle) {
        const quint32 id = FImpl->NextId();
        TSftpPacketWriter request(Sftp::fxpExtended);
        request.Uint32(id)
            .String(byHandle ? QByteArrayLiteral("check-file-handle") : QByteArrayLiteral("check-file-name"))
            .String(byHandle ? handle : remoteBytes)
            .String(askedList)
            .Uint64(0)  // from the start
            .Uint64(0)  // to the end
            .Uint32(0); // one hash of the whole range
        FImpl->Send(request.Packet());
        return id;
    };
    const auto closeHandle = qScopeGuard([&] {
        if (!handle.isEmpty())
            FImpl->ReleaseHandle(handle, what);
    });
    quint32 id = sendRequest(false);
    QHash<QString, QByteArray> localDigests; // computed once, for the hashes asked for
    {
        // Which hash the server picks is known only from its answer, so one pass over the file
        // feeds all the hashes asked for.
        QList<QCryptographicHash*> hashes;
        for (const QString& name : asked)
            hashes << new QCryptographicHash(AlgorithmNamed(name)->Algorithm);
        const auto freeHashes = qScopeGuard([&] { qDeleteAll(hashes); });
        FImpl->FTransferring = true;
        const auto idle = qScopeGuard([&] { FImpl->FTransferring = false; });
        while (!local.atEnd()) {
            const QByteArray block = local.read(HashBlock);
            if (block.isEmpty() && local.error() != QFileDevice::NoError)
                throw EFtpLocalFileError(
                    QStringLiteral("%1: cannot read %2: %3").arg(what, localFile, local.errorString()));
            for (QCryptographicHash* hash : hashes)
                hash->addData(block);
            if (FImpl->FAbort) {
                // The answer to the request is still owed. Its id is noted so that ReceivePacket
                // drops it when it comes, and the session can go on.
                FImpl->Abandon(id);
                throw EFtpAborted(QStringLiteral("%1 stopped while the local file was hashed").arg(what));
            }
        }
        // hashes was filled in the order of asked, so one index fits both lists.
        for (qsizetype index = 0; index < asked.size(); ++index)
            localDigests.insert(asked[index], hashes[index]->result());
    }

    TImpl::TReply reply = FImpl->AwaitReply(id, what);
    // A server that knows only the handle form answers the name form as unsupported.
    if (reply.Type == Sftp::fxpStatus && TSftpPacketReader(reply.Payload).Uint32() == Sftp::fxOpUnsupported) {
        // The request is repeated with an open handle in place of the path. The local digests are
        // kept, so the file is not read a second time.
        handle = FImpl->OpenHandle(remoteBytes, Sftp::fxfRead, what);
        id = sendRequest(true);
        reply = FImpl->AwaitReply(id, what);
    }
    if (reply.Type == Sftp::fxpStatus) {
        // A refusal by the server becomes the text of the result. Other errors, such as a broken
        // status packet, still go to the caller.
        try {
            FImpl->RaiseStatus(reply, what);
        } catch (const ESftpStatusError& error) {
            result.ServerReply = error.Message();
        }
        return result;
    }
    if (reply.Type != Sftp::fxpExtendedReply) {
        result.ServerReply =
            QStringLiteral("%1: the server answered with packet type %2").arg(what).arg(reply.Type);
        return result;
    }
    // "check-file", the hash used, then the hash itself up to the end of the packet.
    const auto unusable = [&](const QString& reason) {
        result.ServerReply = QStringLiteral("%1: the server's answer is unusable: %2").arg(what, reason);
        return result;
    };
    QString algorithmName;
    QByteArray digest;
    try {
        TSftpPacketReader reader(reply.Payload);
        QString first = QString::fromUtf8(reader.String());
        // Some answers may start directly with the hash name; then the first string is that name
        // already.
        algorithmName = first == CheckFileExtension ? QString::fromUtf8(reader.String()) : first;
        // What is left after the strings: the payload less what was read.
        TSftpPacketReader counter(reply.Payload);
        // Each string takes 4 bytes of length plus its text. "check-file" and "sha256" use 14 and
        // 10 bytes, so the digest starts at byte 24 of the payload. It has no length of its own
        // and runs to the end.
        qsizetype used = 4 + counter.String().size();
        if (first == CheckFileExtension)
            used += 4 + counter.String().size();
        digest = reply.Payload.mid(used);
    } catch (const EFtpProtocolError& error) {
        return unusable(error.Message());
    }
    const THashAlgorithm* algorithm = AlgorithmNamed(algorithmName);
    // Only the hashes asked for have a local digest to compare with.
    if (!algorithm || !asked.contains(QLatin1String(algorithm->Name)))
        return unusable(
            QStringLiteral("it used the hash \"%1\", which was not asked for").arg(algorithmName));
    // Catches a digest that was cut short or is followed by more data, before it could be taken
    // for a real difference between the files.
    if (digest.size() != algorithm->Length)
        return unusable(QStringLiteral("a %1 hash of %2 bytes instead of %3")
                            .arg(QLatin1String(algorithm->Name))
                            .arg(digest.size())
                            .arg(algorithm->Length));
    result.Command = QStringLiteral("check-file ") + QLatin1String(algorithm->Name);
    result.LocalDigest = QString::fromLatin1(localDigests.value(QLatin1String(algorithm->Name)).toHex());
    result.ServerDigest = QString::fromLatin1(digest.toHex());
    result.ServerReply =
        QStringLiteral("check-file %1 %2").arg(QLatin1String(algorithm->Name), result.ServerDigest);
    // Both digests were written by toHex, so comparing the strings compares the bytes.
    result.Outcome = result.LocalDigest == result.ServerDigest ? voSame : voDifferent;
    return result;
}

// Compares the sizes first and asks for a hash only when they agree or the remote size is unknown.
// A missing local file is an error, while a difference is reported in the result.
TSftpClient::TTransferCheck TSftpClient::CheckTransfer(const QString& localFile, const QString& remoteFile) {
    const TOperation operation(*this);
    TTransferCheck check;
    const QFileInfo info(localFile);
    if (!info.exists())
        throw EFtpLocalFileError(QStringLiteral("checking %1: %2 does not exist").arg(remoteFile, localFile));
    check.LocalSize = info.size();
    const TFtpListItem remote = Stat(remoteFile);
    // -1 stands for a size the server did not send; the hash is then the only evidence.
    check.RemoteSize = remote.SizeAvail ? remote.Size : -1;
    if (check.RemoteSize >= 0 && check.RemoteSize != check.LocalSize) {
        check.Hash.ServerReply = QStringLiteral("not hashed: the sizes differ");
        return check; // no hash can make them the same
    }
    check.Hash = CheckFile(localFile, remoteFile);
    return check;
}
