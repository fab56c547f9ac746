#pragma once
#include "ftp/FtpSftpBackend.h"
#include "ftp/SftpClient.h"

// IFtpSftpBackend over TSftpClient: the client-side current folder, relative paths, the
// facts of one path, and refusals as FTP-style reply errors.
class TSftpSession : public IFtpSftpBackend {
public:
    TSftpSession();

    void Connect(const TFtpSftpLogin& login) override;
    bool Connected() const override;
    void Disconnect() override;
    void ForgetKeysTrustedOnce() override { FClient.ForgetKeysTrustedOnce(); }
    TSshSessionFacts SessionFacts() const override;
    QString HostKeyFingerprint() const override;

    QString CurrentDir() const override { return FCurrentDir; }
    void ChangeDir(const QString& path) override;
    void ChangeDirUp() override;
    TFtpListItems List(const QString& path) override;
    QString ListedDirIdentity() const override { return FListedIdentity; }
    bool Facts(const QString& path, TFtpListItem& item) override;
    void KeepAlive() override;
    void MakeDir(const QString& path) override;
    void RemoveDir(const QString& path) override;
    void Delete(const QString& path) override;
    void Rename(const QString& from, const QString& to) override;

    void Get(const QString& remoteFile, const QString& localFile, qint64 offset, qint64 overlap,
             bool keepPartial) override;
    void GetRange(const QString& remoteFile, int fd, qint64 offset, qint64 length, qint64 overlap,
                  const std::function<void(qint64 written)>& onWritten) override;
    void Put(const QString& localFile, const QString& remoteFile, qint64 offset) override;
    qint64 LastSentBytes() const override { return FClient.LastSentBytes(); }
    bool SupportsVerification() const override { return FClient.SupportsVerification(); }
    TFtpVerification CheckFile(const QString& localFile, const QString& remoteFile) override;
    void Abort() override { FClient.Abort(); }
    void RequestClose() override { FClient.RequestClose(); }
    bool TransferInProgress() const override;

    // An absolute, cleaned path: relative ones start at the current folder.
    QString Resolve(const QString& path) const;

private:
    // Raises EFtpError when the path is no folder (or cannot be seen).
    void RequireFolder(const QString& path);

    TSftpClient FClient;
    QString FCurrentDir;
    QString FListedIdentity;
};
