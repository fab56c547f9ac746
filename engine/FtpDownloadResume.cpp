#include "engine/FtpDownloadResume.h"

#include <algorithm>

#include "engine/FtpSimpleLogger.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpHostSpec.h"
#include "ftp/FtpText.h"

TFtpDownloadResume::TFtpDownloadResume(TFtpClient& ftp, TLogger* logger, const QString& remoteFile,
                                       TFtpDownloadCopy& copy, const TFtpListedFacts& listed)
    : FFtp(ftp), FLogger(logger), FRemoteFile(remoteFile), FListed(listed), FCopy(copy),
      FPartial(copy.Partial()) {}

void TFtpDownloadResume::Log(TTextId pattern, const QStringList& args) {
    ::LogText(FLogger, logInfo, pattern, args);
}

// In the folder "/home", "pub/a.zip" becomes "/home/pub/a.zip"; in the root "/", which already
// ends in a slash, it becomes "/pub/a.zip".
QString TFtpDownloadResume::AbsoluteRemotePath() {
    if (FRemoteFile.startsWith(u'/'))
        return FRemoteFile;
    QString folder = FFtp.RetrieveCurrentDir();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + FRemoteFile;
}

// MLST gives size and time in one answer; SIZE and MDTM are the older pair.
bool TFtpDownloadResume::AskRemoteIdentity(TFtpRemoteIdentity& identity) {
    TFtpListItem facts;
    // A link's own facts (its size is that of the target's name) are not the file's.
    if (FFtp.RetrieveFacts(FRemoteFile, facts) && facts.SizeAvail && facts.ModifiedDate.isValid() &&
        facts.ItemType != litSymbolicLink && facts.ItemType != litSymbolicLinkDir) {
        identity.Size = facts.Size;
        identity.Modified = facts.ModifiedDate.toUTC();
        return true;
    }
    qint64 size = -1;
    QDateTime modified;
    if (!FFtp.RetrieveSize(FRemoteFile, size) || !FFtp.RetrieveModifiedTime(FRemoteFile, modified))
        return false;
    identity.Size = size;
    identity.Modified = modified;
    return true;
}

bool TFtpDownloadResume::LearnRemoteIdentity(const TFtpRemoteIdentity* stored) {
    TFtpRemoteIdentity identity;
    // The listing answers for a file with nothing to continue, and for a record it can be
    // compared with; a record of the server's own answer needs that answer again.
    const bool listed = FListed.IsKnown() && (!stored || stored->FromList || !FListed.FromList);
    try {
        if (listed) {
            identity.Size = FListed.Size;
            identity.Modified = FListed.Modified.toUTC();
            identity.FromList = FListed.FromList;
        } else if (!AskRemoteIdentity(identity)) {
            return false;
        }
        const QString server = ServerUrl();
        if (server.isEmpty())
            return false;
        identity.Source = server + AbsoluteRemotePath();
    } catch (const EFtpReplyError&) {
        return false; // PWD refused: no identity, a plain download
    }
    FRemote = identity;
    return FRemote.IsComplete();
}

TFtpDownloadResume::TPrepared TFtpDownloadResume::Prepare(bool allowResume) {
    FResumeAt = 0;
    if (!FPartial.Usable())
        return prPlain;
    // The lock comes before anything is read, emptied or removed: a copy another download
    // is writing stays as it is. It is a local step, so a busy copy costs the server nothing.
    QString error;
    switch (FCopy.LockPartial(error)) {
    case TFtpPartialDownload::lrLocked:
        break;
    case TFtpPartialDownload::lrBusy:
        return prBusy;
    case TFtpPartialDownload::lrFailed:
        ::LogText(FLogger, logWarn,
                  TFernviewText::Id("No partial copy of \"%0:s\" can be kept as \"%1:s\": %2:s"),
                  {FtpText::Printable(FRemoteFile), FtpText::Printable(FPartial.DataFile()), error});
        return prPlain;
    }
    const qint64 partialSize = FPartial.Size();
    TFtpRemoteIdentity stored;
    const bool hasStored = FPartial.ReadIdentity(stored);
    const bool binary = FFtp.TransferType() == ftBinary;
    // Only a binary copy of a file whose size and time are known can be continued; any other
    // is written into the partial copy all the same (locked, with a record that no try
    // continues), so that it never meets another download's and a stopped check can keep it.
    try {
        const bool toContinue = allowResume && partialSize > 0 && hasStored;
        FResumable = binary && LearnRemoteIdentity(toContinue ? &stored : nullptr);
    } catch (...) {
        if (partialSize <= 0)
            FPartial.Remove(); // the empty copy the lock made, with any record beside it
        FPartial.Unlock();
        throw;
    }
    if (!FResumable) {
        FRemote = TFtpRemoteIdentity();
        // No PWD for a record no try continues: a relative path stays relative to the login.
        FRemote.Source = ServerUrl() + (FRemoteFile.startsWith(u'/') ? FRemoteFile : u'/' + FRemoteFile);
    }
    QString reason;
    const TFtpPartialDownload::TDecision decision = TFtpPartialDownload::Decide(
        partialSize, hasStored, stored, FRemote, FFtp.SupportsRestart(), binary, reason);
    if (!FResumable && partialSize > 0)
        reason = binary ? QStringLiteral("the server does not tell the file's size and modification time")
                        : QStringLiteral("a download resumes in binary type only");
    if (decision == TFtpPartialDownload::pdResume && !allowResume)
        reason = QStringLiteral("continuing was not asked for");
    if (decision == TFtpPartialDownload::pdResume && allowResume)
        FResumeAt = partialSize;
    else if (!StartFresh(reason))
        return prPlain;
    // The record goes down before the first byte: the copy only ever grows by bytes of this
    // remote file, so a program that is killed still leaves a copy the next try continues.
    if (!FPartial.WriteIdentity(FRemote, error)) {
        if (FResumable)
            ::LogText(FLogger, logWarn,
                      TFernviewText::Id("A partial copy of \"%0:s\" could not be continued later: its record "
                                        "could not be written (%1:s)"),
                      {FtpText::Printable(FRemoteFile), error});
        // Without its record the copy would be nobody's file: it goes, and a plain download runs.
        FPartial.Remove();
        FPartial.Unlock();
        return prPlain;
    }
    return prPartial;
}

