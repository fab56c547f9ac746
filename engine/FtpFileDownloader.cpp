#include "engine/FtpFileDownloader.h"

#include <QDir>

#include "engine/FtpFileCollector.h"
#include "engine/FtpNames.h"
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
        LogFmt(TFernviewText::Id("Refusing \"%0:s\": it does not lie below \"%1:s\""),
               {FtpText::Printable(remotePath), FtpText::Printable(base)});
        return QString();
    }
    const QStringList names = rest.split(u'/');
    for (const QString& name : names) {
        if (!TFtpNames::IsSafeLocalName(name)) {
            LogFmt(TFernviewText::Id("Refusing \"%0:s\": \"%1:s\" cannot be a local name"),
                   {FtpText::Printable(remotePath), FtpText::Printable(name)});
            return QString();
        }
    }
    return TFtpNames::JoinLocal(FLocalDir, names.join(u'/'));
}

bool TFtpFileDownloader::Download(const std::shared_ptr<IFtpFileCollector>& collector) {
    if (FLocalDir.isEmpty()) {
        LogFmt(TFernviewText::Id("No local folder to download into"));
        return false;
    }
    const QString base = FConnection->CurrentDir();
    bool complete = true;
    QStringList& directories = collector->GetDirectories();
    TFtpFileCollector::SortPaths(directories);
    for (const QString& remoteDir : directories) {
        if (StopRequested())
            return false;
        const QString localDir = LocalPathOf(base, remoteDir);
        if (localDir.isEmpty()) {
            complete = false;
            continue;
        }
        LogFmt(TFernviewText::Id("Create directory \"%s\""), {localDir});
        if (QDir().mkdir(localDir))
            LogRaw(logInfo, localDir);
        else
            LogFmt(TFernviewText::Id("Failed to create directory \"%s\""), {localDir});
    }
    const QStringList& files = collector->GetFiles();
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (StopRequested())
            return false;
        const QString& remoteFile = files.at(i);
        const QString localFile = LocalPathOf(base, remoteFile);
        if (localFile.isEmpty()) {
            complete = false;
            continue;
        }
        if (!FConnection->GetFile(remoteFile, localFile)) {
            if (StopRequested())
                return false; // aborted on request: the facade has said so
            LogFmt(TFernviewText::Id("Failed to get %s"), {FtpText::Printable(remoteFile)});
            return false;
        }
        if (FFilesProgress)
            FFilesProgress->SetPosition(i + 1);
    }
    LogFmt(TFernviewText::Id("Ready"));
    return complete;
}
