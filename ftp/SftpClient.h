#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "ftp/FtpListItem.h"
#include "ftp/FtpTypes.h"
#include "ftp/SftpErrors.h"
#include "ftp/SftpPacket.h"
#include "ftp/SshKnownHosts.h"
#include "ftp/SshPrompts.h"

// Where and how the client connects and logs in.
struct TSftpSettings {
    QString Host; // a name or address; an IPv6 address may stand in brackets
    quint16 Port = 22;
    QString Username;     // empty: the local user's name
    QString Password;     // tried when the server offers password or keyboard-interactive login
    QString IdentityFile; // a private key tried before all others; empty for none
    // The user's SSH folder: the default keys (id_ed25519, id_ecdsa, id_rsa) and known_hosts.
    QString SshDir;                                                            // empty: ~/.ssh
    QString KnownHostsFile;                                                    // empty: SshDir/known_hosts
    QString GlobalKnownHostsFile = QStringLiteral("/etc/ssh/ssh_known_hosts"); // read only
    bool UseAgent = true;                                                      // the agent at AgentSocket
    QString AgentSocket;        // empty: the SSH_AUTH_SOCK environment variable
    bool UseDefaultKeys = true; // the keys in SshDir
    // SshDir/config and /etc/ssh/ssh_config: Hostname, User, IdentityFile and HostKeyAlias
    // apply as OpenSSH applies them (Port does not: the Port setting always wins).
    bool ReadSshConfig = true;
    int ConnectTimeout = 20;    // seconds, for connecting, the key exchange and the login
    int ReadTimeout = 60;       // seconds without an answer or data before a request fails
    int RequestsInFlight = 128; // read or write requests of a transfer sent ahead
    int ChunkSize = 32 * 1024;  // bytes per read or write request (at most 32 KiB are written per call)
    // Bytes the server may send ahead on the channel (libssh's own window is 1.28 MB, which
    // caps a download at about 1.28 MB per round trip); 64 KiB to 64 MiB.
    int ReceiveWindow = 8 * 1024 * 1024;
};

// A blocking SFTP (version 3) client over an SSH session of libssh. Every call returns when
// the server has answered, on the caller's thread, or raises an EFtpError subclass
// (ESftpStatusError for a refusal with the server's status text, EFtpTimeout,
// EFtpConnectionClosed, ESshHostKeyError, ESshAuthError, EFtpAborted). A failure of the
// connection itself leaves the client disconnected; it can connect again.
class TSftpClient {
public:
    TSftpClient();
    ~TSftpClient();
    TSftpClient(const TSftpClient&) = delete;
    TSftpClient& operator=(const TSftpClient&) = delete;

    TSftpSettings& Settings() { return FSettings; }
    const TSftpSettings& Settings() const { return FSettings; }

    // Asked during Connect about a host key that known_hosts does not hold. Unset, such a key
    // is refused. A changed or revoked key is refused without asking.
    std::function<TSshHostKeyDecision(const TSshHostKeyCheck& check)> OnHostKeyCheck;
    // Asked for the passphrase of an encrypted private key; false declines (the key is skipped).
    std::function<bool(const QString& keyFile, QString& passphrase)> OnPassphrase;
    // Asked for each keyboard-interactive question the password does not answer; false gives up.
    std::function<bool(const TSshLoginPrompt& prompt, QString& answer)> OnLoginPrompt;

    // The wait hook: called about every 50 ms while the client waits for the server or data
    // flows, on the caller's thread, also while it connects and logs in (not while a question
    // about the host key or a passphrase is asked). It may call Abort() and RequestClose(),
    // nothing else.
    std::function<void()> OnWait;
    // Work notifications of Get and Put; counts include the resume offset.
    std::function<void(TWorkMode mode, qint64 max)> OnWorkBegin;
    std::function<void(TWorkMode mode, qint64 count)> OnWork;
    std::function<void(TWorkMode mode)> OnWorkEnd;

    // Connects, checks the host key, logs in and starts the SFTP subsystem. The network steps
    // wait in slices of 50 ms (the wait hook is called between them); Abort() ends the connect
    // at once with EFtpAborted, RequestClose() with EFtpConnectionClosed, disconnected.
    void Connect();
    bool Connected() const;
    // Closes the session; never raises.
    void Disconnect();
    // The keys trusted once are asked about again at the next connect.
    void ForgetKeysTrustedOnce();
    // The server's host key as accepted by Connect.
    const TSshHostKeyCheck& HostKey() const { return FHostKey; }
    // The login method that succeeded ("publickey (agent)", "password", ...).
    QString LoginMethod() const { return FLoginMethod; }
    // The extensions named in the server's VERSION packet.
    QStringList Extensions() const { return FExtensions; }

    // The folder's entries without "." and ".."; names holding "/" or NUL are left out.
    // Symbolic links are litSymbolicLinkDir when their target is a folder.
    TFtpListItems List(const QString& path);
    TFtpListItem Stat(const QString& path);  // follows symbolic links
    TFtpListItem Lstat(const QString& path); // the link itself
    QString RealPath(const QString& path);
    void MakeDir(const QString& path);
    void RemoveDir(const QString& path);
    void Remove(const QString& path);
    // Refuses (EFtpTargetExists) when something already stands under the new name.
    void Rename(const QString& from, const QString& to);