QString TFtpDownloadResume::ServerUrl() const {
    // The Host setting may carry its own port ("host:2121"): the server is named once.
    QString host;
    quint16 port = 0;
    if (!ParseFtpHost(FFtp.Host(), FFtp.Port(), host, port))
        return QString();
    return QStringLiteral("ftp://%1@%2").arg(FFtp.Username(), FtpText::HostPort(host, port));
}

// Empties the locked copy in place (a removal would let another download lock a new file
// of the same name) and drops its record, which must never describe another file's bytes.
bool TFtpDownloadResume::StartFresh(const QString& reason) {
    if (!reason.isEmpty())
        Log(TFernviewText::Id("Starting \"%0:s\" from the beginning: %1:s"),
            {FtpText::Printable(FRemoteFile), reason});
    FPartial.RemoveInfo();
    QString error;
    if (FPartial.Truncate(error))
        return true;
    ::LogText(FLogger, logWarn,
              TFernviewText::Id("No partial copy of \"%0:s\" can be kept as \"%1:s\": %2:s"),
              {FtpText::Printable(FRemoteFile), FtpText::Printable(FPartial.DataFile()), error});
    FPartial.Remove();
    FPartial.Unlock();
    return false;
}

void TFtpDownloadResume::Transfer() {
    const QString partial = FPartial.DataFile();
    if (FResumeAt > 0) {
        Log(TFernviewText::Id("Resuming %0:s at %1:s bytes"),
            {FtpText::Printable(FRemoteFile), QString::number(FResumeAt)});
        // The overlap cannot reach back before the start of the file: a copy shorter than
        // OverlapBytes is overlapped whole.
        const qint64 overlap = std::min(FResumeAt, OverlapBytes);
        try {
            FFtp.GetFrom(FRemoteFile, partial, FResumeAt, overlap, FRemote.Size);
            // Only a mismatch leads to the fresh start below; other errors leave this method and
            // reach the caller.
            return;
        } catch (const EFtpResumeMismatch& error) {
            if (FLogger)
                FLogger->Log(logWarn, FtpText::Printable(error.Message()));
            Log(TFernviewText::Id("Starting \"%0:s\" from the beginning: the partial copy does not continue "
                               "the remote file"),
                {FtpText::Printable(FRemoteFile)});
        }
    }
    TransferFromStart();
}

void TFtpDownloadResume::TransferFromStart() {
    FResumeAt = 0;
    FFtp.GetFrom(FRemoteFile, FPartial.DataFile(), 0, 0, FRemote.Size);
}

void TFtpDownloadResume::KeepForNextTry() {
    if (FPartial.Size() <= 0 || !FResumable) {
        FPartial.Remove(); // nothing arrived, or nothing a later try could continue
        return;
    }
    Log(TFernviewText::Id(
            "The partial copy was kept as \"%0:s\" (%1:s bytes); fetching the file again continues it"),
        {FtpText::Printable(FPartial.DataFile()), QString::number(FPartial.Size())});
}

void TFtpDownloadResume::KeepUnchecked() {
    if (FResumable && FPartial.Size() > 0) {
        KeepForNextTry();
        return;
    }
    Log(TFernviewText::Id("The unchecked copy was kept as \"%0:s\" (%1:s bytes); fetching the file again "
                          "starts it anew"),
        {FtpText::Printable(FPartial.DataFile()), QString::number(FPartial.Size())});
}
