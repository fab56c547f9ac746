#include "engine/FtpFileUploader.h"

#include <QDir>
#include <QFileInfo>

#include "engine/FtpNames.h"
#include "engine/FtpPartialDownload.h"
#include "ftp/FtpErrors.h"
#include "ftp/FtpListText.h"
#include "ftp/FtpText.h"

bool TFtpFileUploader::Upload(const QStringList& localPaths) {
    FLocalFiles.clear();
    FRemoteDirs.clear();
    FRemoteFiles.clear();
    FFailures.clear();
    bool complete = true;
    for (const QString& path : localPaths)
        complete = AddEntry(path) && complete;
    BeginReconnectableHere();
    CreateRemoteDirs();
    complete = PutFiles() && complete;
    if (LogFailures(TFernviewText::Id("%0:s of %1:s files could not be put: %2:s"), FLocalFiles.size()))
        complete = false;
    if (!StopRequested())
        LogFmt(TFernviewText::Id("Ready"));
    return complete;
}

void TFtpFileUploader::AddLocalFile(const QString& localPath, const QString& remotePrefix) {
    FLocalFiles.append(localPath);
    FRemoteFiles.append(remotePrefix + QFileInfo(localPath).fileName());
}

bool TFtpFileUploader::AddEntry(const QString& localPath) {
    const QFileInfo info(localPath);
    if (info.exists() && !info.isDir() && !info.isFile()) {
        // A FIFO, socket or device: reading it could block for ever or never end.
        LogFmt(TFernviewText::Id("Skipping \"%s\": not a regular file or folder"),
               {FtpText::Printable(localPath)});
        return false;
    }
    if (!info.isDir()) {
        AddLocalFile(localPath, QString());
        return true;
    }
    const QString folder = QDir::cleanPath(info.absoluteFilePath());
    const QString name = QFileInfo(folder).fileName();
    if (name.isEmpty() || FtpListText::IsSelfOrParentName(name)) {
        // A file-system root has no name to give the remote folder.
        LogFmt(TFernviewText::Id("Refusing to upload \"%s\": a file-system root has no folder name"),
               {localPath});
        return false;
    }
    const QString remoteDir = name + QStringLiteral("/");
    AddRemoteDir(remoteDir);
    FWalkStack.clear();
    WalkLocalDir(folder + QStringLiteral("/"), remoteDir);
    return true;
}

// Files include hidden ones (names beginning with "."); subfolders leave hidden ones out.
// Only regular files (and links to them) count as files: pipes, sockets and devices are not
// uploaded, nor the partial copies of downloads that ended early (with their records): they
// are no files of their own. A link back to a folder being walked is not entered again.
void TFtpFileUploader::WalkLocalDir(const QString& localDir, const QString& remoteDir) {
    const QString canonical = QFileInfo(localDir).canonicalFilePath();
    FWalkStack.insert(canonical);
    const QDir dir(localDir);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString& name : files) {
        if (TFtpPartialDownload::IsPartialCopy(localDir + name)) {
            LogFmt(TFernviewText::Id("Skipping \"%s\": the partial copy of an unfinished download"),
                   {FtpText::Printable(localDir + name)});
            continue;
        }
        AddLocalFile(localDir + name, remoteDir);
    }
    const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : folders) {
        if (FWalkStack.contains(QFileInfo(localDir + name).canonicalFilePath())) {
            LogFmt(TFernviewText::Id("Skipping \"%s\": it leads back to a folder being uploaded"),
                   {localDir + name});
            continue;
        }
        const QString subRemote = remoteDir + name + QStringLiteral("/");
        AddRemoteDir(subRemote);
        WalkLocalDir(localDir + name + QStringLiteral("/"), subRemote);
    }
    FWalkStack.remove(canonical);
}

// A folder that exists on the server already is refused by MKD like any other: the upload
// goes on and fills it. Whether the folders are there shows when the files are put: each
// file whose folder is missing fails, and the others still go.
void TFtpFileUploader::CreateRemoteDirs() {
    if (!FRemoteDirs.isEmpty())
        LogFmt(TFernviewText::Id("Create %s directories"), {QString::number(FRemoteDirs.size())});
    for (const QString& remoteDir : FRemoteDirs) {
        if (StopRequested())
            return;
        if (!RunReconnecting([&] { return FConnection->MakeDir(remoteDir); },
                             QStringLiteral("\"%1\"").arg(FtpText::Printable(remoteDir))))
            LogFmt(TFernviewText::Id("Directory \"%s\" was not created; its files go into it if it exists"),
                   {FtpText::Printable(remoteDir)});
    }
}

