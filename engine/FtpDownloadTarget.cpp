#include "engine/FtpDownloadTarget.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/FtpPartialDownload.h"
#include "ftp/FtpLocalFile.h"

namespace {

// Attempts at a free name: a temporary file, and "name (n).ext" beside the target.
constexpr int MaxTemporaryAttempts = 16;
constexpr int MaxNumberedNames = 1000;

QByteArray Native(const QString& path) {
    return TFtpLocalFile::NativePath(path);
}

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder part of a path, as text: the path may hold bytes that no QDir call could name.
QString FolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// The file system cannot rename without replacing, or cannot link: the next way is tried.
bool Unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM;
}

} // namespace

TFtpDownloadTarget::TFtpDownloadTarget(const QString& localFile) : FLocalFile(localFile) {
    struct stat status {};
    if (::lstat(Native(localFile).constData(), &status) != 0)
        return;
    FState = S_ISDIR(status.st_mode) ? tsFolder : tsFile;
    FDevice = status.st_dev;
    FInode = status.st_ino;
    FChanged = status.st_ctim;
}

TFtpDownloadTarget::~TFtpDownloadTarget() {
    Discard();
}

bool TFtpDownloadTarget::CreateTemporary(QString& error) {
    const QString folder = FolderOf(FLocalFile);
    for (int attempt = 0; attempt < MaxTemporaryAttempts; ++attempt) {
        // The form of the partial copy's short name, with a random part: a fresh copy is never
        // continued, and is named like every other copy a download writes.
        const QString name =
            folder +
            QStringLiteral("/skerry-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QChar(u'0')) +
            TFtpPartialDownload::DataSuffix();
        const int fd = ::open(Native(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat status {};
            const bool known = ::fstat(fd, &status) == 0;
            const int reason = errno;
            ::close(fd);
            if (!known) {
                ::unlink(Native(name).constData());
                error = SystemReason(reason);
                return false;
            }
            FTemporary = name;
            FTemporaryDevice = status.st_dev;
            FTemporaryInode = status.st_ino;
            return true;
        }
        if (errno != EEXIST) {
            error = SystemReason(errno);
            return false;
        }
    }
    error = QStringLiteral("no free name");
    return false;
}

void TFtpDownloadTarget::Discard() {
    if (FTemporary.isEmpty())
        return;
    // Whatever took the temporary name's place (a link, another file) is not ours to remove.
    if (StillOurTemporary())
        ::unlink(Native(FTemporary).constData());
    FTemporary.clear();
}

bool TFtpDownloadTarget::StillTheFoundFile() const {
    struct stat status {};
    return FState == tsFile && ::lstat(Native(FLocalFile).constData(), &status) == 0 &&
           !S_ISDIR(status.st_mode) && status.st_dev == FDevice && status.st_ino == FInode &&
           status.st_ctim.tv_sec == FChanged.tv_sec && status.st_ctim.tv_nsec == FChanged.tv_nsec;
}

bool TFtpDownloadTarget::StillOurTemporary() const {
    struct stat status {};
    return ::lstat(Native(FTemporary).constData(), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_dev == FTemporaryDevice && status.st_ino == FTemporaryInode;
}

QString TFtpDownloadTarget::Commit(bool replace, QString& error) {
    if (FTemporary.isEmpty()) {
        error = QStringLiteral("no temporary file");
        return QString();
    }
    if (!StillOurTemporary()) {
        // Whatever stands there now is not this download's: it is neither renamed nor removed.
        error = QStringLiteral("\"%1\" is no longer the file this download wrote (it was replaced)")
                    .arg(FTemporary);
        FTemporary.clear();
        return QString();
    }
    // Replacing is rename(2): the old file stays whole until the new one takes its place.
    if (replace && StillTheFoundFile()) {
        if (std::rename(Native(FTemporary).constData(), Native(FLocalFile).constData()) == 0) {
            FTemporary.clear();
            return FLocalFile;
        }
        error = SystemReason(errno);
        Discard();
        return QString();
    }
    int failure = 0;
    for (int number = 0; number <= MaxNumberedNames; ++number) {
        const QString name = number == 0 ? FLocalFile : NumberedName(FLocalFile, number);
        switch (RenameNoReplace(FTemporary, name, failure)) {
        case rrDone:
            FTemporary.clear();
            return name;
        case rrTaken:
            continue;
        case rrFailed:
            error = SystemReason(failure);
            Discard();
            return QString();
        }
    }
    error = QStringLiteral("no free name beside it");
    Discard();
    return QString();
}

TFtpDownloadTarget::TRenameResult TFtpDownloadTarget::RenameNoReplace(const QString& from, const QString& to,
                                                                      int& error) {
    const QByteArray source = Native(from);
    const QByteArray target = Native(to);
    // A failed attempt: the name is taken, a failure, or a way the file system lacks (none).
    const auto outcome = [&error]() -> std::optional<TRenameResult> {
        error = errno;
        if (error == EEXIST)
            return rrTaken;
        if (!Unsupported(error))
            return rrFailed;
        return std::nullopt;
    };
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return rrDone;
    if (const auto result = outcome())
        return *result;
    // A file system without RENAME_NOREPLACE: a hard link never replaces either.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return rrDone;
    }
    if (const auto result = outcome())
        return *result;
    // Neither (a file system without hard links): the name is checked right before the rename.
    struct stat status {};
    if (::lstat(target.constData(), &status) == 0)
        return rrTaken;
    if (std::rename(source.constData(), target.constData()) == 0)
        return rrDone;
    error = errno;
    return rrFailed;
}

QString TFtpDownloadTarget::NumberedName(const QString& path, int number) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    const bool hasExtension = dot > slash + 1;
    const qsizetype cut = hasExtension ? dot : path.size();
    return path.left(cut) + QStringLiteral(" (%1)").arg(number) + path.mid(cut);
}
