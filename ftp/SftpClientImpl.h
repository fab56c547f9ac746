#pragma once
// The private part of TSftpClient, shared by its two source files: the libssh session and
// channel, the packet exchange over the channel and the request helpers.
#include <libssh/libssh.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

#include "ftp/SftpClient.h"

class TSftpClient::TImpl {
public:
    explicit TImpl(TSftpClient& owner) : FOwner(owner) {}
    ~TImpl() { Close(); }

    // Connection (SftpClient.cpp) ----------------------------------------------------------
    void Open();
    void Close();
    bool IsOpen() const { return FSession != nullptr && FChannel != nullptr; }

    // Packets (SftpClientFiles.cpp) --------------------------------------------------------
    struct TReply {
        quint8 Type = 0;
        quint32 Id = 0;
        QByteArray Payload; // after the id
    };
    quint32 NextId() { return ++FLastId; }
    // Sends a whole packet in calls of at most 32 KiB; a failure closes the session.
    void Send(const QByteArray& packet);
    // Reads the next packet; EFtpTimeout when nothing arrives within ReadTimeout,
    // EFtpConnectionClosed when the session ends. Either closes the session. Answers to
    // abandoned requests are dropped.
    TReply Receive();
    // The same; with stoppable, nothing when Abort() came before the packet's first byte.
    std::optional<TReply> ReceivePacket(bool stoppable);
    // Sends one request and reads its reply, which must carry the same id.
    TReply Request(TSftpPacketWriter& request, quint32 id, const QString& what);
    // Reads the answer to the request sent with this id; Abort() ends the wait at once and
    // the request is abandoned (its answer, when it comes, is dropped).
    TReply AwaitReply(quint32 id, const QString& what);
    // Gives up the wait for a request's answer, which is dropped when it comes. False when too
    // many answers are owed so: the session is then closed.
    bool Abandon(quint32 id);
    // A STATUS reply that is not OK raises ESftpStatusError about what; another type than
    // expected raises EFtpProtocolError.
    void ExpectStatusOk(const TReply& reply, const QString& what);
    [[noreturn]] void RaiseStatus(const TReply& reply, const QString& what);
    QByteArray OpenHandle(const QByteArray& path, quint32 flags, const QString& what);
    void CloseHandle(const QByteArray& handle, const QString& what);
    // Closes a handle after a failure or a stop; never raises. After a stop the close is sent
    // and its answer dropped when it comes.
    void ReleaseHandle(const QByteArray& handle, const QString& what);
    TSftpAttributes ReadAttributes(const TReply& reply, const QString& what);
    TSftpAttributes StatPath(Sftp::TPacketType type, const QByteArray& path, const QString& what);
    // Takes the request a reply answers out of those in flight. An answer to a request that
    // was never sent (or was answered already) ends the session: nothing after it can be trusted.
    template <typename TRequest>
    TRequest TakeAnswered(QHash<quint32, TRequest>& outstanding, const TReply& reply, const QString& what) {
        const auto found = outstanding.constFind(reply.Id);
        if (found == outstanding.constEnd())
            RaiseUnasked(reply, what);
        TRequest request = *found;
        outstanding.erase(found);
        return request;
    }
    [[noreturn]] void RaiseUnasked(const TReply& reply, const QString& what);
    // Reads replies until none of the ids stay outstanding (after a failure or Abort), so the
    // session stays in step; gives up by closing the session.
    void Drain(int outstanding);
    // Reads [offset, offset + length) of an open file, fewer bytes where it ends, with the
    // reads in flight as a transfer sends them.
    QByteArray ReadHandleRange(const QByteArray& handle, qint64 offset, qint64 length, const QString& what);

    TSftpClient& FOwner;
    ssh_session FSession = nullptr;
    ssh_channel FChannel = nullptr;
    quint32 FLastId = 0;
    // Bytes read from the channel and not yet taken: [FInboxStart, FInboxEnd) of FInbox.
    QByteArray FInbox;
    qsizetype FInboxStart = 0;
    qsizetype FInboxEnd = 0;
    // Calls the wait hook when one is set and its time has come, and closes the session when
    // RequestClose() asked for it (EFtpConnectionClosed).
    void Pass();
    std::atomic<bool> FAbort{false};
    std::atomic<bool> FCloseRequested{false};
    std::atomic<int> FOperations{0}; // public calls under way (nested ones count too)
    QSet<quint32> FAbandoned;        // ids of requests given up by a stop, answers still owed
    // Runs a libssh step of the connect or the login (what: "connecting to ...") on the
    // non-blocking session until it no longer answers `again`: the wait hook is called, and a
    // stop or a close request ends it at once (the session is closed). Raises EFtpTimeout
    // with timeoutMessage after ConnectTimeout.
    int AwaitSsh(const std::function<int()>& step, int again, const QString& what,
                 const QString& timeoutMessage);
    // Waits up to waitMs for the socket to become ready for what libssh waits for.
    void WaitForSocket(qint64 waitMs);
    // Ends a connect that Abort() or RequestClose() stopped: closes and raises.
    void StopPoint(const QString& what);
    QElapsedTimer FSinceWait; // since the wait hook was last called
    std::atomic<bool> FTransferring{false};
    QStringList FTrustedOnce;                  // "host fingerprint" of keys trusted once, until forgotten
    QHash<QString, QByteArray> FExtensionData; // the data of each extension in VERSION
    // The name and port known_hosts holds the server's key under: the host as given, the
    // configuration's Hostname, or its HostKeyAlias (port 22: the alias alone).
    QString FKnownHost;
    quint16 FKnownPort = 22;
    QStringList FConfigIdentities; // IdentityFile lines of the configuration for this host

private:
    // With stoppable, Abort() ends the wait: false when it came before the first byte of a
    // packet (withinPacket false and nothing taken), else the session closes (EFtpAborted).
    bool ReadExactly(char* buffer, qsizetype count, bool stoppable, bool withinPacket);
    [[noreturn]] void FailConnection(const QString& message, bool timeout);
    void StartSubsystem();
    void ReadHostConfig(const QString& host, quint16 port, const QString& sshDir);
    void CheckHostKey();
    void Login();
};

// Encodes a remote path for the wire (losslessly, see TFtpNameCodec); a path holding NUL
// raises EFtpInvalidArgument.
QByteArray SftpPathBytes(const QString& path);
// The first position at which two byte strings differ, the shorter one's end counting as a
// difference; -1 when they are equal.
qint64 SftpFirstDifference(const QByteArray& first, const QByteArray& second);
