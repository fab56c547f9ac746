/*
 * Fetches one remote file as several byte ranges over a pool of connections into a single
 * preallocated partial copy, and falls back to the session's own single-stream download where
 * ranges do not fit. GetFile leads: it learns the file's identity, locks the partial copy, lets
 * Plan decide what can be continued, runs FetchRanges, has CheckCopy judge the result and leaves
 * the file's fate to Settle. FRanges holds the progress and is shared with the pool's steps, so it
 * is guarded by FMutex while they run. FPartial points into the copy of the running GetFile and is
 * set only during that call.
 */
#include "engine/FtpSegmentedDownload.h"

#include <QElapsedTimer>

#include <algorithm>

#include "engine/FtpConnection.h"
#include "engine/FtpConnectionPool.h"
#include "engine/FtpDownloadCopy.h"
#include "engine/FtpSimpleLogger.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpHostSpec.h"
#include "ftp/FtpText.h"
#include "platform/TextLookup.h"

namespace {
// The record of a running download is brought up to date this often, so that a program that
// is killed still leaves most of what arrived to be continued.
constexpr qint64 RecordEveryMs = 1000;

QString Shown(const QString& name) {
    return FtpText::Printable(name);
}
} // namespace

// A count below one becomes one, and with one connection GetFile takes the single-stream way.
TFtpSegmentedDownload::TFtpSegmentedDownload(const std::shared_ptr<IFtpConnection>& session, int connections)
    : FSession(session), FConnections(std::max(1, connections)) {}

TFtpSegmentedDownload::~TFtpSegmentedDownload() = default;

TLogger* TFtpSegmentedDownload::Logger() const {
    return FSession ? FSession->GetLogger() : nullptr;
}

// Cuts the size into neighbouring ranges whose End is exclusive and equals the next Start. Size 10
// over 3 connections gives 0-3, 3-6 and 6-10, so the rounding leaves no gap and no overlap.
QList<TFtpRangeState> TFtpSegmentedDownload::Split(qint64 size, int connections) {
    QList<TFtpRangeState> ranges;
    // No more ranges than bytes: size 2 over 4 connections gives two ranges. Size 0 still gives
    // one, empty range, so callers may use first().
    const qint64 parts = std::clamp<qint64>(connections, 1, std::max<qint64>(1, size));
    for (qint64 i = 0; i < parts; ++i)
        ranges.append({size * i / parts, size * (i + 1) / parts, 0});
    return ranges;
}

// Hands the download to the session and takes over the name it gave the file, so FKeptAs is filled
// in the same way on both routes.
bool TFtpSegmentedDownload::Plain(const QString& remoteFile, const QString& localFile,
                                  TFtpExistingLocalFile existing) {
    if (!FSession)
        return false;
    const bool fetched = FSession->GetFile(remoteFile, localFile, existing);
    FKeptAs = FSession->LastDownloadName();
    return fetched;
}

// Notes the failure on the session when that is a TFtpConnection; with another implementation or
// no session the cast gives null and nothing is noted.
void TFtpSegmentedDownload::Fail(TFtpFailureKind kind, const QString& text, const TFtpReply& reply) {
    if (auto* facade = dynamic_cast<TFtpConnection*>(FSession.get())) {
        TFtpFailure failure;
        failure.Kind = kind;
        failure.Text = text;
        failure.Reply = reply;
        facade->NoteFailure(failure);
    }
}

