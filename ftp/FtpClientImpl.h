#pragma once
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "ftp/FtpClient.h"
#include "ftp/FtpControlConnection.h"
#include "ftp/FtpDataConnection.h"
#include "ftp/FtpListParser.h"
#include "ftp/FtpSftpBackend.h"
#include "ftp/FtpText.h"
#include "ftp/FtpTlsContext.h"
#include "ftp/FtpWaitHook.h"

class QFile;

// Marks an operation that Abort() acts on (a command's exchange, a transfer, a verification)
// for its lifetime. Operations nest (a transfer sends TYPE and EPSV): the outermost one starts
// with no abort asked for and leaves none over. running, when given, is set while it lasts.
class TAbortableScope {
public:
    TAbortableScope(int& depth, bool& abortRequested, bool* running = nullptr)
        : FDepth(depth), FAbortRequested(abortRequested), FRunning(running) {
        if (FDepth++ == 0)
            FAbortRequested = false;
        if (FRunning)
            *FRunning = true;
    }
    ~TAbortableScope() {
        if (FRunning)
            *FRunning = false;
        if (--FDepth == 0)
            FAbortRequested = false;
    }
    TAbortableScope(const TAbortableScope&) = delete;
    TAbortableScope& operator=(const TAbortableScope&) = delete;

private:
    int& FDepth;
    bool& FAbortRequested;
    bool* FRunning;
};

// Marks the waits that an abort ends at once (a reply, a data connection, data); the previous
// setting is back afterwards.
class TInterruptibleScope {
public:
    TInterruptibleScope(bool& interruptible, bool value) : FInterruptible(interruptible), FPrevious(interruptible) {
        FInterruptible = value;
    }
    ~TInterruptibleScope() { FInterruptible = FPrevious; }
    TInterruptibleScope(const TInterruptibleScope&) = delete;
    TInterruptibleScope& operator=(const TInterruptibleScope&) = delete;

private:
    bool& FInterruptible;
    bool FPrevious;
};

// The state behind TFtpClient: its settings, the control connection and what the session
// learned (replies, features, which data-connection commands the server refused). The
// session part lives in FtpClient.cpp, data connections in FtpClientDataChannel.cpp, transfers
// in FtpClientTransfers.cpp and verification in FtpClientVerification.cpp.
class TFtpClient::TImpl {
public:
    explicit TImpl(TFtpClient& owner) : FWait(owner.OnWait), FControl(&FWait), FOwner(owner) {
        FTls.OnCertificateCheck = [this](const TFtpCertificateInfo& info) {
            return FOwner.OnCertificateCheck ? FOwner.OnCertificateCheck(info) : cdReject;
        };
        FWait.AfterCall = [this] {
            if (FInterruptible && FAbortRequested)
                throw TFtpWaitInterrupted();
        };
    }

    // Settings
    QString FHost;
    quint16 FPort = 21;
    QString FUsername;
    QString FPassword;
    bool FPassive = true;
    TFtpTransferType FTransferType = ftASCII;
    TFtpClientInfo FClientInfo;
    int FConnectTimeout = 20;
    int FReadTimeout = 60;
    TFtpEncoding FDefaultEncoding = feUtf8;
    qint64 FVerifyRate = 4 * 1024 * 1024; // bytes per second a server hashes at least
    bool FUseTls = false;
    bool FUseSftp = false;
    QString FIdentityFile;
    QString FSshDir;
    TFtpTlsContext FTls; // also holds the trusted fingerprints and the CA file

