#pragma once
#include <QString>

#include "engine/FtpDownloadCopy.h"
#include "engine/FtpListedFacts.h"
#include "platform/TextLookup.h"

class TFtpClient;
class TLogger;

// One download that can continue where an earlier try stopped. It learns what identifies
// the remote file (from the listing the caller has, else MLST, or SIZE and MDTM), looks at a
// partial copy waiting beside the target, and transfers into that copy: from its end when the
// remote file is unchanged and the server can restart (REST STREAM), from the first byte
// otherwise, with the reason logged. The bytes before the resume point are fetched again and
// compared, so a copy that does not belong to the file, or a server that ignores REST, is
// caught before anything is appended; the download then starts from zero. The record of the
// remote file is written before the transfer starts (a local write, no command), so a partial
// copy left by a stop, a lost connection or a killed program is continued by the next try.
//
// With listed facts and nothing to continue (no partial copy with a record), the server is
// asked nothing here: the listing's size and time go into the record. The server is asked
// only where a partial copy waits whose record the listing cannot be compared with (a record
// of the server's own answer, and a LIST's time).
class TFtpDownloadResume {
public:
    enum TPrepared {
        prPlain,   // not resumable: the caller takes the plain path, nothing here is used
        prPartial, // the data goes into the partial copy, locked, its record written
        prBusy,    // another download is writing the partial copy: this one must not start
    };

    // copy: the local copy the download writes (its partial copy is the one looked at);
    // listed: what the folder's listing showed of the remote file (unknown when not given).
    TFtpDownloadResume(TFtpClient& ftp, TLogger* logger, const QString& remoteFile, TFtpDownloadCopy& copy,
                       const TFtpListedFacts& listed = {});

    // Learns the remote file's identity, locks the partial copy and decides where the
    // transfer starts: a copy continues only in binary type with the remote size and time
    // known. prPlain when no partial copy can be kept (no free name, it cannot be opened).
    // allowResume false starts from zero even over a usable partial copy (said in the log).
    TPrepared Prepare(bool allowResume);
    // Transfers into the partial copy; raises as TFtpClient does. A resume whose data does
    // not continue the copy starts again from zero once, logged.
    void Transfer();
    // Transfers the whole file into the partial copy (after a continued copy failed the check).
    void TransferFromStart();
    // The byte the last transfer started at (0: from the beginning).
    qint64 ResumedAt() const { return FResumeAt; }
    QString PartialFile() const { return FPartial.DataFile(); }
    qint64 RemoteSize() const { return FRemote.Size; }
    // After a transfer that ended early: the partial copy stays with its record (written by
    // Prepare), and the log says where; an empty copy is removed.
    void KeepForNextTry();
    // After a whole transfer whose check was stopped: the copy stays with its record (one that
    // a later try continues where it can), never under the final name.
    void KeepUnchecked();

    // The last bytes before the resume point that are fetched again and compared.
    static constexpr qint64 OverlapBytes = 64 * 1024;

private:
    // From the listing where it can be compared with what waits to be continued (stored;
    // nullptr for nothing to continue), else from the server.
    bool LearnRemoteIdentity(const TFtpRemoteIdentity* stored);
    bool AskRemoteIdentity(TFtpRemoteIdentity& identity);
    bool StartFresh(const QString& reason);
    // "ftp://user@host:port", the server named once; empty for a Host setting that is no host.
    QString ServerUrl() const;
    QString AbsoluteRemotePath();
    void Log(TTextId pattern, const QStringList& args = {});

    TFtpClient& FFtp;
    TLogger* FLogger;
    QString FRemoteFile;
    TFtpListedFacts FListed;
    TFtpDownloadCopy& FCopy;
    TFtpPartialDownload& FPartial;
    TFtpRemoteIdentity FRemote;
    qint64 FResumeAt = 0;
    bool FResumable = false; // binary type, the remote size and time known
};
