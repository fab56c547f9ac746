#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <sys/types.h>

// What identifies a remote file for resuming its download: where it is, its size and its
// modification time. A partial copy continues only a file whose three are unchanged.
struct TFtpRemoteIdentity {
    QString Source; // "ftp://user@host:port/path": server, account and path
    qint64 Size = -1;
    QDateTime Modified; // UTC
    // The size and time are those a LIST line showed (see TFtpListedFacts): only a try that
    // has them from a LIST too can compare them.
    bool FromList = false;

    bool IsComplete() const { return !Source.isEmpty() && Size >= 0 && Modified.isValid(); }
    bool operator==(const TFtpRemoteIdentity& other) const {
        return Source == other.Source && Size == other.Size && Modified == other.Modified &&
               FromList == other.FromList;
    }
};

// One range of a download fetched in parts: the bytes [Start, End) of the file, of which the
// first Done have been written.
struct TFtpRangeState {
    qint64 Start = 0;
    qint64 End = 0;
    qint64 Done = 0;

    qint64 Length() const { return End - Start; }
    bool IsWhole() const { return Done >= Length(); }
    bool operator==(const TFtpRangeState& other) const = default;
};

// The partial copy of a download that ended early, kept beside its target for the next try.
// The data is in "name.ext.skerry-part"; what identifies the remote file is in a small
// sidecar "name.ext.skerry-part.info" (a text file, so that it survives copies and file
// systems without extended attributes). The suffix keeps a partial copy from ever standing
// under the target's name or being taken for a complete file.
//
// Only a pair whose record is ours (it begins with our header) is a partial copy: a file of
// that name without such a record is somebody's own file, which is never continued, emptied
// or removed; the copy then goes to the short name instead. The short name
// "skerry-HASH.skerry-part" (HASH from the target name's bytes, so a later try finds it
// again) is also taken where the long name would not fit in a folder entry (NAME_MAX). Where
// neither name can be had, the download writes a fresh "skerry-RANDOM.skerry-part" beside the
// target (TFtpDownloadTarget::CreateTemporary), which has no record and is never continued.
//
// While a download writes the copy it holds an exclusive lock on it (flock), so two runs
// (two windows, or the command line beside a window) never write one partial copy.
class TFtpPartialDownload {
public:
    enum TDecision {
        pdFresh,  // start from the first byte
        pdResume, // continue at the partial copy's size
    };
    enum TLockResult {
        lrLocked, // the copy is open (created when missing) and locked by this object
        lrBusy,   // another download holds the lock
        lrFailed, // it cannot be opened or locked (the reason in error)
    };

    explicit TFtpPartialDownload(const QString& localFile);
    ~TFtpPartialDownload();
    TFtpPartialDownload(const TFtpPartialDownload&) = delete;
    TFtpPartialDownload& operator=(const TFtpPartialDownload&) = delete;

    // False when neither name is free or ours (both taken by other files): no partial copy
    // can be kept for this target.
    bool Usable() const { return !FDataFile.isEmpty(); }
    QString DataFile() const { return FDataFile; }
    QString InfoFile() const { return FInfoFile; }
    // The size of the partial copy; 0 when there is none (or it is not a plain file).
    qint64 Size() const;
    // Reads the sidecar; false when it is missing or damaged (any line missing or unusable).
    bool ReadIdentity(TFtpRemoteIdentity& identity) const;
    // Writes the sidecar (atomically, through a temporary name); false with the reason in error.
    bool WriteIdentity(const TFtpRemoteIdentity& identity, QString& error) const;
    // The record of a copy fetched in ranges (its own header, so that a single-stream try
    // never takes such a copy, whose size says nothing, for a prefix of the file): the remote
    // file and how far each range has got. False when missing, damaged, or of another kind.
    bool ReadRanges(TFtpRemoteIdentity& identity, QList<TFtpRangeState>& ranges) const;
    bool WriteRanges(const TFtpRemoteIdentity& identity, const QList<TFtpRangeState>& ranges,
                     QString& error) const;
    // Gives the locked copy its full size, so that every range can be written where it belongs
    // (a sparse file until the ranges fill it).
    bool Preallocate(qint64 size, QString& error) const;
    // The descriptor of the locked copy (read and write), -1 while nothing is locked.
    int LockedDescriptor() const { return FLock; }
    // Removes the partial copy and its sidecar.
    void Remove() const;
    void RemoveInfo() const;

    // Opens the partial copy (never through a symbolic link, created empty when missing) and
    // locks it for as long as this object lives or until Unlock.
    TLockResult Lock(QString& error);
    void Unlock();
    // Empties the locked copy in place: the lock stays on the file that the name holds.
    bool Truncate(QString& error) const;
    // The device and inode of the locked copy; false while nothing is locked.
    bool LockedIdentity(dev_t& device, ino_t& inode) const;

    // Whether a download of the remote file "now" may continue the partial copy. Without a
    // partial copy the answer is pdFresh with an empty reason; otherwise a pdFresh answer comes
    // with the reason, for the log.
    static TDecision Decide(qint64 partialSize, bool hasStoredIdentity, const TFtpRemoteIdentity& stored,
                            const TFtpRemoteIdentity& now, bool restartOffered, bool binary, QString& reason);

    // The suffixes of the two files.
    static QString DataSuffix();
    static QString InfoSuffix();
    // True for the name of a partial copy or its sidecar.
    static bool IsPartialName(const QString& name);
    // True when path is a partial copy or a record of this program: the name says so and the
    // record (path's own, or the one beside the data file) begins with our header.
    static bool IsPartialCopy(const QString& path);

    // While one lives, no partial copy takes one of its names: the targets of a batch that
    // downloads over several connections at once, so that a remote "x.skerry-part" keeps its
    // own name beside the download of "x". Held by many threads' batches at once.
    class TReservedTargets {
    public:
        explicit TReservedTargets(const QStringList& localFiles);
        ~TReservedTargets();
        TReservedTargets(const TReservedTargets&) = delete;
        TReservedTargets& operator=(const TReservedTargets&) = delete;

    private:
        QList<QByteArray> FTargets;
    };

private:
    bool WriteRecord(const QByteArray& content, QString& error) const;

    QString FDataFile;
    QString FInfoFile;
    int FLock = -1;
};