    // Session
    TFtpWaitHook FWait; // calls OnWait; before FControl, which uses it
    TFtpControlConnection FControl;
    TFtpReply FGreeting;
    TFtpReply FLogin;
    TFtpReply FLast;
    QStringList FFeatures;
    bool FEpsvRefused = false; // RFC 2428: fall back to PASV for the rest of the session
    bool FEpsvAnswered = false; // EPSV got its 229 in this session
    // EPSV sent ahead of the next transfer (SendPassiveAhead): its answer unread, or the port
    // it named, unused yet.
    enum TPassiveAhead { paNone, paSent, paReady };
    bool FPassiveAhead = false; // setting
    TPassiveAhead FAhead = paNone;
    quint16 FAheadPort = 0;
    QElapsedTimer FAheadSince;
    int FTypeAhead = -1;       // TFtpTransferType of a TYPE sent ahead whose answer is unread; -1: none
    bool FEprtRefused = false; // RFC 2428: fall back to PORT for the rest of the session
    int FSessionType = -1;     // TFtpTransferType last set with TYPE, -1 before the first
    // Where the session stands: FKnownDir is the folder named by the last PWD or reached by an
    // absolute CWD (empty when not known); FDirMoved tells a session that left its login folder
    // in a way not followed here (relative CWD, CDUP, a change whose answer did not arrive).
    QString FKnownDir;
    bool FDirMoved = false;
    bool FTransferring = false;
    std::atomic<QThread*> FConnectionThread = nullptr; // SetConnectionThread
    mutable std::atomic<int> FForeignThreadUses = 0;
    // Counts (and logs) a use of the connection from a thread other than its own.
    void CheckConnectionThread(const QString& what) const;
    bool FVerifying = false;    // VerifyFile is hashing the local file or awaiting the answer
    QString FListedDirIdentity; // cdir unique fact of the last listing
    bool FAbortRequested = false;
    int FAbortableDepth = 0;     // operations running that Abort() acts on
    bool FInterruptible = false; // a reply, set-up or data: an abort ends the wait at once
    // What the server still owes for commands that Abort() gave up while their answers were
    // awaited: the final replies of plain commands, then, for a stopped transfer, the replies
    // around ABOR. They are read before the next command goes out, so the session stays in
    // step while the stopped operation returns at once. Changed only by OweReply, SendAbor,
    // SettleOwedReplies and CloseAll.
    enum TOwedAbort {
        oaNone,          // no ABOR unanswered
        oaTransferReply, // the stopped transfer's own reply (1yz skipped), 4yz/5yz or 2yz
        oaAborAnswer,    // after a 4yz/5yz: the answer to ABOR itself
        oaNoopAnswer     // after a 2yz: NOOP was sent; its 200 shows where the replies end
    };
    int FOwedReplies = 0;
    TOwedAbort FOwedAbort = oaNone;
    int FOwedStrays = 0;  // replies read in the current state that did not end it
    int FOwedTimeout = 0; // seconds each owed reply is awaited
    bool FDataProtected = false; // PROT P accepted: every data connection uses TLS
    qint64 FReceivedBytes = 0;   // bytes that arrived over the data connection of this transfer
    qint64 FSentBytes = 0;       // bytes an upload handed to its data connection in this transfer
    QStringList FNotices;        // what the client overcame on its own, for the caller's log
    qint64 FWorkStart = 0;       // the count the running transfer's work notifications start at

    // Session (FtpClient.cpp)
    void ResetSession();
    void CloseAll();
    void RequireConnected(const QString& what);
    // Raises while a transfer runs (a command sent from a work notification would break it)
    // and while the wait hook runs (the client is in the middle of another command).
    void RequireIdle(const QString& what) const;
    void ReadGreeting();
    // RFC 4217: AUTH TLS and the handshake before the login; PBSZ 0 and PROT P after it.
    void SecureControl(const QString& host);
    void ProtectData();
    void Login();
    void ReadFeatures();
    void SendClientInfo();
    // Sends one command and reads its final reply (1xx replies are skipped unless expected).
    // Each reply is awaited timeoutSeconds, or ReadTimeout when that is 0.
    TFtpReply Exchange(const QString& line, TFtpEncoding encoding = feDefault,
                       const QList<int>& expected = {}, int timeoutSeconds = 0);
    TFtpReply ReadReply(const QString& what, int timeoutSeconds = 0);
    // ReadReply that Abort() ends at once: the reply is then owed and EFtpAborted raised.
    TFtpReply AwaitReply(const QString& line, int timeoutSeconds);
    // AwaitReply for one of several commands sent together: a 421 to any of them has closed
    // the session (RFC 959 4.2) and raises EFtpConnectionClosed.
    TFtpReply AwaitSentTogether(const QString& line);
    // Before commands go out together: what the server owes is read and stray replies dropped.
    void PrepareToSendTogether(const QString& firstLine);
    // Sends a line with no abort cutting it half-way.
    void SendUninterrupted(const QString& line, TFtpEncoding encoding, const QString& shown, int timeoutSeconds);
    void OweReply(int timeoutSeconds);
    // Reads what the server owes (see FOwedReplies) before `next` is sent. Abort() during it
    // raises EFtpAborted for `next`, with the rest still owed; any other failure closes the
    // connection, since its replies can no longer be told apart.
    void SettleOwedReplies(const QString& next, bool interruptible);
    void AdvanceOwedAbort(const TFtpReply& reply);
    // Like Exchange, raising EFtpReplyError "<command> failed: <reply>" for another code.
    TFtpReply Command(const QString& line, const QList<int>& expected, TFtpEncoding encoding = feDefault);
    TFtpEncoding Resolve(TFtpEncoding encoding) const;