// MLST gives size and time in one answer; SIZE and MDTM are the older pair. The source names
// the server as a single-stream download's record does, so either continues the other's copy.
bool TFtpSegmentedDownload::LearnIdentity(TFtpClient& ftp, const QString& remoteFile, qint64 sizeAsked) {
    // Cleared first, so that a failure halfway leaves no facts of an earlier file behind.
    FRemote = TFtpRemoteIdentity();
    QString folder;
    if (remoteFile.startsWith(u'/')) {
        FRemotePath = remoteFile;
    } else {
        // The path is made absolute because the ranges ask for it on other connections, whose
        // current folder need not be this one. The folder is requested from the server only when
        // it is not known yet.
        if (!ftp.CurrentDirKnown(folder) || folder.isEmpty())
            folder = ftp.RetrieveCurrentDir();
        // "/pub" and "a.iso" give "/pub/a.iso"; the folder "/" already ends in a slash and gives
        // "/a.iso", not "//a.iso".
        FRemotePath = (folder.endsWith(u'/') ? folder : folder + u'/') + remoteFile;
    }
    TFtpListItem facts;
    // The facts count only with both size and time. For a symbolic link they are passed over, as
    // they may describe the link and not the file behind it.
    if (ftp.RetrieveFacts(FRemotePath, facts) && facts.SizeAvail && facts.ModifiedDate.isValid() &&
        facts.ItemType != litSymbolicLink && facts.ItemType != litSymbolicLinkDir) {
        FRemote.Size = facts.Size;
        FRemote.Modified = facts.ModifiedDate.toUTC();
    } else {
        // The size that SIZE gave a moment ago is not asked for again.
        FRemote.Size = sizeAsked;
        // A negative sizeAsked means that the server has not been asked for the size yet. The time
        // is needed as well: without it a later try could not tell whether the file is still the
        // same.
        if ((sizeAsked < 0 && !ftp.RetrieveSize(FRemotePath, FRemote.Size)) ||
            !ftp.RetrieveModifiedTime(FRemotePath, FRemote.Modified))
            return false;
    }
    QString host;
    quint16 port = 0;
    if (!ParseFtpHost(ftp.Host(), ftp.Port(), host, port))
        return false;
    // The source carries the user name but not the password, as it becomes part of the record
    // beside the partial copy.
    FRemote.Source =
        QStringLiteral("ftp://%1@%2").arg(ftp.Username(), FtpText::HostPort(host, port)) + FRemotePath;
    return FRemote.IsComplete();
}

