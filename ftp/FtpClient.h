#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

#include "ftp/FtpCertificateInfo.h"
#include "ftp/FtpErrors.h"
#include "ftp/FtpListItem.h"
#include "ftp/FtpReply.h"
#include "ftp/FtpTypes.h"
#include "ftp/SshKnownHosts.h"
#include "ftp/SshPrompts.h"

// A blocking FTP client (RFC 959, 2389, 2428, 3659). Every call returns when the server has
// answered, on the caller's thread, or raises an EFtpError subclass. After any failure the
// same object can connect again.
class TFtpClient : public QObject {
    Q_OBJECT
public:
    explicit TFtpClient(QObject* parent = nullptr);
    ~TFtpClient() override;

    // Settings -----------------------------------------------------------------------------
    // Host: a name, an IPv4 address or a bracketed IPv6 address, optionally followed by
    // ":port", which then overrides Port.
    QString Host() const;
    void SetHost(const QString& host);
    quint16 Port() const;
    void SetPort(quint16 port);
    QString Username() const;
    void SetUsername(const QString& username);
    QString Password() const;
    void SetPassword(const QString& password);
    bool Passive() const;
    void SetPassive(bool passive);
    // Off by default. On, for a caller that moves many files one after another: once a
    // download's or a listing's data has ended (only the server's final reply owed), EPSV for
    // the next transfer is sent at once, so its answer arrives with that reply; the next
    // passive transfer within a few seconds uses the port it named. Only in passive mode, on
    // a server that answered EPSV in this session; a port that turns out closed is asked for
    // again like any data connection that cannot be opened.
    bool PassiveAhead() const;
    void SetPassiveAhead(bool ahead);
    // For a connection whose next command is a transfer (a batch's extra connection right
    // after its login): sends EPSV now, without waiting for the answer, which the next passive
    // transfer takes as PassiveAhead's. Only in passive mode on a server that lists EPSV in
    // its features or answered it before; does nothing otherwise.
    void PrepareDataConnection();
    TFtpTransferType TransferType() const;
    // Takes effect with the next transfer (TYPE is sent before each one when it changed).
    void SetTransferType(TFtpTransferType type);
    // Sends TYPE for TransferType now unless the session is in that type already (a command
    // whose answer depends on the type, such as SIZE, comes next).
    void SettleTransferType();
    TFtpClientInfo& ClientInfo();
    const TFtpClientInfo& ClientInfo() const;
    int ConnectTimeout() const; // seconds
    void SetConnectTimeout(int seconds);
    int ReadTimeout() const; // seconds, for each reply and for data that stops flowing
    void SetReadTimeout(int seconds);
    // The slowest hashing speed (bytes per second) expected of a server: the answer to a
    // checksum command is awaited ReadTimeout plus the file's size at this speed, since a
    // server reads the whole file before it answers.
    qint64 VerifyRate() const;
    void SetVerifyRate(qint64 bytesPerSecond);
    TFtpEncoding DefaultEncoding() const; // feUtf8 unless changed
    void SetDefaultEncoding(TFtpEncoding encoding);

