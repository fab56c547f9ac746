#include "ftp/FtpLocalFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ftp/FtpErrors.h"
#include "ftp/FtpNameCodec.h"

namespace {
QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void Refuse(const QString& path, const QString& purpose, const QString& reason) {
    throw EFtpLocalFileError(QStringLiteral("Could not open %1 for %2: %3").arg(path, purpose, reason));
}
} // namespace

QByteArray TFtpLocalFile::NativePath(const QString& path) {
    return TFtpNameCodec::Encode(path, feUtf8);
}

void TFtpLocalFile::OpenForWriting(QFile& file, const QString& path, const QString& purpose) {
    const int fd =
        ::open(NativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        Refuse(path, purpose, SystemReason(errno));
    file.setFileName(path);
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        const QString reason = file.errorString();
        ::close(fd);
        Refuse(path, purpose, reason);
    }
}

void TFtpLocalFile::Write(QFile& file, const QString& path, const char* bytes, qint64 size,
                          const QString& what) {
    if (size <= 0)
        return;
    errno = 0;
    if (file.write(bytes, size) == size)
        return;
    // QFile keeps no reason of its own for a descriptor it was handed: the system's is taken.
    const int error = errno;
    const QString reason = error != 0 ? SystemReason(error) : file.errorString();
    throw EFtpLocalFileError(QStringLiteral("Could not write %1 for %2: %3").arg(path, what, reason));
}

qint64 TFtpLocalFile::Size(const QString& path) {
    struct stat status {};
    return ::stat(NativePath(path).constData(), &status) == 0 ? qint64(status.st_size) : 0;
}

void TFtpLocalFile::OpenForReading(QFile& file, const QString& path, const QString& purpose) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the descriptor is
    // checked with fstat, so a path swapped between a check and the open changes nothing.
    const int fd = ::open(NativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        Refuse(path, purpose, SystemReason(errno));
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        Refuse(path, purpose, SystemReason(error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        Refuse(path, purpose, QStringLiteral("not a regular file (a FIFO, socket, device or folder)"));
    }
    // Reads of a regular file never block; the flag is cleared all the same.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString reason = file.errorString();
        ::close(fd);
        Refuse(path, purpose, reason);
    }
}