// Returns true only for a file that was fetched, checked and given its name, or for a successful
// single-stream download. The results of the previous call are cleared first, because several of
// the early ways out do not set them.
bool TFtpSegmentedDownload::GetFile(const QString& remoteFile, const QString& localFile,
                                    TFtpExistingLocalFile existing, qint64 knownSize) {
    FWentInRanges = false;
    FKeptAs.clear();
    FConnectionsUsed = 0;
    FFetchedBytes = 0;
    TFtpClient* ftp = FSession ? FSession->GetFtp() : nullptr;
    // Ranges need binary transfers: in text mode line ends are converted, so offsets on the server
    // and in the local file would not match. A knownSize below zero means unknown and is settled
    // further down.
    if (!ftp || FConnections <= 1 || ftp->TransferType() != ftBinary ||
        (knownSize >= 0 && knownSize < FMinSize) || FtpText::HasLineBreakOrNul(remoteFile))
        return Plain(remoteFile, localFile, existing);
    {
        // A folder in the way and a file to be skipped are the facade's to tell.
        const TFtpDownloadTarget probe(localFile);
        if (probe.State() == TFtpDownloadTarget::tsFolder ||
            (probe.State() == TFtpDownloadTarget::tsFile && existing == elSkip))
            return Plain(remoteFile, localFile, existing);
    }
    FShownName = Shown(remoteFile);
    std::shared_ptr<TFtpConnectionPool> pool;
    // Closes the extra connections before the single-stream download starts, so they are not held
    // open unused beside it.
    const auto plain = [&] {
        if (pool)
            pool->Close();
        return Plain(remoteFile, localFile, existing);
    };
    try {
        qint64 size = knownSize;
        if (size < 0 && (!ftp->RetrieveSize(remoteFile, size) || size < FMinSize))
            return plain();
        if (!ftp->SupportsRestart()) {
            LogText(Logger(), logInfo,
                    TFernviewText::Id(
                        "\"%0:s\" comes over one connection: the server does not offer REST STREAM"),
                    {FShownName});
            return plain();
        }
        // The extra logins run while this connection learns what identifies the file.
        pool = TFtpConnectionPool::ForSession(FSession, FConnections);
        if (!pool)
            return plain();
        pool->SetWait(FWait);
        pool->SetStopCheck(FStopCheck);
        pool->SetDropCheck(FDropCheck);
        pool->Open();
        // A size that SIZE gave here is passed on; one that came from the caller is not, and -1
        // makes LearnIdentity ask the server itself. The size test is repeated because the
        // server's answer may differ from knownSize.
        if (!LearnIdentity(*ftp, remoteFile, knownSize < 0 ? size : -1) || FRemote.Size < FMinSize)
            return plain();
    } catch (const EFtpError&) {
        return plain(); // the facade meets the trouble and tells it
    }

    LogText(Logger(), logInfo, TFernviewText::Id("Get %s"), {FShownName});
    LogText(Logger(), logInfo, TFernviewText::Id("-> %s"), {Shown(localFile)});
    TFtpDownloadCopy copy(localFile);
    TFtpPartialDownload& partial = copy.Partial();
    if (!partial.Usable())
        return plain();
    QString error;
    // A busy copy ends the call, while a failed lock falls back. The single-stream download
    // continues the same partial copy, so falling back while another download writes it would
    // bring two writers together.
    switch (copy.LockPartial(error)) {
    case TFtpPartialDownload::lrLocked:
        break;
    case TFtpPartialDownload::lrBusy: {
        pool->Close();
        const QString shown = Shown(partial.DataFile());
        LogText(Logger(), logInfo,
                TFernviewText::Id("Not fetched: another download is writing its partial copy \"%0:s\" of "
                                  "\"%1:s\""),
                {shown, FShownName});
        Fail(fkLocal, QStringLiteral("another download is writing the partial copy \"%1\"").arg(shown));
        return false;
    }
    case TFtpPartialDownload::lrFailed:
        LogText(Logger(), logWarn,
                TFernviewText::Id("No partial copy of \"%0:s\" can be kept as \"%1:s\": %2:s"),
                {FShownName, Shown(partial.DataFile()), error});
        return plain();
    }
    FPartial = &partial;
    // The ways out from here on pass through this, because FPartial points into the local copy and
    // must not outlast it. The byte count cannot go below zero although a range that had to start
    // afresh may leave fewer bytes done than at the start.
    const auto done = [this](bool result) {
        if (FWentInRanges)
            FFetchedBytes = std::max<qint64>(0, DoneBytes() - FDoneAtStart);
        FPartial = nullptr;
        return result;
    };
    // Plan may remove the old record and empty the file, so it comes after the lock.
    FRanges = Plan(partial);
    FDoneAtStart = DoneBytes();
    const bool resumed = std::any_of(FRanges.cbegin(), FRanges.cend(),
                                     [](const TFtpRangeState& range) { return range.Done > 0; });
    // From here on the file has its full size whatever has arrived, so only the record tells which
    // bytes are real. That is why the record is written before the first range is fetched.
    if (!partial.Preallocate(FRemote.Size, error) || !partial.WriteRanges(FRemote, FRanges, error)) {
        LogText(Logger(), logWarn,
                TFernviewText::Id("No partial copy of \"%0:s\" can be kept as \"%1:s\": %2:s"),
                {FShownName, Shown(partial.DataFile()), error});
        copy.Discard();
        return done(plain());
    }
    FWentInRanges = true;
    LogText(Logger(), logInfo,
            TFernviewText::Id("Fetching \"%0:s\" (%1:s bytes) in %2:s ranges over up to %3:s connections"),
            {FShownName, QString::number(FRemote.Size), QString::number(FRanges.size()),
             QString::number(FConnections)});
    bool fetched = FetchRanges(*pool);
    // After a stop the copy is kept for the next try, even when a range was refused before it.
    if (!fetched && FRangeRefused && !pool->Stopping() && !StopRequested()) {
        // A server that refuses a range (REST, or RETR after it) gets the whole file over one
        // connection; the copy made so far is of no use to that download.
        pool->Close();
        LogText(Logger(), logInfo,
                TFernviewText::Id("\"%0:s\" comes over one connection: a range was refused (%1:s)"),
                {FShownName, FRefusal});
        copy.Discard();
        // Cleared before done() runs, so the bytes of the discarded ranges are not counted as
        // fetched.
        FWentInRanges = false;
        return done(Plain(remoteFile, localFile, existing));
    }
    TCheck check = fetched ? CheckCopy(*pool) : ckNotMade;
    // Old bytes may be what spoiled a continued copy, so it gets one fresh run. A copy fetched
    // entirely in this call is not repeated, which keeps a server with a differing checksum from
    // causing an endless loop.
    if (resumed && check == ckDifferent) {
        LogText(
            Logger(), logInfo,
            TFernviewText::Id("The continued copy of \"%0:s\" failed the check; fetching it again from the "
                              "beginning"),
            {FShownName});
        // Split sets each Done back to 0, and the record is saved before fetching: a program
        // killed now must not leave a record that still counts the rejected bytes as done.
        FRanges = Split(FRemote.Size, FConnections);
        SaveRecord();
        fetched = FetchRanges(*pool);
        check = fetched ? CheckCopy(*pool) : ckNotMade;
    }
    pool->Close();
    return done(Settle(copy, fetched ? check : ckNotMade, fetched, existing));
}

