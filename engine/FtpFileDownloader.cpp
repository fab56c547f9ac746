#include "engine/FtpFileDownloader.h"

#include <sys/stat.h>

#include "engine/FtpFileCollector.h"
#include "engine/FtpNames.h"
#include "ftp/FtpLocalFile.h"
#include "ftp/FtpText.h"

// The base is cut off the front as many characters as it has; what follows must begin with
// "/" unless the base itself ends with one (the root "/", or a PWD answer such as "/pub/",
// whose collected paths then read "/pub//docs"). One "/" between the two is dropped.
QString TFtpFileDownloader::LocalPathOf(const QString& base, const QString& remotePath) {
    QString rest = remotePath.startsWith(base) ? remotePath.mid(base.size()) : QString();
    if (!base.endsWith(u'/') && !rest.startsWith(u'/'))
        rest.clear();
    if (rest.startsWith(u'/'))
        rest.remove(0, 1);
    if (base.isEmpty() || rest.isEmpty()) {
        LogFmt(QStringLiteral("Refusing \"%0:s\": it does not lie below \"%1:s\""),
               {FtpText::Printable(remotePath), FtpText::Printable(base)});
        return QString();
    }
    const QStringList names = rest.split(u'/');
    for (const QString& name : names) {
        if (!TFtpNames::IsSafeLocalName(name)) {
            LogFmt(QStringLiteral("Refusing \"%0:s\": \"%1:s\" cannot be a local name"),
                   {FtpText::Printable(remotePath), FtpText::Printable(name)});
            return QString();
        }
    }
    return TFtpNames::JoinLocal(FLocalDir, names.join(u'/'));
}

bool TFtpFileDownloader::Download(const std::shared_ptr<IFtpFileCollector>& collector) {
    if (FLocalDir.isEmpty()) {
        LogFmt(QStringLiteral("No local folder to download into"));
        return false;
    }
    const QString base = FConnection->CurrentDir();
    qint64 refused = collector->GetLeftOut(); // names the walk could not take
    QStringList& directories = collector->GetDirectories();
    TFtpFileCollector::SortPaths(directories);
    for (const QString& remoteDir : directories) {
        if (StopRequested())
            return false;
        const QString localDir = LocalPathOf(base, remoteDir);
        if (localDir.isEmpty()) {
            ++refused;
            continue;
        }
        const QString shown = FtpText::Printable(localDir);
        LogFmt(QStringLiteral("Create directory \"%s\""), {shown});
        // By its bytes: a folder named by the server in another encoding keeps its own name.
        if (::mkdir(TFtpLocalFile::NativePath(localDir).constData(), 0777) == 0)
            LogRaw(logInfo, shown);
        else
            LogFmt(QStringLiteral("Failed to create directory \"%s\""), {shown});
    }
    const QStringList& files = collector->GetFiles();
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (StopRequested())
            return false;
        const QString& remoteFile = files.at(i);
        const QString localFile = LocalPathOf(base, remoteFile);
        if (localFile.isEmpty()) {
            ++refused;
            continue;
        }
        if (!FConnection->GetFile(remoteFile, localFile)) {
            if (StopRequested())
                return false; // aborted on request: the facade has said so
            LogFmt(QStringLiteral("Failed to get %s"), {FtpText::Printable(remoteFile)});
            return false;
        }
        if (FFilesProgress)
            FFilesProgress->SetPosition(i + 1);
    }
    if (refused > 0) {
        LogFmt(QStringLiteral("Not complete: %0:s entries were left out, their names cannot be used"),
               {QString::number(refused)});
        return false;
    }
    LogFmt(QStringLiteral("Ready"));
    return true;
}
