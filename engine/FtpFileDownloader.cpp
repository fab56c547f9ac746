#include "engine/FtpFileDownloader.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/FtpFileCollector.h"
#include "engine/FtpFolderLink.h"
#include "engine/FtpNames.h"
#include "engine/FtpPartialDownload.h"
#include "ftp/FtpLocalFile.h"
#include "ftp/FtpText.h"

namespace {
// One file of a batch, with EPSV for the next one sent as soon as this one's data has ended:
// more files follow, so its answer is not waited for a round trip later.
bool GetOneOfMany(IFtpConnection& connection, const QString& remoteFile, const QString& localFile,
                  const TFtpListedFacts& listed) {
    TFtpClient* ftp = connection.GetFtp();
    const bool ahead = ftp && ftp->PassiveAhead();
    if (ftp)
        ftp->SetPassiveAhead(true);
    const bool fetched = connection.GetListedFile(remoteFile, localFile, elSkip, listed);
    if (connection.GetFtp() == ftp && ftp)
        ftp->SetPassiveAhead(ahead);
    return fetched;
}

// A folder itself, not a link to one: a link is not taken as the folder it names.
bool IsExistingFolder(const QByteArray& nativePath) {
    struct stat status {};
    return ::lstat(nativePath.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}
} // namespace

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
    FFailures.clear();
    // The folder the collected paths start from: known since the walk (its PWD and its way
    // back end there), else asked.
    QString base;
    const TFtpClient* ftp = FConnection->GetFtp();
    if (!ftp || !ftp->CurrentDirKnown(base) || base.isEmpty())
        base = FConnection->CurrentDir();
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
        const QByteArray native = TFtpLocalFile::NativePath(localDir);
        if (::mkdir(native.constData(), 0777) == 0)
            LogRaw(logInfo, shown);
        else if (IsExistingFolder(native))
            LogFmt(TFernviewText::Id("Directory \"%s\" exists already; its files go into it"), {shown});
        else
            LogFmt(TFernviewText::Id("Failed to create directory \"%s\""), {shown});
    }
    FLinkFailures = MakeFolderLinks(base, collector->GetFolderLinks(), refused);
    const QStringList& files = collector->GetFiles();
    const QHash<QString, QString> sources = collector->GetFileLinkTargets();
    const QHash<QString, TFtpListedFacts> facts = collector->GetFileFacts();
    BeginReconnectable(base);
    if (UsesParallelTransfers(files.size(), collector->GetConnectionPool())) {
        // The listed sizes are the server's word: the byte figure saturates.
        qint64 totalBytes = 0;
        if (qMulOverflow(collector->GetTotalSizeKB(), qint64(1024), &totalBytes))
            totalBytes = std::numeric_limits<qint64>::max();
        return DownloadInParallel(base, files, sources, facts, totalBytes, refused,
                                  collector->GetConnectionPool());
    }
    qint64 done = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (StopRequested())
            return EndStopped(files.size());
        const QString& remoteFile = files.at(i);
        const QString localFile = LocalPathOf(base, remoteFile);
        if (localFile.isEmpty()) {
            ++refused;
            continue;
        }
        const QString source = sources.value(remoteFile, remoteFile);
        const QString shown = FtpText::Printable(remoteFile);
        TFtpFailure failure;
        const TFtpListedFacts listed = facts.value(source);
        const TFileOutcome outcome =
            RunFile([&] { return GetOneOfMany(*FConnection, source, localFile, listed); },
                    QStringLiteral("\"%1\"").arg(shown), failure);
        if (outcome == foStopped)
            return EndStopped(files.size()); // aborted on request: the facade has said so
        if (outcome == foDone) {
            if (FFilesProgress)
                FFilesProgress->SetPosition(++done);
            continue;
        }
        LogFmt(TFernviewText::Id("Failed to get %s"), {shown});
        AddFailure(shown, failure);
        if (outcome == foLost) {
            QStringList notTried;
            for (qsizetype j = i + 1; j < files.size(); ++j)
                notTried << FtpText::Printable(files.at(j));
            if (!notTried.isEmpty())
                LogFmt(TFernviewText::Id("%0:s files were not fetched: no connection to the server was left"),
                       {QString::number(notTried.size())});
            AddNotTried(notTried);
            break;
        }
    }
    if (LogFailures(TFernviewText::Id("%0:s of %1:s files could not be fetched: %2:s"), files.size()))
        return false;
    return EndWithout(refused);
}