// What the check found decides where the copy goes: a stopped or incomplete one stays a
// partial copy with its record, a damaged one is removed, a whole one takes the target's name
// (an unverified one too, but it replaces nothing).
bool TFtpSegmentedDownload::Settle(TFtpDownloadCopy& copy, TCheck check, bool fetched,
                                   TFtpExistingLocalFile existing) {
    // A stop during the check is treated like an incomplete download, although the ranges may all
    // be here: the next try finds them done and goes straight to the check.
    if (!fetched || check == ckStopped) {
        if (FRangeFailure.IsSet())
            Fail(FRangeFailure.Kind, FRangeFailure.Text, FRangeFailure.Reply);
        KeepForNextTry();
        copy.KeepForNextTry();
        return false;
    }
    if (check == ckDifferent) {
        LogText(Logger(), logInfo, TFernviewText::Id("The damaged copy of \"%0:s\" was not kept"),
                {FShownName});
        copy.Discard();
        return false;
    }
    // When the check could not be made, the copy still gets a name but does not replace an
    // existing file, and the call returns false even though FKeptAs is set.
    const bool checked = check == ckSame;
    const bool replace = existing == elReplace && copy.State() == TFtpDownloadTarget::tsFile && checked;
    QString failure;
    if (!copy.GiveName(replace, Logger(), FShownName, failure)) {
        Fail(fkLocal, failure);
        return false;
    }
    FKeptAs = copy.KeptAs();
    return checked;
}

// Chooses between three starts: the ranges of an earlier ranged download, a single-stream copy as
// the head of the first range, or a new split. The first two need the session's leave to resume
// and a record that fits FRemote.
QList<TFtpRangeState> TFtpSegmentedDownload::Plan(TFtpPartialDownload& partial) {
    const bool allowResume = FSession->GetResumePartials();
    TFtpRemoteIdentity stored;
    QList<TFtpRangeState> ranges;
    const qint64 size = partial.Size();
    // A ranged copy was preallocated, so its size must equal the remote size. The stored ranges
    // are used as they are, even if their number differs from today's connections.
    if (allowResume && partial.ReadRanges(stored, ranges) && stored == FRemote && size == FRemote.Size) {
        qint64 here = 0;
        for (const TFtpRangeState& range : ranges)
            here += range.Done;
        LogText(Logger(), logInfo,
                TFernviewText::Id("Continuing \"%0:s\" in ranges: %1:s of %2:s bytes are here already"),
                {FShownName, QString::number(here), QString::number(FRemote.Size)});
        return ranges;
    }
    ranges = Split(FRemote.Size, FConnections);
    // A single-stream copy of the same file holds its first bytes: they stay, as the done
    // start of the first range, which compares the bytes before its resume point first.
    QString reason;
    const bool hasPlain = partial.ReadIdentity(stored);
    // A single-stream copy is shorter than the remote file, which tells it from a preallocated one
    // and leaves at least one byte to split.
    if (allowResume && hasPlain && size > 0 && size < FRemote.Size &&
        TFtpPartialDownload::Decide(size, true, stored, FRemote, true, true, reason) ==
            TFtpPartialDownload::pdResume) {
        // With 40 of 100 bytes here and 3 connections, the remaining 60 are split and moved to
        // 40-60, 60-80 and 80-100. The first range then becomes 0-60 with 40 done, so the ranges
        // cover the file from byte 0 and the done bytes add up.
        ranges = Split(FRemote.Size - size, FConnections);
        for (TFtpRangeState& range : ranges) {
            range.Start += size;
            range.End += size;
        }
        ranges.first().Start = 0;
        ranges.first().Done = size;
        LogText(Logger(), logInfo,
                TFernviewText::Id("Continuing \"%0:s\" in ranges: %1:s of %2:s bytes are here already"),
                {FShownName, QString::number(size), QString::number(FRemote.Size)});
        return ranges;
    }
    if (size > 0)
        LogText(Logger(), logInfo, TFernviewText::Id("Starting \"%0:s\" from the beginning: %1:s"),
                {FShownName, allowResume
                                 ? QStringLiteral("the partial copy does not belong to this remote file")
                                 : QStringLiteral("continuing was not asked for")});
    // The old record goes before the bytes it describes, so there is no moment at which it vouches
    // for an emptied file.
    partial.RemoveInfo();
    QString error;
    (void)partial.Truncate(error); // a failure shows at the preallocation
    return ranges;
}