bool TFtpFileUploader::PutFiles() {
    if (FFilesProgress) {
        FFilesProgress->SetMaximum(FLocalFiles.size());
        FFilesProgress->Start();
    }
    LogFmt(TFernviewText::Id("Start upload of %0:s files"), {QString::number(FLocalFiles.size())});
    if (UsesParallelTransfers(FLocalFiles.size()))
        return PutFilesInParallel();
    qint64 done = 0;
    for (qsizetype i = 0; i < FLocalFiles.size(); ++i) {
        if (StopRequested())
            return false;
        const QString& remoteFile = FRemoteFiles.at(i);
        const QString shown = FtpText::Printable(remoteFile);
        LogFmt(TFernviewText::Id("Put %s"), {shown});
        TFtpFailure failure;
        const TFileOutcome outcome =
            RunFile([&] { return FConnection->PutFile(FLocalFiles.at(i), remoteFile); },
                    QStringLiteral("\"%1\"").arg(shown), failure);
        if (outcome == foStopped) {
            // The server decides what becomes of the part it received; it is not removed.
            LogFmt(TFernviewText::Id("Upload of \"%s\" was cut short: the server holds only the part it "
                                     "received"),
                   {shown});
            return false;
        }
        if (outcome == foDone) {
            if (FFilesProgress)
                FFilesProgress->SetPosition(++done);
            continue;
        }
        LogFmt(TFernviewText::Id("Failed to put %s"), {shown});
        AddFailure(shown, failure);
        if (outcome == foLost) {
            QStringList notTried;
            for (qsizetype j = i + 1; j < FRemoteFiles.size(); ++j)
                notTried << FtpText::Printable(FRemoteFiles.at(j));
            if (!notTried.isEmpty())
                LogFmt(TFernviewText::Id("%0:s files were not put: no connection to the server was left"),
                       {QString::number(notTried.size())});
            AddNotTried(notTried);
            return false;
        }
    }
    return FFailures.isEmpty();
}

// The extra connections start in the session's current folder, so the relative remote names
// mean the same on each of them.
bool TFtpFileUploader::PutFilesInParallel() {
    QList<TFtpConnectionPool::TStep> steps;
    // Two local files of one name put into one remote folder: one after the other on one
    // connection, the last one winning as over a single connection; never both at once.
    QStringList targets;
    QStringList shownFiles;
    qint64 totalBytes = 0;
    for (qsizetype i = 0; i < FLocalFiles.size(); ++i) {
        const QString localFile = FLocalFiles.at(i);
        const QString remoteFile = FRemoteFiles.at(i);
        targets.append(QDir::cleanPath(remoteFile));
        shownFiles.append(FtpText::Printable(remoteFile));
        totalBytes += qMax<qint64>(0, QFileInfo(localFile).size());
        steps.append([localFile, remoteFile](IFtpConnection& connection,
                                             const std::function<bool()>& stopping) {
            TLogger* logger = connection.GetLogger();
            LogText(logger, logInfo, TFernviewText::Id("Put %s"), {FtpText::Printable(remoteFile)});
            if (connection.PutFile(localFile, remoteFile))
                return true;
            if (stopping())
                LogText(logger, logInfo,
                        TFernviewText::Id("Upload of \"%s\" was cut short: the server holds only the part it "
                                          "received"),
                        {FtpText::Printable(remoteFile)});
            else
                LogText(logger, logInfo, TFernviewText::Id("Failed to put %s"),
                        {FtpText::Printable(remoteFile)});
            return false;
        });
    }
    QString folder;
    try {
        folder = FConnection->CurrentDir();
    } catch (const EFtpError& error) {
        LogRaw(logInfo, FtpText::Printable(error.Message()));
        return false;
    }
    bool stopped = false;
    const QList<TFtpConnectionPool::TStepResult> results =
        RunInParallel(steps, shownFiles, totalBytes, folder, stopped, {}, targets);
    if (stopped)
        return false;
    const qsizetype notRun = results.count(TFtpConnectionPool::srNotRun);
    if (notRun > 0)
        LogFmt(TFernviewText::Id("%0:s files were not put: no connection to the server was left"),
               {QString::number(notRun)});
    return notRun == 0 && !results.contains(TFtpConnectionPool::srFailed);
}
