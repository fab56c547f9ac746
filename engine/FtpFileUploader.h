#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

#include "engine/FtpFileTransporter.h"

// Uploads local files and folders into the current remote directory: walks the folders
// (pre-order: a folder's files, then each visible subfolder), creates the remote folders
// (one that exists already is filled), then puts file after file, or with ParallelTransfers
// above 1 over extra connections at once. A failed file ends nothing but itself: the others
// still go, one line names every failed file, and Upload reports failure (see
// TFtpFileTransporter for stops and lost connections). Ends with "Ready" unless stopped.
class TFtpFileUploader : public TFtpFileTransporter, public IFtpFileUploader {
public:
    using IFtpFileUploader::Upload;
    [[nodiscard]] bool Upload(const QStringList& localPaths) override;

    // What the last Upload planned: line i of RemoteFiles belongs to line i of LocalFiles.
    const QStringList& LocalFiles() const { return FLocalFiles; }
    const QStringList& RemoteDirs() const { return FRemoteDirs; }
    const QStringList& RemoteFiles() const { return FRemoteFiles; }

private:
    bool AddEntry(const QString& localPath);
    void AddLocalFile(const QString& localPath, const QString& remotePrefix);
    void AddRemoteDir(const QString& remoteDir) { FRemoteDirs.append(remoteDir); }
    void WalkLocalDir(const QString& localDir, const QString& remoteDir);
    void CreateRemoteDirs();
    bool PutFiles();
    bool PutFilesInParallel();

    QStringList FLocalFiles;
    QStringList FRemoteDirs;
    QStringList FRemoteFiles;
    QSet<QString> FWalkStack; // canonical paths of the folders being walked
};
