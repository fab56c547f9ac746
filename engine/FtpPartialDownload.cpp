#include "engine/FtpPartialDownload.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ftp/FtpNameCodec.h"

namespace {

// The first line of a sidecar; a file that does not start with it is no sidecar of ours.
constexpr char InfoHeader[] = "skerry partial download 1";
// The first line of the record of a copy fetched in ranges.
constexpr char RangesHeader[] = "skerry partial download 2";
// More ranges than any download makes: a record with more is damaged.
constexpr qsizetype MaxRanges = 64;
// What every version of the header begins with: a record of ours, usable or not.
constexpr char InfoHeaderStem[] = "skerry partial download ";
// The longest suffix a name beside the target takes: the record's temporary name.
constexpr char LongestSuffix[] = ".skerry-part.info.new";
// Attempts at locking a copy whose name moved to another file between the open and the lock.
constexpr int MaxLockAttempts = 8;
// A sidecar is a few lines; anything much larger is not one.
constexpr qint64 MaxInfoBytes = 16 * 1024;

QByteArray Native(const QString& path) {
    return TFtpNameCodec::Encode(path, feUtf8);
}

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool ReadSmallFile(const QString& path, QByteArray& content) {
    // O_NOFOLLOW refuses a symbolic link at the path, and O_NONBLOCK keeps the open from hanging
    // on a FIFO that has no writer, before the type check below can reject it.
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status {};
    // Checked on the open descriptor, so the answer holds for the very file that is read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > MaxInfoBytes) {
        ::close(fd);
        return false;
    }
    content.resize(qsizetype(status.st_size));
    const ssize_t read = ::read(fd, content.data(), size_t(content.size()));
    ::close(fd);
    // A short read or an error (-1) counts as failure, so a caller never parses half a sidecar.
    return read == ssize_t(content.size());
}

bool HoldsOurRecord(const QString& infoFile) {
    QByteArray content;
    return ReadSmallFile(infoFile, content) && content.startsWith(InfoHeaderStem);
}

bool Exists(const QString& path) {
    struct stat status {};
    return ::lstat(Native(path).constData(), &status) == 0 || errno != ENOENT;
}

// The folder part of a path with its slash ("" for a bare name), and the name after it.
qsizetype NameStart(const QString& path) {
    return path.lastIndexOf(u'/') + 1;
}

// The short name beside localFile: the same for every try at the same target.
QString ShortDataFile(const QString& localFile) {
    const qsizetype start = NameStart(localFile);
    const QByteArray hash =
        QCryptographicHash::hash(Native(localFile.mid(start)), QCryptographicHash::Sha256).toHex().left(16);
    return localFile.left(start) + QStringLiteral("skerry-") + QString::fromLatin1(hash) +
           TFtpPartialDownload::DataSuffix();
}

// The reserved targets of every running batch (TReservedTargets), by their bytes, counted.
QMutex ReservedMutex;
QHash<QByteArray, int>& Reserved() {
    static QHash<QByteArray, int> reserved;
    return reserved;
}

bool IsReserved(const QString& path) {
    const QMutexLocker lock(&ReservedMutex);
    return Reserved().contains(Native(path));
}

bool WriteAll(int fd, const QByteArray& content) {
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t done = ::write(fd, content.constData() + written, size_t(content.size() - written));
        // A signal arrived before anything was written; the same bytes are tried again.
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        written += done;
    }
    return true;
}

} // namespace

// The long name where it fits and is free or ours; else the short one on the same terms.
TFtpPartialDownload::TFtpPartialDownload(const QString& localFile) {
    QStringList candidates;
    const qsizetype nameBytes = Native(localFile.mid(NameStart(localFile))).size();
    if (nameBytes + qsizetype(sizeof(LongestSuffix) - 1) <= NAME_MAX)
        candidates << localFile + DataSuffix();
    candidates << ShortDataFile(localFile);
    for (const QString& data : candidates) {
        const QString info = data + InfoSuffix();
        if (IsReserved(data))
            continue; // a file of the running batch lands there
        if (HoldsOurRecord(info) || (!Exists(data) && !Exists(info))) {
            FDataFile = data;
            FInfoFile = info;
            return;
        }
    }
}

TFtpPartialDownload::~TFtpPartialDownload() {
    Unlock();
}

QString TFtpPartialDownload::DataSuffix() {
    return QStringLiteral(".skerry-part");
}

QString TFtpPartialDownload::InfoSuffix() {
    return QStringLiteral(".info");
}

bool TFtpPartialDownload::IsPartialName(const QString& name) {
    return name.endsWith(DataSuffix()) || name.endsWith(DataSuffix() + InfoSuffix());
}

TFtpPartialDownload::TReservedTargets::TReservedTargets(const QStringList& localFiles) {
    for (const QString& file : localFiles)
        FTargets << Native(file);
    const QMutexLocker lock(&ReservedMutex);
    for (const QByteArray& target : FTargets)
        ++Reserved()[target];
}

