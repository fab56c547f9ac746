#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

#include "engine/FtpFileTransporter.h"

// Uploads local files and folders into the current remote directory: walks the folders
// (pre-order: a folder's files, then each visible subfolder), creates the remote folders
// (one that exists already is filled), then puts file after file. Stops at the first failed
// file; ends with "Ready" unless stopped. With ParallelTransfers above 1 the files go over
// extra connections at once, and a failed file ends nothing but itself.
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