    // Explicit FTP over TLS (RFC 4217), off by default. When on, Connect sends AUTH TLS after
    // the greeting and protects the control connection before USER and PASS, then sends
    // PBSZ 0 and PROT P, so every data connection (passive and active) is protected too,
    // resuming the control connection's TLS session. A server that refuses any of it ends the
    // connection with an error: nothing falls back to clear text.
    bool UseTLS() const;
    void SetUseTLS(bool useTls);
    // The protocol Connect speaks (fpFtp by default); fpFtpTls is UseTLS. fpSftp: the same
    // operations over SFTP on SSH, port 22 unless Port (or Host's ":port") names another than
    // FTP's 21. The SFTP side is a module (libskerry-sftp.so) loaded at the first SFTP connect;
    // without it Connect raises an EFtpError naming the file. Over SFTP:
    // - the session keeps a current folder itself (SFTP has none): the login folder (the
    //   server's real path of "."), then whatever ChangeDir reached, after a stat showed a
    //   folder there; CurrentDirKnown is true while connected;
    // - listings come from the server's attributes; a link is litSymbolicLinkDir when its
    //   target is a folder; ListedDirIdentity is the listed folder's real path, RetrieveFacts
    //   stats a path (a folder's Unique is its real path), RetrieveSize/RetrieveModifiedTime too;
    // - Rename never replaces an existing target (EFtpReplyError 553); a refused request raises
    //   EFtpReplyError with code 550 (502, 501, 451) and the server's text; a refused login
    //   code 530; a refused host key EFtpTlsError;
    // - transfers are always binary: in ASCII type TakeNotices says once that no line ends are
    //   converted; SupportsRestart is true; verification uses the check-file extension;
    // - FTP commands (SendCmd, SendOption) raise EFtpInvalidArgument with nothing sent, and
    //   Features() is empty; PrepareDataConnection does nothing;
    // - Abort() works from any thread: a request's wait for its answer ends at once (a late
    //   answer is dropped, the session stays usable), a transfer stops between two pieces, a
    //   connect or login ends disconnected; Disconnect() from the wait hook or another thread
    //   ends any of them with EFtpConnectionClosed. The wait hook is called while connecting
    //   and logging in too, outside the host key and passphrase questions.
    TFtpProtocol Protocol() const;
    void SetProtocol(TFtpProtocol protocol);
    // SFTP: a private key tried before the user's own ones (empty: none), and the user's SSH
    // folder with its keys and known_hosts (empty: ~/.ssh).
    QString IdentityFile() const;
    void SetIdentityFile(const QString& path);
    QString SshDir() const;
    void SetSshDir(const QString& path);
    // SFTP: asked during Connect about a host key that known_hosts does not hold (a changed
    // key is refused without asking); without it such a key is refused. Asked for a key's
    // passphrase and for keyboard-interactive answers; without them those are not tried.
    std::function<TSshHostKeyDecision(const TSshHostKeyCheck& check)> OnHostKeyCheck;
    // The host keys answered with hdTrustOnce count until this is called (the user's session
    // ends): the next connect asks about them again.
    void ForgetHostKeysTrustedOnce();
    std::function<bool(const QString& keyFile, QString& passphrase)> OnPassphrase;
    std::function<bool(const TSshLoginPrompt& prompt, QString& answer)> OnLoginPrompt;
    // SFTP: host key fingerprints ("SHA256:...") taken without asking when known_hosts holds
    // no key for the server (a changed key is refused all the same); for the extra
    // connections of a session that accepted a key once, and for a key named by the user.
    QStringList TrustedHostKeys() const;
    void SetTrustedHostKeys(const QStringList& fingerprints);
    // SFTP: the passphrases of private keys given through OnPassphrase (key file -> passphrase),
    // kept in memory only, so that reconnects and a session's extra connections log in with
    // the same key without asking again. A kept passphrase is tried once per connect; when it
    // does not open the key, OnPassphrase is asked.
    QHash<QString, QString> KeyPassphrases() const;
    void SetKeyPassphrases(const QHash<QString, QString>& passphrases);
    // SFTP: the fingerprint of the host key this connection accepted; empty otherwise.
    QString AcceptedHostKeyFingerprint() const;
    // False while the protocol is SFTP: FTP commands (SendCmd, SendOption, FEAT facts) do not
    // apply. The one place callers ask before sending an FTP command of their own.
    bool TakesFtpCommands() const;
    // Certificates accepted although they fail verification, by fingerprint ("SHA256:" and
    // the hex digits, see TFtpCertificateInfo). Trusting always through OnCertificateCheck
    // adds one here.
    QStringList TrustedFingerprints() const;
    void SetTrustedFingerprints(const QStringList& fingerprints);
    // A PEM file of certificate authorities trusted besides the system's; empty for none.
    QString CaCertificatesFile() const;
    void SetCaCertificatesFile(const QString& path);
    // Asked during Connect about a server certificate that failed verification (unknown
    // issuer, another host name, expired) and is not trusted by fingerprint. Without it such a
    // certificate is refused with EFtpTlsError. It runs outside any socket work, so it may
    // ask the user.
    std::function<TFtpCertificateDecision(const TFtpCertificateInfo& certificate)> OnCertificateCheck;