TFtpPartialDownload::TReservedTargets::~TReservedTargets() {
    const QMutexLocker lock(&ReservedMutex);
    for (const QByteArray& target : FTargets)
        if (--Reserved()[target] <= 0)
            Reserved().remove(target);
}

bool TFtpPartialDownload::IsPartialCopy(const QString& path) {
    if (path.endsWith(DataSuffix() + InfoSuffix()))
        return HoldsOurRecord(path);
    return path.endsWith(DataSuffix()) && HoldsOurRecord(path + InfoSuffix());
}

TFtpPartialDownload::TLockResult TFtpPartialDownload::Lock(QString& error) {
    Unlock();
    if (!Usable()) {
        error = QStringLiteral("no free name for a partial copy");
        return lrFailed;
    }
    const QByteArray path = Native(FDataFile);
    for (int attempt = 0; attempt < MaxLockAttempts; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
        if (fd < 0) {
            error = SystemReason(errno);
            return lrFailed;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            error = QStringLiteral("not a regular file");
            return lrFailed;
        }
        // A file system without locks (ENOLCK, EOPNOTSUPP) still gets its download: only the
        // check before the final rename guards it then.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            return lrBusy;
        }
        // The lock counts only while the name still holds the locked file: another download
        // may have given it its final name (or removed it) between the open and the lock.
        struct stat named {};
        if (::lstat(path.constData(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            FLock = fd;
            return lrLocked;
        }
        ::close(fd);
    }
    error = QStringLiteral("the file changed while it was being locked");
    return lrFailed;
}

void TFtpPartialDownload::Unlock() {
    if (FLock < 0)
        return;
    ::close(FLock); // ends the lock
    FLock = -1;
}

bool TFtpPartialDownload::Truncate(QString& error) const {
    if (FLock >= 0 && ::ftruncate(FLock, 0) == 0)
        return true;
    error = FLock < 0 ? QStringLiteral("the partial copy is not locked") : SystemReason(errno);
    return false;
}

bool TFtpPartialDownload::LockedIdentity(dev_t& device, ino_t& inode) const {
    struct stat status {};
    if (FLock < 0 || ::fstat(FLock, &status) != 0)
        return false;
    device = status.st_dev;
    inode = status.st_ino;
    return true;
}

qint64 TFtpPartialDownload::Size() const {
    struct stat status {};
    if (!Usable() || ::lstat(Native(FDataFile).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return qint64(status.st_size);
}

namespace {

QByteArray IdentityLines(const TFtpRemoteIdentity& identity) {
    // The source's bytes as sent to the server, so a name that is not UTF-8 reads back as itself.
    QByteArray content = "\nsource=" + Native(identity.Source).toPercentEncoding("/:@[]");
    content += "\nsize=" + QByteArray::number(identity.Size);
    content += "\nmodified=" + identity.Modified.toUTC().toString(Qt::ISODateWithMs).toLatin1() + "\n";
    // Records without the line hold the server's own answer (MLST, or SIZE and MDTM).
    if (identity.FromList)
        content += "facts=list\n";
    return content;
}

// Reads the lines after the header: the identity, and "range=start-end-done" lines.
bool ParseRecord(const QList<QByteArray>& lines, TFtpRemoteIdentity& identity, QList<TFtpRangeState>* ranges) {
    TFtpRemoteIdentity read;
    bool sizeOk = false;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (key == "source") {
            read.Source = TFtpNameCodec::Decode(QByteArray::fromPercentEncoding(value));
        } else if (key == "size") {
            read.Size = value.toLongLong(&sizeOk);
        } else if (key == "modified") {
            read.Modified = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODateWithMs);
        } else if (key == "range" && ranges) {
            const QList<QByteArray> parts = value.split('-');
            bool ok[3] = {false, false, false};
            if (parts.size() != 3 || ranges->size() >= MaxRanges)
                return false;
            TFtpRangeState range{parts[0].toLongLong(&ok[0]), parts[1].toLongLong(&ok[1]),
                                 parts[2].toLongLong(&ok[2])};
            if (!ok[0] || !ok[1] || !ok[2])
                return false;
            ranges->append(range);
        } else if (key == "facts") {
            read.FromList = value == "list";
        }
    }
    if (!sizeOk || !read.IsComplete())
        return false;
    read.Modified = read.Modified.toUTC();
    identity = read;
    return true;
}

// Ranges that follow each other from 0 to size, none empty, none done beyond its end.
bool CoverFile(const QList<TFtpRangeState>& ranges, qint64 size) {
    qint64 next = 0;
    for (const TFtpRangeState& range : ranges) {
        if (range.Start != next || range.End <= range.Start || range.Done < 0 || range.Done > range.Length())
            return false;
        next = range.End;
    }
    return !ranges.isEmpty() && next == size;
}

} // namespace

bool TFtpPartialDownload::ReadIdentity(TFtpRemoteIdentity& identity) const {
    QByteArray content;
    if (!Usable() || !ReadSmallFile(FInfoFile, content))
        return false;
    const QList<QByteArray> lines = content.split('\n');
    if (lines.isEmpty() || lines.first() != InfoHeader)
        return false;
    return ParseRecord(lines, identity, nullptr);
}

bool TFtpPartialDownload::ReadRanges(TFtpRemoteIdentity& identity, QList<TFtpRangeState>& ranges) const {
    QByteArray content;
    if (!Usable() || !ReadSmallFile(FInfoFile, content))
        return false;
    const QList<QByteArray> lines = content.split('\n');
    if (lines.isEmpty() || lines.first() != RangesHeader)
        return false;
    TFtpRemoteIdentity read;
    QList<TFtpRangeState> readRanges;
    if (!ParseRecord(lines, read, &readRanges) || !CoverFile(readRanges, read.Size))
        return false;
    identity = read;
    ranges = readRanges;
    return true;
}

bool TFtpPartialDownload::WriteIdentity(const TFtpRemoteIdentity& identity, QString& error) const {
    return WriteRecord(InfoHeader + IdentityLines(identity), error);
}

bool TFtpPartialDownload::WriteRanges(const TFtpRemoteIdentity& identity, const QList<TFtpRangeState>& ranges,
                                      QString& error) const {
    QByteArray content = RangesHeader + IdentityLines(identity);
    for (const TFtpRangeState& range : ranges)
        content += "range=" + QByteArray::number(range.Start) + '-' + QByteArray::number(range.End) + '-' +
                   QByteArray::number(range.Done) + '\n';
    return WriteRecord(content, error);
}

bool TFtpPartialDownload::Preallocate(qint64 size, QString& error) const {
    if (FLock < 0) {
        error = QStringLiteral("the partial copy is not locked");
        return false;
    }
    // A sparse file of the full size: every range lands where it belongs, and no file system
    // spends time reserving (or, as tmpfs does, zeroing) blocks that the ranges fill anyway.
    struct stat status {};
    if (::fstat(FLock, &status) == 0 && status.st_size == size)
        return true;
    if (::ftruncate(FLock, off_t(size)) == 0)
        return true;
    error = SystemReason(errno);
    return false;
}

bool TFtpPartialDownload::WriteRecord(const QByteArray& content, QString& error) const {
    if (!Usable()) {
        error = QStringLiteral("no free name for a partial copy");
        return false;
    }
    // Through a temporary name: a sidecar is whole or absent, never half written.
    const QString temporary = FInfoFile + QStringLiteral(".new");
    const QByteArray temporaryPath = Native(temporary);
    const int fd =
        ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = SystemReason(errno);
        return false;
    }
    const bool written = WriteAll(fd, content);
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        error = SystemReason(written ? errno : writeError);
        ::unlink(temporaryPath.constData());
        return false;
    }
    if (::rename(temporaryPath.constData(), Native(FInfoFile).constData()) != 0) {
        error = SystemReason(errno);
        ::unlink(temporaryPath.constData());
        return false;
    }
    return true;
}