// The failures before a stop are still named; the stop itself is no failure of a file.
bool TFtpFileDownloader::EndStopped(qsizetype files) {
    (void)LogFailures(TFernviewText::Id("%0:s of %1:s files could not be fetched: %2:s"), files);
    return false;
}

qint64 TFtpFileDownloader::MakeFolderLinks(const QString& base, const QList<TFtpCollectedLink>& links,
                                           qint64& refused) {
    qint64 failures = 0;
    for (const TFtpCollectedLink& link : links) {
        const QString localLink = LocalPathOf(base, link.Path);
        const QString localTarget = LocalPathOf(base, link.Target);
        if (localLink.isEmpty() || localTarget.isEmpty()) {
            ++refused;
            continue;
        }
        TFtpFolderLink folderLink(localLink, localTarget);
        switch (folderLink.Make()) {
        case TFtpFolderLink::flKept: // made by an earlier run of the same tree
            break;
        case TFtpFolderLink::flMade:
            LogFmt(TFernviewText::Id("Link \"%0:s\" to \"%1:s\""),
                   {FtpText::Printable(localLink), FtpText::Printable(folderLink.Relative())});
            break;
        case TFtpFolderLink::flFailed:
            LogFmt(TFernviewText::Id("Failed to create link \"%0:s\": %1:s"),
                   {FtpText::Printable(localLink), folderLink.Error()});
            ++failures;
            break;
        }
    }
    return failures;
}

// What had to be left out keeps the download from reporting success.
bool TFtpFileDownloader::EndWithout(qint64 refused) {
    if (FLinkFailures > 0) {
        LogFmt(TFernviewText::Id("Not complete: %0:s links to folders could not be made"),
               {QString::number(FLinkFailures)});
        return false;
    }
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
bool TFtpFileDownloader::DownloadInParallel(const QString& base, const QStringList& files,
                                            const QHash<QString, QString>& sources,
                                            const QHash<QString, TFtpListedFacts>& facts, qint64 totalBytes,
                                            qint64 refused, const std::shared_ptr<TFtpConnectionPool>& pool) {
    QList<TFtpConnectionPool::TStep> steps;
    QStringList targets; // a listing that names a file twice: its two steps never run at once
    QStringList localFiles;
    QStringList shownFiles; // the file of each step, as the lines name it
    for (const QString& listedFile : files) {
        const QString localFile = LocalPathOf(base, listedFile);
        if (localFile.isEmpty()) {
            ++refused;
            continue;
        }
        targets.append(QDir::cleanPath(localFile));
        const QString remoteFile = sources.value(listedFile, listedFile);
        const TFtpListedFacts listed = facts.value(remoteFile);
        localFiles << localFile;
        shownFiles << FtpText::Printable(listedFile);
        steps.append(
            [remoteFile, localFile, listed](IFtpConnection& connection, const std::function<bool()>& stopping) {
                if (GetOneOfMany(connection, remoteFile, localFile, listed))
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
        RunInParallel(steps, shownFiles, totalBytes, base, stopped, pool, targets);
    if (stopped)
        return EndStopped(files.size());
    const qsizetype notRun = results.count(TFtpConnectionPool::srNotRun);
    if (notRun > 0)
        LogFmt(TFernviewText::Id("%0:s files were not fetched: no connection to the server was left"),
               {QString::number(notRun)});
    if (LogFailures(TFernviewText::Id("%0:s of %1:s files could not be fetched: %2:s"), files.size()))
        return false;
    return EndWithout(refused);
}