    // Data connections (FtpClientDataChannel.cpp)
    void SetType(TFtpTransferType type);
    void OpenDataConnection(TFtpDataConnection& data, const QString& what);
    // In a catch block of a data connection's set-up: notes the retry, or raises the error
    // being handled when none is left.
    void NoteSetUpRetry(const EFtpError& error, const QString& line, int retry);
    void OpenPassive(TFtpDataConnection& data, const QString& what);
    void OpenActive(TFtpDataConnection& data, const QString& what);
    // Sends the transfer command and waits for its 1xx reply (and, in active mode, for the
    // server's connection). True when the server already sent the final reply.
    bool StartTransfer(TFtpDataConnection& data, const QString& line);
    void FinishTransfer(const QString& line);
    // Raises for a refused transfer command: EFtpDataConnectionRefused for 425.
    [[noreturn]] void RefuseTransfer(const QString& line, const TFtpReply& reply);
    // EPSV for the next transfer, sent once a download's or a listing's data has ended; its
    // answer is taken by TakeAheadReply before the next command goes out, and its port by the
    // next passive data connection (TakeAheadPort), while fresh.
    void SendPassiveAhead();
    void SendEpsvAhead(); // the same without the setting, for PrepareDataConnection
    // TYPE for the next transfer sent at once; its answer is read before the EPSV sent ahead.
    void SendTypeAhead();
    void TakeAheadReply(const TFtpReply& reply);
    bool TakeAheadPort(quint16& port);
    // PROT P sessions: the TLS handshake of the data connection once the server has accepted
    // the transfer command (servers start TLS on it only then).
    void SecureDataConnection(TFtpDataConnection& data, const QString& line);
    // ABOR (RFC 959 4.1.3) with the data connection dropped; its replies become owed. When
    // ABOR cannot be sent, the connection is closed.
    void SendAbor(TFtpDataConnection& data);
    // A transfer that failed: ABOR, and its replies read now. On any trouble the whole
    // connection is closed, so the session never stays out of step.
    void AbortTransfer(TFtpDataConnection& data);
    // A transfer that the user stopped: ABOR, and EFtpAborted at once; the replies are owed.
    [[noreturn]] void GiveUpTransfer(TFtpDataConnection& data, const QString& what);
    // GiveUpTransfer when Abort() was asked for.
    void CheckAbort(TFtpDataConnection& data, const QString& what);