    // Session ------------------------------------------------------------------------------
    // Opens the control connection, reads the greeting, logs in, reads FEAT and sends CLNT
    // when offered. Raises on any failure and leaves the client disconnected.
    void Connect();
    bool Connected() const;
    // QUIT, then close; also closes when QUIT gets no answer (a few seconds). Never raises.
    // Called from a work notification or the wait hook, it closes at once and the running
    // operation ends in an error.
    void Disconnect();
    // Closes the connections at once, without QUIT and without waiting for anything: for a
    // session that is given up (the program ends). From a work notification or the wait hook
    // the running operation fails as after Disconnect. Never raises.
    void CloseAtOnce();
    // The thread that owns the use of the connection (its sockets are made and used there);
    // none by default. A command, reply or connect from another thread is a fault of the
    // caller: it is counted and logged (and stops a debug build). Disconnect, CloseAtOnce and
    // Abort stay open to every thread.
    void SetConnectionThread(QThread* thread);
    int ForeignThreadUses() const;

    // The protocol and cipher protecting the connection ("TLSv1.3 TLS_AES_256_GCM_SHA384");
    // empty without TLS.
    QString TlsDescription() const;
    // The fingerprint ("SHA256:...") of the server certificate this connection accepted, by
    // verification or by trust; empty without TLS. Another connection to the same server may
    // trust exactly this certificate without asking again.
    QString AcceptedCertificateFingerprint() const;
    // Over SFTP, once connected: the accepted host key and the login method, for the log;
    // none for FTP, whose greeting and login replies say it.
    std::optional<TSshSessionFacts> SshSessionFacts() const;
    const TFtpReply& GreetingReply() const;
    const TFtpReply& LoginReply() const;
    // The server's reply to the latest command sent; empty when that command got none.
    const TFtpReply& LastReply() const;
    // The feature lines of the FEAT reply, trimmed; empty when the server has no FEAT.
    const QStringList& Features() const;
    // True when a feature line's first word equals the name, letter case ignored.
    bool SupportsFeature(const QString& name) const;

    // Commands -----------------------------------------------------------------------------
    // Sends one command line and reads the reply; raises EFtpReplyError when expectedCodes is
    // not empty and holds not the reply code. Returns the reply code.
    int SendCmd(const QString& command, const QList<int>& expectedCodes = {},
                TFtpEncoding encoding = feDefault);
    void ChangeDir(const QString& path); // CWD, 200 or 250
    void ChangeDirUp();                  // CDUP, 200 or 250
    // Whether the server lets us enter probe, ending in then either way: CWD probe and CWD then
    // go out together (RFC 959 lets a client send before the last reply arrived; the server
    // answers in order), one round trip for both. Raises EFtpReplyError when then is refused.
    bool ProbeDir(const QString& probe, const QString& then);
    QString RetrieveCurrentDir();        // PWD, 257
    // CWD path for a listing that follows, with what the listing needs sent right behind it
    // before the answer arrives (RFC 959 lets a client do so; the server answers in order):
    // with askDir, PWD, whose answer is returned (as RetrieveCurrentDir's); with PassiveAhead
    // on, EPSV for the listing's data connection where none is waiting yet and the server
    // lists EPSV or answered it before (PassiveAhead's rules for its answer). A refused CWD
    // raises EFtpReplyError as ChangeDir does, once every answer owed is read; an empty
    // string without askDir.
    QString ChangeDirForListing(const QString& path, bool askDir);
    // Where the session stands without asking the server: true with the folder named by the
    // last PWD or reached by an absolute CWD, true with an empty dir while the session is
    // still in its login folder, false when it moved in a way that was not followed.
    bool CurrentDirKnown(QString& dir) const;
    void MakeDir(const QString& path, TFtpEncoding encoding = feDefault); // MKD, 257
    void RemoveDir(const QString& path); // RMD, 250
    void Delete(const QString& path);    // DELE, 250
    void Rename(const QString& from, const QString& to, TFtpEncoding encoding = feDefault);
    // Keeps an idle session from being dropped: NOOP, or an SFTP request that changes nothing.
    void KeepAlive();
    // OPTS option value, expecting 200.
    void SendOption(const QString& option, const QString& value);