// Takes FMutex itself, so it is called without holding it.
qint64 TFtpSegmentedDownload::DoneBytes() const {
    const std::lock_guard lock(FMutex);
    qint64 done = 0;
    for (const TFtpRangeState& range : FRanges)
        done += range.Done;
    return done;
}

// Copies the ranges under the lock and writes them without it, so the steps that report progress
// do not wait for the disk. A failed write is logged and the download goes on; only continuing it
// later is affected.
void TFtpSegmentedDownload::SaveRecord() {
    QList<TFtpRangeState> ranges;
    {
        const std::lock_guard lock(FMutex);
        ranges = FRanges;
    }
    QString error;
    if (FPartial && !FPartial->WriteRanges(FRemote, ranges, error))
        LogText(Logger(), logWarn,
                TFernviewText::Id("A partial copy of \"%0:s\" could not be continued later: its record "
                                  "could not be written (%1:s)"),
                {FShownName, error});
}

void TFtpSegmentedDownload::KeepForNextTry() {
    SaveRecord();
    LogText(Logger(), logInfo,
            TFernviewText::Id(
                "The partial copy was kept as \"%0:s\" (%1:s bytes); fetching the file again continues it"),
            {Shown(FPartial->DataFile()), QString::number(DoneBytes())});
}

// Runs one pool step for each range that is not whole and returns true only when they all are. It
// is called a second time when a continued copy fails its check.
bool TFtpSegmentedDownload::FetchRanges(TFtpConnectionPool& pool) {
    QList<TFtpConnectionPool::TStep> steps;
    QList<qsizetype> indexes;
    {
        const std::lock_guard lock(FMutex);
        // A refusal or failure of an earlier run must not decide about this one.
        FRangeRefused = false;
        FRangeFailure = TFtpFailure();
        // If the ranges are all whole already, no step is made and the result below is true, so
        // the caller goes on to the check.
        for (qsizetype i = 0; i < FRanges.size(); ++i)
            if (!FRanges.at(i).IsWhole())
                indexes.append(i);
    }
    // The step carries the index, not a reference, and FetchRange reads the range under the lock
    // when its turn comes.
    for (const qsizetype index : indexes)
        steps.append([this, index](IFtpConnection& connection, const std::function<bool()>&) {
            return FetchRange(connection, index);
        });
    QElapsedTimer sinceRecord;
    sinceRecord.start();
    // The arguments are not used: the sum over FRanges also includes what was here before this
    // run, so a continued download does not start its display at zero.
    const auto progress = [&](qint64, qint64) {
        if (OnProgress)
            OnProgress(DoneBytes(), FRemote.Size);
        if (sinceRecord.elapsed() >= RecordEveryMs) {
            SaveRecord();
            sinceRecord.restart();
        }
    };
    const auto keepAlive = [this] {
        // The session's connection waits through the whole download: NOOP keeps it.
        if (TFtpClient* ftp = FSession->GetFtp()) {
            // An error of the waiting connection is swallowed, as the ranges come over others and
            // must not end because of it.
            try {
                ftp->KeepAlive();
            } catch (const EFtpError&) {
            }
        }
    };
    const QList<TFtpConnectionPool::TStepResult> results = pool.Run(steps, true, progress, keepAlive);
    // The larger count stands when the ranges are fetched a second time.
    FConnectionsUsed = std::max(FConnectionsUsed, pool.ConnectionsUsed());
    if (FConnectionsUsed == 0 && !steps.isEmpty() && !pool.Stopping())
        LogText(Logger(), logInfo,
                TFernviewText::Id("No extra connection was to be had: the ranges of \"%0:s\" came one after "
                                  "another over one connection"),
                {FShownName});
    // Whole ranges alone are not enough: a step that the pool reports as failed makes the run fail
    // as well.
    const std::lock_guard lock(FMutex);
    return std::all_of(FRanges.cbegin(), FRanges.cend(),
                       [](const TFtpRangeState& range) { return range.IsWhole(); }) &&
           !results.contains(TFtpConnectionPool::srFailed);
}

