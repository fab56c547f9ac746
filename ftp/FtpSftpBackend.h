#pragma once
// The SFTP side of TFtpClient. It lives in a module of its own (libskerry-sftp.so, built from
// the Sftp* and Ssh* sources over libssh), which TFtpClient loads at its first SFTP connect:
// a program that speaks only FTP never loads libssh and OpenSSL. TFtpClient reaches it only
// through this interface; the module's one exported function makes one backend per client.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "ftp/FtpListItem.h"
#include "ftp/FtpTypes.h"
#include "ftp/SshKnownHosts.h"
#include "ftp/SshPrompts.h"

// Where and how a backend connects and logs in.
struct TFtpSftpLogin {
    QString Host;
    quint16 Port = 22;
    QString Username; // empty: the local user's name
    QString Password;
    QString IdentityFile; // tried before the user's own keys; empty for none
    QString SshDir;       // the user's SSH folder (keys, known_hosts, config); empty: ~/.ssh
    // Fingerprints ("SHA256:...") of host keys taken without asking when known_hosts does not
    // hold the server's key; a changed key is refused all the same.
    QStringList TrustedHostKeys;
    int ConnectTimeout = 20;
    int ReadTimeout = 60;
};

// One SFTP session with a current folder of its own (SFTP has none). Paths may be absolute or
// relative to the current folder. Failures raise EFtpError subclasses: a request the server
// refused raises an EFtpReplyError (code 550 and the server's text, 553 for a rename onto an
// existing name), a refused login one with code 530, a refused host key an EFtpTlsError.
class IFtpSftpBackend {
public:
    virtual ~IFtpSftpBackend() = default;

    std::function<TSshHostKeyDecision(const TSshHostKeyCheck& check)> OnHostKeyCheck;
    std::function<bool(const QString& keyFile, QString& passphrase)> OnPassphrase;
    std::function<bool(const TSshLoginPrompt& prompt, QString& answer)> OnLoginPrompt;
    std::function<void(TWorkMode mode, qint64 max)> OnWorkBegin;
    std::function<void(TWorkMode mode, qint64 count)> OnWork;
    std::function<void(TWorkMode mode)> OnWorkEnd;
    // Called about every 50 ms while a request waits or data flows, also while connecting and
    // logging in (not while a host key or passphrase question is asked).
    std::function<void()> OnWait;

    // Connects, checks the host key, logs in and takes the login folder (realpath ".") as the
    // current folder.
    virtual void Connect(const TFtpSftpLogin& login) = 0;
    virtual bool Connected() const = 0;
    virtual void Disconnect() = 0;
    // Host keys the user trusted once (for one session) are asked about again.
    virtual void ForgetKeysTrustedOnce() = 0;
    // The accepted host key and the login method, for the log.
    virtual TSshSessionFacts SessionFacts() const = 0;
    // The fingerprint of the host key this session accepted.
    virtual QString HostKeyFingerprint() const = 0;

    virtual QString CurrentDir() const = 0;
    // Changes the current folder after checking (stat) that the path is a folder.
    virtual void ChangeDir(const QString& path) = 0;
    virtual void ChangeDirUp() = 0;
    // The folder's entries; an empty path lists the current folder. ListedDirIdentity is then
    // the folder's real path on the server.
    virtual TFtpListItems List(const QString& path) = 0;
    virtual QString ListedDirIdentity() const = 0;
    // The facts of one path (lstat; a link is litSymbolicLink or litSymbolicLinkDir by its
    // target, with its target's size and date); a folder's Unique is its real path. False when
    // the server says there is nothing there or denies it.
    virtual bool Facts(const QString& path, TFtpListItem& item) = 0;
    // An idle request that keeps the session from being dropped.
    virtual void KeepAlive() = 0;
    virtual void MakeDir(const QString& path) = 0;
    virtual void RemoveDir(const QString& path) = 0;
    virtual void Delete(const QString& path) = 0;
    // Never replaces: an existing target raises EFtpReplyError 553.
    virtual void Rename(const QString& from, const QString& to) = 0;

    // Downloads from the byte offset on; the local file must hold offset bytes, whose last
    // overlap bytes must equal the remote ones (EFtpResumeMismatch before it changes). With
    // offset 0 the local file is replaced. A failure keeps what arrived with keepPartial, else
    // removes a local file the download had opened.
    virtual void Get(const QString& remoteFile, const QString& localFile, qint64 offset, qint64 overlap,
                     bool keepPartial) = 0;
    virtual void GetRange(const QString& remoteFile, int fd, qint64 offset, qint64 length, qint64 overlap,
                          const std::function<void(qint64 written)>& onWritten) = 0;
    // Uploads from the byte offset on onto a remote file holding at least offset bytes; 0
    // replaces it.
    virtual void Put(const QString& localFile, const QString& remoteFile, qint64 offset) = 0;
    virtual qint64 LastSentBytes() const = 0;
    virtual bool SupportsVerification() const = 0;
    virtual TFtpVerification CheckFile(const QString& localFile, const QString& remoteFile) = 0;
    // From any thread: the running request ends at once with EFtpAborted, the session still
    // usable (a late answer to it is dropped); a transfer stops between two pieces; a connect
    // ends disconnected.
    virtual void Abort() = 0;
    // From the wait hook, a work notification or another thread: the session closes at the
    // next wait (within about 50 ms, also while connecting), and the running request ends
    // with EFtpConnectionClosed.
    virtual void RequestClose() = 0;
    virtual bool TransferInProgress() const = 0;
};

// The module's exported function: a new backend, owned by the caller.
using TFtpNewSftpBackend = IFtpSftpBackend* (*)();
inline constexpr const char* FtpNewSftpBackendName = "SkerryNewSftpBackend";