    // Transfers ----------------------------------------------------------------------------
    // Transfers use the current TransferType (TYPE sent when it changed) and Passive setting.
    // A name holding CR, LF or NUL raises EFtpInvalidArgument before anything is sent; a
    // refused command raises EFtpReplyError; after Abort() EFtpAborted.
    // Downloads into localFile, replacing it; the local file is opened once the server has
    // accepted RETR and removed again when the download fails.
    void Get(const QString& remoteFile, const QString& localFile);
    // Stores localFile under remoteFile (STOR, not appending). A local file that cannot be
    // opened raises EFtpLocalFileError before any command.
    void Put(const QString& localFile, const QString& remoteFile);
    // Detailed listing of the current directory: MLSD when FEAT offers MLST, else LIST,
    // parsed by TFtpListParser::ParseListing.
    TFtpListItems List();
    // The same, with mlsdAllowed false: LIST even when MLSD is offered. LIST shows symbolic
    // links as links, where MLSD servers often list the target in their place.
    TFtpListItems List(bool mlsdAllowed);
    // The listing of the directory at path without changing to it: "MLSD path" (RFC 3659 7.1)
    // when MLST is offered and mlsdAllowed, else "LIST path". The path must be absolute; a
    // path holding CR, LF or NUL raises EFtpInvalidArgument before anything is sent.
    TFtpListItems ListDirectory(const QString& path, bool mlsdAllowed);
    // The server's identity of the directory the last List() listed: the unique fact of the
    // MLSD cdir entry (RFC 3659 7.5.2); empty for LIST or when the server gave none.
    QString ListedDirIdentity() const;
    // MLST (RFC 3659 7): the facts of one path as an entry (its name is the path as the
    // server gives it back). False, with nothing changed, when the server does not offer MLST,
    // refuses the command or answers without a usable fact line.
    bool RetrieveFacts(const QString& path, TFtpListItem& item);
    // Resuming (RFC 3659) ----------------------------------------------------------------
    // True when FEAT offers "REST STREAM": a download can start at a byte offset.
    bool SupportsRestart() const;
    // SIZE (RFC 3659 4) in the current transfer type (TYPE is sent first when it changed).
    // False, with size unchanged, when the server does not offer SIZE, refuses it or answers
    // without a plain number.
    bool RetrieveSize(const QString& path, qint64& size);
    // MDTM (RFC 3659 3): the modification time in UTC. False, with time unchanged, as for
    // RetrieveSize.
    bool RetrieveModifiedTime(const QString& path, QDateTime& time);
    // Downloads into localFile from the byte resumeAt on (binary type only): localFile holds
    // the first resumeAt bytes of the remote file and whatever follows them is cut. With
    // resumeAt 0 this is a plain RETR into the emptied file. Otherwise "REST resumeAt-overlap"
    // goes right before RETR and the first overlap bytes that arrive must equal the local
    // bytes before resumeAt: when they differ, or when the server sends more than
    // remoteSize-(resumeAt-overlap) bytes (it ignored REST and sent from the start), the
    // transfer is aborted, the file is cut back to resumeAt and EFtpResumeMismatch raised.
    // Work notifications count the whole file: max is remoteSize, the count starts at
    // resumeAt. Unlike Get, a failure keeps localFile with what arrived.
    void GetFrom(const QString& remoteFile, const QString& localFile, qint64 resumeAt, qint64 overlap,
                 qint64 remoteSize);
    // Downloads the bytes [offset, offset + length) of remoteFile (binary type only) with
    // "REST offset-overlap" and RETR, and writes them with pwrite at the same place of the
    // open file fd, so that several ranges of one file fill one local copy at once. The first
    // overlap bytes that arrive must equal the local bytes before offset, else
    // EFtpResumeMismatch. With toEnd the range reaches the file's end and the transfer runs
    // to its final reply; otherwise it is stopped once the range is whole (ABOR with the data
    // connection closed) and the replies around ABOR are read, so the session stays in step.
    // onWritten gets the bytes of the range written so far, after every chunk. Fewer bytes
    // than the range, or more than the rest of the file, raise EFtpProtocolError.
    void GetRange(const QString& remoteFile, int fd, qint64 offset, qint64 length, qint64 overlap, bool toEnd,
                  const std::function<void(qint64 written)>& onWritten);
    // Uploads localFile from the byte offset on onto the remote file, which holds the first
    // offset bytes already: "REST offset" + STOR (RFC 3659 5), or APPE where the server refuses
    // REST. Offset 0 is a plain Put. The caller checks the whole file afterwards.
    void PutFrom(const QString& localFile, const QString& remoteFile, qint64 offset);
    // Bytes the last upload (Put, PutFrom) handed to its data connection, counted from its
    // offset; 0 when its data never began to flow. What the server holds may be less.
    qint64 LastSentBytes() const;
    // What the client overcame on its own since the last call (a data connection that had to
    // be asked for again), one line each, for the caller's log.
    QStringList TakeNotices();
    // Stops the running operation at once (from a work notification handler or the wait
    // hook), which then raises EFtpAborted: a command's wait for its answer ends; a transfer
    // sends ABOR and drops the data connection, also while it is being set up (a slow reply, a
    // data connection that does not open); after the data, the wait for the server's final
    // reply ends too (the transfer counts as stopped); VerifyFile ends the hashing of the
    // local file or the wait for the server's checksum. What the server still owes for it (the
    // answer, the replies around ABOR) is read before the next command is sent, so the session
    // stays in step. Does nothing when idle.
    void Abort();
    bool TransferInProgress() const;
    // The count the running transfer's work notifications start from: the resume point of a
    // continued download (GetFrom), 0 otherwise. A speed counts only the bytes beyond it.
    qint64 WorkStartCount() const;