// Fetches what is missing of one range into the shared file. The loop gives a second attempt only
// after a resume mismatch, which sets the range back to its start; other errors return at once,
// and Done keeps what arrived.
bool TFtpSegmentedDownload::FetchRange(IFtpConnection& connection, qsizetype index) {
    TFtpClient* ftp = connection.GetFtp();
    TLogger* logger = connection.GetLogger();
    if (!ftp)
        return false;
    // The steps share this one locked descriptor, each giving its own offset.
    const int fd = FPartial->LockedDescriptor();
    for (int attempt = 0; attempt < 2; ++attempt) {
        TFtpRangeState range;
        {
            const std::lock_guard lock(FMutex);
            // A copy, so the lock is not held during the transfer. The callback and the offsets
            // below all refer to this starting point.
            range = FRanges.at(index);
        }
        if (range.IsWhole())
            return true;
        // Up to OverlapBytes before the resume point are compared with the server's data. The
        // amount is limited to what the range holds, and a fresh range compares nothing.
        const qint64 overlap = std::min(range.Done, OverlapBytes);
        // Sets Done from the starting point instead of adding to it, so bytes has to be the
        // running total of this attempt. With 40 done before, reports of 5 and then 12 give 45 and
        // 52.
        const auto written = [this, index, range](qint64 bytes) {
            const std::lock_guard lock(FMutex);
            FRanges[index].Done = range.Done + bytes;
        };
        try {
            // A range 0-60 with 40 done asks for 20 bytes from offset 40. The flag is true only
            // for the range that ends at the remote size.
            ftp->GetRange(FRemotePath, fd, range.Start + range.Done, range.Length() - range.Done, overlap,
                          range.End == FRemote.Size, written);
            for (const QString& notice : ftp->TakeNotices())
                if (logger)
                    logger->Log(logWarn, Shown(notice));
            return true;
        } catch (const EFtpResumeMismatch& error) {
            // The copy does not continue the remote file here: this range starts afresh.
            if (logger)
                logger->Log(logWarn, Shown(error.Message()));
            LogText(
                logger, logInfo,
                TFernviewText::Id("Starting \"%0:s\" from the beginning: the partial copy does not continue "
                                  "the remote file"),
                {FShownName});
            const std::lock_guard lock(FMutex);
            // With Done at 0 the next attempt has no overlap to compare and fetches the range from
            // its Start.
            FRanges[index].Done = 0;
        } catch (const EFtpError& error) {
            const TFtpFailure failure = TFtpFailure::Of(error);
            if (logger)
                logger->Log(logInfo, Shown(FtpText::MaskPassword(error.Message(), ftp->Password())));
            const std::lock_guard lock(FMutex);
            // When several ranges fail, the last one to get here is the failure that Settle
            // reports.
            FRangeFailure = failure;
            // A refusal on a connection that stays open is the server's word on ranges.
            if (failure.Kind == fkRefused && ftp->Connected()) {
                FRangeRefused = true;
                FRefusal =
                    Shown(QString::number(failure.Reply.Code) + u' ' + failure.Reply.JoinedText().trimmed());
            }
            return false;
        }
    }
    return false;
}

