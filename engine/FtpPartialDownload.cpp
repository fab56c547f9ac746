/*
 * Manages the two files that let a broken download continue: the data received so far and a small
 * text sidecar that records which remote file it came from. An object holds only the two paths, so
 * each call looks at the disk afresh. WriteIdentity stores the source, size and modification time,
 * and ReadIdentity loads them again. Decide touches no file: it weighs the stored identity against
 * the current one and answers whether to resume or start over, with a reason for the log.
 */
#include "engine/FtpPartialDownload.h"

#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ftp/FtpNameCodec.h"

namespace {

// The first line of a sidecar; a file that does not start with it is no sidecar of ours.
constexpr char InfoHeader[] = "skerry partial download 1";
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

// For "a.iso" the data goes to "a.iso.skerry-part" and the record to "a.iso.skerry-part.info".
TFtpPartialDownload::TFtpPartialDownload(const QString& localFile)
    : FDataFile(localFile + DataSuffix()), FInfoFile(localFile + DataSuffix() + InfoSuffix()) {}

QString TFtpPartialDownload::DataSuffix() {
    return QStringLiteral(".skerry-part");
}

QString TFtpPartialDownload::InfoSuffix() {
    return QStringLiteral(".info");
}

bool TFtpPartialDownload::IsPartialName(const QString& name) {
    return name.endsWith(DataSuffix()) || name.endsWith(DataSuffix() + InfoSuffix());
}

qint64 TFtpPartialDownload::Size() const {
    struct stat status {};
    // lstat does not follow links, so a symbolic link at the data path counts as 0 bytes, which
    // Decide takes as nothing to resume.
    if (::lstat(Native(FDataFile).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return qint64(status.st_size);
}

bool TFtpPartialDownload::ReadIdentity(TFtpRemoteIdentity& identity) const {
    QByteArray content;
    if (!ReadSmallFile(FInfoFile, content))
        return false;
    const QList<QByteArray> lines = content.split('\n');
    if (lines.isEmpty() || lines.first() != InfoHeader)
        return false;
    TFtpRemoteIdentity read;
    bool sizeOk = false;
    for (const QByteArray& line : lines.mid(1)) {
        // Cut at the first "=", so a value may hold more of them. Lines without a key, such as the
        // empty piece after the last newline, are skipped, and unknown keys are ignored.
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (key == "source")
            read.Source = QUrl::fromPercentEncoding(value);
        else if (key == "size")
            read.Size = value.toLongLong(&sizeOk);
        else if (key == "modified")
            read.Modified = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODateWithMs);
    }
    // sizeOk stays false when the size line is missing or no number. The caller's identity is
    // assigned only after this check, so a failure leaves it unchanged.
    if (!sizeOk || !read.IsComplete())
        return false;
    read.Modified = read.Modified.toUTC();
    identity = read;
    return true;
}

bool TFtpPartialDownload::WriteIdentity(const TFtpRemoteIdentity& identity, QString& error) const {
    QByteArray content(InfoHeader);
    // Percent-encoding turns a newline in the source into %0A, so a remote name cannot add lines
    // to the record.
    content += "\nsource=" + QUrl::toPercentEncoding(identity.Source, "/:@");
    content += "\nsize=" + QByteArray::number(identity.Size);
    // Milliseconds are kept because Decide compares the times for equality.
    content += "\nmodified=" + identity.Modified.toUTC().toString(Qt::ISODateWithMs).toLatin1() + "\n";
    // Through a temporary name: a sidecar is whole or absent, never half written.
    const QString temporary = FInfoFile + QStringLiteral(".new");
    const QByteArray temporaryPath = Native(temporary);
    // O_TRUNC lets a temporary file left by an interrupted run be reused.
    const int fd =
        ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = SystemReason(errno);
        return false;
    }
    const bool written = WriteAll(fd, content);
    // Saved at once, since the close below may overwrite errno.
    const int writeError = errno;
    // close can report a write error that came late, so it counts as a failed write too.
    if (::close(fd) != 0 || !written) {
        error = SystemReason(written ? errno : writeError);
        ::unlink(temporaryPath.constData());
        return false;
    }
    // Both names lie in the same folder, so the rename replaces an older sidecar in one step.
    if (::rename(temporaryPath.constData(), Native(FInfoFile).constData()) != 0) {
        error = SystemReason(errno);
        ::unlink(temporaryPath.constData());
        return false;
    }
    return true;
}

void TFtpPartialDownload::RemoveInfo() const {
    ::unlink(Native(FInfoFile).constData());
}

void TFtpPartialDownload::Remove() const {
    // The record goes first: if only this step succeeds, the data left behind has no identity and
    // Decide starts afresh.
    RemoveInfo();
    ::unlink(Native(FDataFile).constData());
}

TFtpPartialDownload::TDecision TFtpPartialDownload::Decide(qint64 partialSize, bool hasStoredIdentity,
                                                           const TFtpRemoteIdentity& stored,
                                                           const TFtpRemoteIdentity& now, bool restartOffered,
                                                           bool binary, QString& reason) {
    // An empty reason together with pdFresh means there was no partial copy, so nothing needs
    // explaining.
    reason.clear();
    if (partialSize <= 0)
        return pdFresh;
    // The order matters: the stored and current identities must both be usable before their fields
    // are compared, and the first failing check gives the reason. With 1000 bytes recorded and
    // unchanged, a partial copy of 400 or of exactly 1000 passes the size checks, while one of
    // 1200 is refused as too long.
    if (!hasStoredIdentity)
        reason = QStringLiteral("the partial copy has no usable record of the remote file");
    else if (!now.IsComplete())
        reason = QStringLiteral("the server does not tell the file's size and modification time");
    else if (stored.Source != now.Source)
        reason = QStringLiteral("the partial copy belongs to another remote file");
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
    // No reason found means no check objected, so the text doubles as the verdict.
    return reason.isEmpty() ? pdResume : pdFresh;
}
