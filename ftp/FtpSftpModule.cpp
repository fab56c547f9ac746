#include "ftp/FtpSftpModule.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <mutex>

#include "ftp/FtpErrors.h"

namespace {

std::mutex ModuleLock;

// The folder of the running program, without needing a QCoreApplication.
QString ProgramDir() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

QString TFtpSftpModule::FileName() {
    return QStringLiteral("libskerry-sftp.so");
}

QStringList TFtpSftpModule::Candidates() {
    const QDir program(ProgramDir());
    return {QDir::cleanPath(program.filePath(QStringLiteral("../" SKERRY_INSTALL_LIBDIR "/skerry/")) + u'/' +
                            FileName()),
            QDir::cleanPath(program.filePath(QStringLiteral("../lib/")) + u'/' + FileName())};
}

std::unique_ptr<IFtpSftpBackend> TFtpSftpModule::NewBackend() {
    return NewBackendFrom(Candidates());
}

std::unique_ptr<IFtpSftpBackend> TFtpSftpModule::NewBackendFrom(const QStringList& candidates) {
    const std::lock_guard lock(ModuleLock);
    QStringList reasons;
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path)) {
            reasons.append(QStringLiteral("%1 does not exist").arg(path));
            continue;
        }
        // Loaded once; later loads of the same file return the same handle.
        QLibrary library(path);
        const auto make = reinterpret_cast<TFtpNewSftpBackend>(library.resolve(FtpNewSftpBackendName));
        if (!make) {
            reasons.append(library.errorString());
            continue;
        }
        return std::unique_ptr<IFtpSftpBackend>(make());
    }
    throw EFtpError(QStringLiteral("SFTP is not available: the module %1 could not be loaded (%2)")
                        .arg(FileName(), reasons.join(QStringLiteral("; "))));
}
