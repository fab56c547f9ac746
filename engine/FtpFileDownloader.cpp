#include "engine/FtpFileDownloader.h"

#include <limits>
#include <sys/stat.h>

#include "engine/FtpFileCollector.h"
#include "engine/FtpNames.h"
#include "engine/FtpPartialDownload.h"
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
        LogFmt(TFernviewText::Id("Create directory \"%s\""), {shown});
        // By its bytes: a folder named by the server in another encoding keeps its own name.
        if (::mkdir(TFtpLocalFile::NativePath(localDir).constData(), 0777) == 0)
            LogRaw(logInfo, shown);
        else
            LogFmt(TFernviewText::Id("Failed to create directory \"%s\""), {shown});
    }
    const QStringList& files = collector->GetFiles();
    BeginReconnectable(base);
    if (UsesParallelTransfers(files.size(), collector->GetConnectionPool())) {
        // The listed sizes are the server's word: the byte figure saturates.
        qint64 totalBytes = 0;
        if (qMulOverflow(collector->GetTotalSizeKB(), qint64(1024), &totalBytes))
            totalBytes = std::numeric_limits<qint64>::max();
        return DownloadInParallel(base, files, totalBytes, refused, collector->GetConnectionPool());
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (StopRequested())
            return false;
        const QString& remoteFile = files.at(i);
        const QString localFile = LocalPathOf(base, remoteFile);
        if (localFile.isEmpty()) {
            ++refused;
            continue;
        }
        const bool fetched = RunReconnecting([&] { return FConnection->GetFile(remoteFile, localFile); },
                                             QStringLiteral("\"%1\"").arg(FtpText::Printable(remoteFile)));
        if (!fetched) {
            if (StopRequested())
                return false; // aborted on request: the facade has said so
            LogFmt(TFernviewText::Id("Failed to get %s"), {FtpText::Printable(remoteFile)});
            return false;
        }
        if (FFilesProgress)
            FFilesProgress->SetPosition(i + 1);
    }
    return EndWithout(refused);
}

// What had to be left out keeps the download from reporting success.
bool TFtpFileDownloader::EndWithout(qint64 refused) {
    if (refused > 0) {
        LogFmt(TFernviewText::Id("Not complete: %0:s entries were left out, their names cannot be used"),
               {QString::number(refused)});
        return false;
    }
    LogFmt(TFernviewText::Id("Ready"));
    return true;
}

// Every file still lands through the facade (a temporary name, the check where the server
// offers one); the lines of each file stay together, ending with the failure line.
bool TFtpFileDownloader::DownloadInParallel(const QString& base, const QStringList& files, qint64 totalBytes,
                                            qint64 refused, const std::shared_ptr<TFtpConnectionPool>& pool) {
    QList<TFtpConnectionPool::TStep> steps;
    QStringList localFiles;
    for (const QString& remoteFile : files) {
        const QString localFile = LocalPathOf(base, remoteFile);
        if (localFile.isEmpty()) {
            ++refused;
            continue;
        }
        localFiles << localFile;
        steps.append(
            [remoteFile, localFile](IFtpConnection& connection, const std::function<bool()>& stopping) {
                if (connection.GetFile(remoteFile, localFile))
                    return true;
                if (!stopping())
                    LogText(connection.GetLogger(), logInfo, TFernviewText::Id("Failed to get %s"),
                            {FtpText::Printable(remoteFile)});
                return false;
            });
    }
    // A file that runs at once with another keeps its name from that one's partial copy.
    const TFtpPartialDownload::TReservedTargets reserved(localFiles);
    bool stopped = false;
    const QList<TFtpConnectionPool::TStepResult> results =
        RunInParallel(steps, totalBytes, base, stopped, pool);
    if (stopped)
        return false;
    const qsizetype notRun = results.count(TFtpConnectionPool::srNotRun);
    if (notRun > 0)
        LogFmt(TFernviewText::Id("%0:s files were not fetched: no connection to the server was left"),
               {QString::number(notRun)});
    if (notRun > 0 || results.contains(TFtpConnectionPool::srFailed))
        return false;
    return EndWithout(refused);
}