    // Downloads remoteFile into localFile from the byte offset on: the local file keeps its
    // first offset bytes (it must hold that many) and whatever follows them is replaced.
    // The download reads until the server reports the end; a file that ends before the size
    // the server announced, or data beyond it, raise EFtpProtocolError. With overlap > 0 (at
    // most offset) the overlap bytes before offset are read from the server first and compared
    // with the local ones: when they differ, EFtpResumeMismatch is raised before the local file
    // changes (the partial copy does not belong to this remote file).
    void Get(const QString& remoteFile, const QString& localFile, qint64 offset = 0, qint64 overlap = 0);
    // Uploads localFile onto remoteFile from the byte offset on: the remote file must hold at
    // least offset bytes already (EFtpResumeMismatch otherwise) and is cut to the local size.
    // Offset 0 replaces the remote file. With overlap > 0 (at most offset) the remote file's
    // overlap bytes before offset are read back and compared with the local ones first: when
    // they differ, EFtpResumeMismatch is raised before anything is written.
    void Put(const QString& localFile, const QString& remoteFile, qint64 offset = 0, qint64 overlap = 0);
    // Downloads the bytes [offset, offset + length) of remoteFile into the open file fd at the
    // same places (pwrite), so that several ranges fill one local copy at once. With overlap > 0
    // (at most offset) the overlap bytes before offset are read first and must equal those fd
    // holds there (EFtpResumeMismatch otherwise, before anything is written). A file that ends
    // inside the range raises EFtpProtocolError. onWritten gets the bytes of the range written
    // so far, after each piece; Abort() stops between pieces (EFtpAborted).
    void GetRange(const QString& remoteFile, int fd, qint64 offset, qint64 length, qint64 overlap,
                  const std::function<void(qint64 written)>& onWritten);
    // Bytes of the last Put the server acknowledged, counted from its offset.
    qint64 LastSentBytes() const { return FLastSentBytes; }
    // Whether the last Get opened (and so changed) the local file.
    bool LastGetOpenedLocalFile() const { return FLocalOpened; }
    // The remote file's bytes from offset on, length of them or fewer where the file ends.
    QByteArray ReadRange(const QString& remoteFile, qint64 offset, qint64 length);
    // Where the remote and the local file differ within [offset, offset + length): -1 when
    // both hold the same bytes there, else the first byte that differs (or where the shorter
    // one ends).
    qint64 FirstDifference(const QString& localFile, const QString& remoteFile, qint64 offset, qint64 length);

    // Integrity ------------------------------------------------------------------------------
    // True when connected and the server offers the check-file extension with a hash this
    // client knows (sha512, sha384, sha256, sha224, sha1, md5), or without naming its hashes.
    bool SupportsVerification() const;
    // Hashes the whole local file with the strongest hash both sides offer and compares it with
    // the server's hash of remoteFile (check-file-name, or check-file-handle where the server
    // only takes that): voSame, voDifferent, or voNotChecked when the server offers no
    // check-file extension, refuses the request or answers without a usable hash
    // (ServerReply says which). Command is "check-file" and the hash's name. Abort() while the
    // local file is hashed raises EFtpAborted with the session in step.
    TFtpVerification CheckFile(const QString& localFile, const QString& remoteFile);
    // The check after a transfer: both sizes, and the hash comparison where the server can
    // make one.
    struct TTransferCheck {
        TFtpVerification Hash;
        qint64 LocalSize = -1;
        qint64 RemoteSize = -1; // -1: the server named no size
        bool SizesAgree() const { return RemoteSize >= 0 && LocalSize == RemoteSize; }
        // Equal by hash and size.
        bool Verified() const { return Hash.Outcome == voSame && SizesAgree(); }
        // A hash or a size shows that the copies differ.
        bool Differs() const {
            return Hash.Outcome == voDifferent || (RemoteSize >= 0 && LocalSize != RemoteSize);
        }
    };
    TTransferCheck CheckTransfer(const QString& localFile, const QString& remoteFile);
    // Stops the running call (from the wait hook, a work notification or another thread),
    // which then raises EFtpAborted. A request's wait for its answer ends at once and the
    // request is abandoned: its answer, when it comes, is dropped, so the session stays usable.
    // A transfer stops between two chunks and reads what the server still owes (a server
    // silent for long is left by closing the session). Connect ends at once, disconnected.
    // Does nothing when idle.
    void Abort();
    // Marks a sequence of calls that one Abort() stops as a whole (the calls mark themselves):
    // a stop between two of them is not lost.
    class TOperation {
    public:
        explicit TOperation(TSftpClient& client);
        ~TOperation();
        TOperation(const TOperation&) = delete;
        TOperation& operator=(const TOperation&) = delete;

    private:
        TSftpClient& FClient;
    };
    // Closes the session at the next point the client waits (from the wait hook, a work
    // notification or another thread): the running request ends with EFtpConnectionClosed.
    void RequestClose();
    // True while Get, Put or GetRange moves data.
    bool TransferInProgress() const;

private:
    class TImpl;
    TSftpSettings FSettings;
    TSshHostKeyCheck FHostKey;
    QString FLoginMethod;
    QStringList FExtensions;
    qint64 FLastSentBytes = 0;
    bool FLocalOpened = false;
    std::unique_ptr<TImpl> FImpl;
};