    // Verification -------------------------------------------------------------------------
    // True when connected and FEAT offers XSHA512, XSHA256, XSHA1, XMD5 or XCRC.
    bool SupportsVerification() const;
    // Hashes the whole local file with the strongest algorithm both sides offer and compares
    // it with the server's answer to X<ALGO> "remote" (a quote inside the name is doubled).
    // True when the reply is 250 and holds the same digest, letter case ignored; another
    // reply gives false. False without asking when the server offers no checksum command.
    // Abort() while the local file is hashed raises EFtpAborted, with nothing sent.
    bool VerifyFile(const QString& localFile, const QString& remoteFile);
    // The same check, telling a match, a different digest and a check the server could not
    // make (no checksum command offered, a refusal, an answer without a digest) apart, with
    // both digests and the server's answer.
    TFtpVerification CheckFile(const QString& localFile, const QString& remoteFile);

    // Work notifications, for every data transfer including listings. Max is the byte
    // count when known (the local file's size for uploads, the SIZE answer or 0 otherwise).
    std::function<void(TWorkMode mode, qint64 max)> OnWorkBegin;
    std::function<void(TWorkMode mode, qint64 count)> OnWork;
    std::function<void(TWorkMode mode)> OnWorkEnd;

    // The wait hook: called at least every 50 ms while the client waits for the network
    // (connecting, a reply, a data connection, data), also while data flows, so that a window
    // on the same thread can repaint. It must not send a command: every operation but
    // Abort() and Disconnect() raises EFtpError while it runs. Abort() from it ends a
    // transfer's wait for the server or for data at once; Disconnect() closes at once, and
    // the waiting operation fails. Unset (the default), the client waits in single blocking
    // calls.
    std::function<void()> OnWait;

private:
    // The folder a 257 answer to PWD names; raises as RetrieveCurrentDir does.
    QString TakeCurrentDir(const TFtpReply& reply);

    class TImpl;
    std::unique_ptr<TImpl> FImpl;
};