    // Transfers (FtpClientTransfers.cpp)
    // What one transfer does around the common frame (TYPE, data connection, command, work
    // notifications, final reply): Prepare runs once the server accepted and gives the byte
    // count for OnWorkBegin, Move carries the data, Complete checks the local side before
    // the final reply is read, Failed cleans up before the error leaves.
    struct TTransferSteps {
        TWorkMode Mode = wmRead;
        bool SetsType = false;
        bool ChecksAnnouncedSize = false; // the bytes received must be those the 150 reply names
        qint64 RestartAt = 0;             // above 0: REST with this offset right before the command
        std::function<qint64(TFtpDataConnection&)> Prepare;
        std::function<void(TFtpDataConnection&)> Move;
        std::function<void()> Complete;
        std::function<void()> Failed;
        // Set by Move when it stopped the transfer itself (ABOR, its replies read): no final reply waits.
        const bool* SettledByMove = nullptr;
    };
    void RunTransfer(const QString& line, const TTransferSteps& steps);
    bool SetUpTransfer(TFtpDataConnection& data, const QString& line, bool setsType, qint64 restartAt);
    // Raises when the server announced another byte count than the one that arrived.
    void CheckAnnouncedSize(const QString& line, qint64 announced) const;
    void DownloadTo(TFtpDataConnection& data, QFile& file, const QString& localFile, const QString& what);
    void UploadFrom(TFtpDataConnection& data, QFile& file, const QString& what);
    // A resumed download: the first bytes must equal expectedFirst, at most maxBytes may come.
    void ResumeInto(TFtpDataConnection& data, QFile& file, const QString& localFile, const QString& what,
                    const QByteArray& expectedFirst, qint64 maxBytes);
    // One range of a file into fd at its own offsets (GetRange); true when the range was
    // whole before the data ended and the transfer was stopped with ABOR.
    bool RangeInto(TFtpDataConnection& data, int fd, qint64 offset, qint64 length, const QByteArray& expectedFirst,
                   bool toEnd, const QString& what, const std::function<void(qint64)>& onWritten);
    // Reads a listing to its end, handing each piece to take as it comes.
    void ReadListing(TFtpDataConnection& data, const QString& what,
                     const std::function<void(QByteArrayView)>& take);
    // Parses a listing received whole (with a wait hook); a large one on a worker thread while
    // this thread keeps calling the hook, so that a window waiting for it keeps painting.
    // Without a hook, listings are parsed piece by piece as they arrive instead, so that their
    // text is never held whole.
    TFtpListItems ParseListing(const QByteArray& listing, TFtpListParser& parser);
    void WorkBegin(TWorkMode mode, qint64 max);
    void Work(TWorkMode mode, qint64 count);
    void WorkEnd(TWorkMode mode);

    // Verification (FtpClientVerification.cpp)
    QString VerificationCommand() const;
    // How long the answer to a checksum command is awaited for a file of this size.
    int VerifyTimeout(qint64 size) const;

    // SFTP (FtpClientSftp.cpp): the backend from the SFTP module, made at the first SFTP
    // connect and kept for the client's life (a key trusted once stays trusted for it).
    std::unique_ptr<IFtpSftpBackend> FSftpBackend;
    QStringList FTrustedHostKeys;
    QHash<QString, QString> FKeyPassphrases;
    QStringList FPassphrasesTried; // kept passphrases handed out during this connect
    bool FAsciiNoticeGiven = false;
    std::atomic<int> FSftpBusy{0}; // backend operations under way (the wait hook may run)
    void ConnectSftp();
    bool SftpConnected() const { return FSftpBackend && FSftpBackend->Connected(); }
    // The connected backend for an operation; raises when there is none or it is busy.
    IFtpSftpBackend& Sftp(const QString& what);
    // Runs one backend operation: the last reply is the refusal's (or none); while it runs,
    // other operations (from the wait hook or a work notification) are refused.
    template <typename TOperation>
    auto RunSftp(const QString& what, TOperation&& operation) -> decltype(operation(*FSftpBackend)) {
        IFtpSftpBackend& backend = Sftp(what);
        FLast = TFtpReply();
        struct TBusy {
            std::atomic<int>& Depth;
            explicit TBusy(std::atomic<int>& depth) : Depth(depth) { ++Depth; }
            ~TBusy() { --Depth; }
        } busy(FSftpBusy);
        try {
            return operation(backend);
        } catch (const EFtpReplyError& error) {
            FLast = error.Reply();
            throw;
        }
    }
    // SFTP moves bytes unchanged: a transfer in ASCII type says so once per session.
    void NoteSftpTransferType();

    TFtpClient& FOwner;
};