void TFtpPartialDownload::RemoveInfo() const {
    if (!Usable())
        return;
    ::unlink(Native(FInfoFile).constData());
}

void TFtpPartialDownload::Remove() const {
    if (!Usable())
        return;
    RemoveInfo();
    ::unlink(Native(FDataFile).constData());
}

TFtpPartialDownload::TDecision TFtpPartialDownload::Decide(qint64 partialSize, bool hasStoredIdentity,
                                                           const TFtpRemoteIdentity& stored,
                                                           const TFtpRemoteIdentity& now, bool restartOffered,
                                                           bool binary, QString& reason) {
    reason.clear();
    if (partialSize <= 0)
        return pdFresh;
    if (!hasStoredIdentity)
        reason = QStringLiteral("the partial copy has no usable record of the remote file");
    else if (!now.IsComplete())
        reason = QStringLiteral("the server does not tell the file's size and modification time");
    else if (stored.Source != now.Source)
        reason = QStringLiteral("the partial copy belongs to another remote file");
    else if (stored.FromList != now.FromList)
        reason = QStringLiteral("the remote file's time is known from another source than the partial copy's "
                                "record");
    else if (stored.Size != now.Size)
        reason =
            QStringLiteral("the remote file changed size since the partial copy was made (%1 bytes, now %2)")
                .arg(stored.Size)
                .arg(now.Size);
    else if (stored.Modified != now.Modified)
        reason =
            QStringLiteral("the remote file changed since the partial copy was made (modified %1, now %2)")
                .arg(stored.Modified.toString(Qt::ISODate), now.Modified.toString(Qt::ISODate));
    else if (partialSize > now.Size)
        reason = QStringLiteral("the partial copy (%1 bytes) is longer than the remote file (%2 bytes)")
                     .arg(partialSize)
                     .arg(now.Size);
    else if (!restartOffered)
        reason = QStringLiteral("the server does not offer REST STREAM");
    else if (!binary)
        reason = QStringLiteral("a download resumes in binary type only");
    return reason.isEmpty() ? pdResume : pdFresh;
}