// Where the server offers a checksum command it checks the whole copy; otherwise the server
// is asked for the file's size once more, which must still be the size the ranges were cut for.
TFtpSegmentedDownload::TCheck TFtpSegmentedDownload::CheckCopy(TFtpConnectionPool& pool) {
    if (StopRequested())
        return ckStopped;
    // These variables are filled by the step through references. The initial ckNotMade stands if
    // the step never runs or gives up early.
    TCheck check = ckNotMade;
    TFtpVerification verification;
    qint64 remoteSize = -1;
    bool checksummed = false;
    const QString partialFile = FPartial->DataFile();
    if (!FSession->SupportsVerification()) {
        // No checksum: the size is the check. Every range brought exactly its bytes, the last
        // one up to the end of the server's data, so the file neither grew nor shrank.
        const qint64 here = FPartial->Size();
        // Preallocation gives the file its full size from the start, so the size alone would prove
        // nothing; the bytes counted in the ranges have to match too.
        const bool whole = here == FRemote.Size && DoneBytes() == FRemote.Size;
        if (!whole) {
            LogText(Logger(), logWarn, TFernviewText::Id("The copy of \"%0:s\" holds %1:s bytes, not %2:s"),
                    {FShownName, QString::number(DoneBytes()), QString::number(FRemote.Size)});
            Fail(fkProtocol, QStringLiteral("the copy of %1 is not whole").arg(FShownName));
        }
        return whole ? ckSame : ckDifferent;
    }
    // Said here, before the check runs on a transfer connection: a stop from now on is a stop
    // of the check, and the copy stays a partial copy.
    LogText(Logger(), logInfo, TFernviewText::Id("Verifying transfer integrity ..."));
    const TFtpConnectionPool::TStep step = [&](IFtpConnection& connection,
                                               const std::function<bool()>& stopping) {
        TFtpClient* ftp = connection.GetFtp();
        if (!ftp)
            return false;
        // Asked again on the connection that runs the step, which need not be the session's own.
        checksummed = ftp->SupportsVerification();
        if (checksummed) {
            try {
                verification = ftp->CheckFile(partialFile, FRemotePath);
            } catch (const EFtpError& error) {
                LogText(connection.GetLogger(), logWarn,
                        TFernviewText::Id("Transfer integrity could not be verified: %s"),
                        {Shown(FtpText::MaskPassword(error.Message(), ftp->Password()))});
                // An aborted check says nothing about the copy and counts as a stop; other errors
                // leave the copy unverified.
                check = dynamic_cast<const EFtpAborted*>(&error) || stopping() ? ckStopped : ckNotMade;
                return false;
            }
            check = verification.Outcome == voSame        ? ckSame
                    : verification.Outcome == voDifferent ? ckDifferent
                                                          : ckNotMade;
            if (verification.Outcome == voNotChecked) {
                // The server would not check it: its size is the check then.
                checksummed = false;
                LogText(connection.GetLogger(), logInfo,
                        TFernviewText::Id("The server did not check the file: %s"),
                        {Shown(verification.ServerReply)});
            } else {
                return true;
            }
        }
        // Reached without a checksum command or when the server declined to check. If the size
        // cannot be had either, check stays ckNotMade.
        if (!ftp->RetrieveSize(FRemotePath, remoteSize))
            return false;
        check = remoteSize == FRemote.Size ? ckSame : ckDifferent;
        return true;
    };
    (void)pool.Run({step});
    // A stop outweighs a result that came in at the same time, so the copy is kept as a partial
    // one.
    if (StopRequested() || pool.Stopping())
        return ckStopped;
    TLogger* logger = Logger();
    // The cases are told apart by checksummed as well: a difference found by checksum means
    // damaged bytes, one found by size means a changed remote file. A match by size alone gets no
    // message.
    if (checksummed && check == ckSame) {
        LogText(logger, logInfo, TFernviewText::Id("Transfer integrity verification successful!"));
    } else if (checksummed && check == ckDifferent) {
        LogText(logger, logWarn, TFernviewText::Id("Transfer integrity verification FAILED!"));
        LogText(logger, logWarn,
                TFernviewText::Id("%0:s of the local copy: %1:s; of the server's file: %2:s"),
                {verification.Command, verification.LocalDigest, Shown(verification.ServerDigest)});
        Fail(fkChecksum,
             QStringLiteral("the server's checksum of %1 differs from the local file's").arg(FShownName));
    } else if (check == ckDifferent) {
        LogText(logger, logWarn,
                TFernviewText::Id("The size of \"%0:s\" on the server is now %1:s bytes, not %2:s: the file "
                                  "changed during the download"),
                {FShownName, QString::number(remoteSize), QString::number(FRemote.Size)});
        Fail(fkChecksum, QStringLiteral("%1 changed on the server during the download").arg(FShownName));
    } else if (check == ckNotMade) {
        Fail(fkUnverified, QStringLiteral("the integrity of %1 could not be verified").arg(FShownName));
    }
    return check;
}
