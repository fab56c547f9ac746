#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/FtpFailure.h"
#include "engine/FtpInterfaces.h"
#include "engine/FtpPartialDownload.h"

class TFtpClient;
class TFtpConnectionPool;
class TFtpDownloadCopy;
class TLogger;

// One large file fetched over several connections at once: the file is cut into ranges, one
// per connection, each fetched with REST and RETR on an extra connection of a
// TFtpConnectionPool (reconnecting as every batch does) and stopped at its end with ABOR. All
// ranges are written with pwrite into one partial copy beside the target, sized to the file
// from the start and locked as a single-stream download's is; its record says how far each
// range got, so a stopped or broken download continues range by range (each continued range
// compares the bytes before its resume point first). The whole copy is checked at the end
// (the server's checksum where offered, else its size: every range brought exactly its bytes)
// and only then takes the target's name.
//
// Files below MinSize, downloads in ASCII type, a parallel count of 1 and servers without
// REST STREAM take the session's own single-stream GetFile; so does a file whose range the
// server refuses, from the start, with a line in the log. A server that takes no extra login
// gets the ranges one after another over the session's connection.
class TFtpSegmentedDownload {
public:
    // Below this size one connection is as quick: on a link of 40 ms round trip and a 4 MiB
    // window (about 100 MiB/s per connection) 32 MiB take some 0.3 s, about what the extra
    // logins (greeting, USER, PASS, FEAT) and the ABOR at every range end cost; at 8
    // connections each range is still 4 MiB, a window's worth.
    static constexpr qint64 MinSize = 32 * 1024 * 1024;
    // The bytes before a continued range's resume point that are fetched again and compared.
    static constexpr qint64 OverlapBytes = 64 * 1024;

    TFtpSegmentedDownload(const std::shared_ptr<IFtpConnection>& session, int connections);
    ~TFtpSegmentedDownload();
    TFtpSegmentedDownload(const TFtpSegmentedDownload&) = delete;
    TFtpSegmentedDownload& operator=(const TFtpSegmentedDownload&) = delete;

    // The pass run between the slices of every wait (the window's event gate); none in tools.
    void SetWait(const std::function<void()>& wait) { FWait = wait; }
    void SetStopCheck(const std::function<bool()>& stopRequested) { FStopCheck = stopRequested; }
    // True: the ranges' sessions are cut at once rather than wound down (TFtpConnectionPool).
    void SetDropCheck(const std::function<bool()>& dropRequested) { FDropCheck = dropRequested; }
    // The size from which a file goes in ranges: MinSize unless set (tests use small files).
    void SetMinSize(qint64 size) { FMinSize = size; }
    // The bytes of the file that are here (all ranges together) and the file's size, on the
    // caller's thread while the ranges run.
    std::function<void(qint64 done, qint64 total)> OnProgress;

    // Fetches remoteFile to localFile as the session's GetFile does (the same partial copy, the
    // same final rename, the same log lines and failures), in ranges where that pays.
    // knownSize is the listing's size of the file, -1 when not known (SIZE is asked then).
    [[nodiscard]] bool GetFile(const QString& remoteFile, const QString& localFile,
                               TFtpExistingLocalFile existing, qint64 knownSize = -1);
    // Whether the last GetFile went in ranges, and over how many extra connections at most.
    bool WentInRanges() const { return FWentInRanges; }
    // The local name the last GetFile gave its finished copy (see IFtpConnection).
    QString KeptAs() const { return FKeptAs; }
    int ConnectionsUsed() const { return FConnectionsUsed; }
    // The bytes the ranges of the last GetFile brought in this run (0 when it went plain).
    qint64 FetchedBytes() const { return FFetchedBytes; }

    // The ranges of a file of size for n connections: n nearly equal parts in order.
    static QList<TFtpRangeState> Split(qint64 size, int connections);

private:
    enum TCheck { ckSame, ckDifferent, ckNotMade, ckStopped };

    bool Plain(const QString& remoteFile, const QString& localFile, TFtpExistingLocalFile existing);
    // sizeAsked: the answer to SIZE just given for the file, -1 when none was asked.
    bool LearnIdentity(TFtpClient& ftp, const QString& remoteFile, qint64 sizeAsked);
    // The ranges to fetch: those of the record where it describes this very file, a single-stream
    // copy's bytes as the done start of the first range, or all of them afresh.
    QList<TFtpRangeState> Plan(TFtpPartialDownload& partial);
    // Runs every range that is not whole; true when all are.
    bool FetchRanges(TFtpConnectionPool& pool);
    bool FetchRange(IFtpConnection& connection, qsizetype index);
    TCheck CheckCopy(TFtpConnectionPool& pool);
    bool Settle(TFtpDownloadCopy& copy, TCheck check, bool fetched, TFtpExistingLocalFile existing);
    void SaveRecord();
    void KeepForNextTry();
    qint64 DoneBytes() const;
    bool StopRequested() const { return FStopCheck && FStopCheck(); }
    void Fail(TFtpFailureKind kind, const QString& text, const TFtpReply& reply = {});
    TLogger* Logger() const;

    std::shared_ptr<IFtpConnection> FSession;
    int FConnections = 1;
    qint64 FMinSize = MinSize;
    std::function<void()> FWait;
    std::function<bool()> FStopCheck;
    std::function<bool()> FDropCheck;
    bool FWentInRanges = false;
    QString FKeptAs;
    int FConnectionsUsed = 0;
    qint64 FFetchedBytes = 0;
    qint64 FDoneAtStart = 0;

    // The download running now.
    QString FRemotePath; // absolute
    QString FShownName;
    TFtpRemoteIdentity FRemote;
    TFtpPartialDownload* FPartial = nullptr;
    mutable std::mutex FMutex; // guards the ranges and the failures below
    QList<TFtpRangeState> FRanges;
    bool FRangeRefused = false;
    TFtpFailure FRangeFailure;
    QString FRefusal;
};
