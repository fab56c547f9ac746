#include "engine/FtpFileDownloader.h"

#include <QDir>

#include "engine/FtpFileCollector.h"
#include "engine/FtpNames.h"

QString TFtpFileDownloader::LocalPathOf(const QString& base, const QString& remotePath) {
    const QString prefix = base.endsWith(u'/') ? base : base + QStringLiteral("/");
    if (!remotePath.startsWith(prefix) || remotePath.size() == prefix.size()) {
        LogFmt(QStringLiteral("Refusing \"%0:s\": it does not lie below \"%1:s\""),
               {TFtpNames::Visible(remotePath), TFtpNames::Visible(base)});
        return QString();
    }
    const QStringList names = remotePath.mid(prefix.size()).split(u'/');
    for (const QString& name : names) {
        if (!TFtpNames::IsSafeLocalName(name)) {
            LogFmt(QStringLiteral("Refusing \"%0:s\": \"%1:s\" cannot be a local name"),
                   {TFtpNames::Visible(remotePath), TFtpNames::Visible(name)});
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
    bool complete = true;
    QStringList& directories = collector->GetDirectories();
    TFtpFileCollector::SortPaths(directories);
    for (const QString& remoteDir : directories) {
        const QString localDir = LocalPathOf(base, remoteDir);
        if (localDir.isEmpty()) {
            complete = false;
            continue;
        }
        LogFmt(QStringLiteral("Create directory \"%s\""), {localDir});
        if (QDir().mkdir(localDir))
            LogRaw(logInfo, localDir);
        else
            LogFmt(QStringLiteral("Failed to create directory \"%s\""), {localDir});
    }
    const QStringList& files = collector->GetFiles();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& remoteFile = files.at(i);
        const QString localFile = LocalPathOf(base, remoteFile);
        if (localFile.isEmpty()) {
            complete = false;
            continue;
        }
        if (!FConnection->GetFile(remoteFile, localFile)) {
            LogFmt(QStringLiteral("Failed to get %s"), {TFtpNames::Visible(remoteFile)});
            return false;
        }
        if (FFilesProgress)
            FFilesProgress->SetPosition(i + 1);
    }
    LogFmt(QStringLiteral("Ready"));
    return complete;
}
