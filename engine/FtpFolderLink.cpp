/*
 * Fixes the link's relative text at construction; Make compares it with the disk before creating
 * anything.
 */
#include "engine/FtpFolderLink.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "ftp/FtpLocalFile.h"

// For example, link /d/a/l to target /d/b holds "../b".
TFtpFolderLink::TFtpFolderLink(const QString& localLink, const QString& localTarget)
    : FLocalLink(localLink), FRelative(QDir(QFileInfo(localLink).path()).relativeFilePath(localTarget)) {}

TFtpFolderLink::TOutcome TFtpFolderLink::Make() {
    // By their bytes: names the server gave in another encoding keep their own form.
    const QByteArray nativeLink = TFtpLocalFile::NativePath(FLocalLink);
    const QByteArray nativeTarget = TFtpLocalFile::NativePath(FRelative);
    char existing[4096];
    const ssize_t length = ::readlink(nativeLink.constData(), existing, sizeof existing);
    // readlink adds no NUL, so length bounds the text; a missing name or a non-link gives -1.
    if (length >= 0 && QByteArray(existing, length) == nativeTarget)
        return flKept;
    // symlink never replaces: a name already taken, even by a link elsewhere, fails with EEXIST.
    if (::symlink(nativeTarget.constData(), nativeLink.constData()) == 0)
        return flMade;
    const int error = errno;
    FError = QString::fromLocal8Bit(std::strerror(error));
    return flFailed;
}
