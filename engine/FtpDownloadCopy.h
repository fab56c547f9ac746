#pragma once
#include <QString>

#include "engine/FtpDownloadTarget.h"
#include "engine/FtpPartialDownload.h"

class TLogger;

// The local copy of one download, from its open to its final rename: what stood at the local
// name when the download began, the file beside it that receives the data, that file's record
// and lock, and the step that gives the finished copy its name. Every download (a single
// file, a file of a folder or of the queue, a file fetched in ranges, a continued one) writes
// through one of these, so every copy on disk is named one way: the partial copy
// "name.ext.skerry-part" with its record "name.ext.skerry-part.info" (or the short
// "skerry-HASH.skerry-part" where the long name does not fit), and, where neither is free, a
// fresh "skerry-RANDOM.skerry-part" that no later try continues.
//
// The local file is replaced only by a complete copy the caller allowed to replace it (see
// TFtpDownloadTarget::Commit); a partial copy stays on disk unless it is given its name or
// discarded; a fresh copy that got no name is removed on destruction.
class TFtpDownloadCopy {
public:
    explicit TFtpDownloadCopy(const QString& localFile);
    ~TFtpDownloadCopy();
    TFtpDownloadCopy(const TFtpDownloadCopy&) = delete;
    TFtpDownloadCopy& operator=(const TFtpDownloadCopy&) = delete;

    QString LocalFile() const { return FTarget.LocalFile(); }
    // What stood at the local name when the download began.
    TFtpDownloadTarget::TState State() const { return FTarget.State(); }

    // The partial copy (its names, size and record). Its data is written only while locked.
    TFtpPartialDownload& Partial() { return FPartial; }
    const TFtpPartialDownload& Partial() const { return FPartial; }
    // Opens and locks the partial copy (see TFtpPartialDownload::Lock).
    TFtpPartialDownload::TLockResult LockPartial(QString& error);
    // Where no partial copy can be kept: a fresh copy beside the target that no later try
    // continues. False, with the reason in error, when it cannot be created.
    bool OpenFresh(QString& error);
    // The file the data goes into: the locked partial copy or the fresh copy; empty before
    // either is open.
    QString File() const;

    // Leaves the partial copy on disk with its record for the next try, and unlocks it.
    void KeepForNextTry();
    // Removes the copy and its record (while the lock is still held).
    void Discard();
    // Gives the finished copy its final name: with replace, in place of the file found at the
    // start if it still stands there, else under the first free name beside it; the record
    // goes first. Logs where the copy went (shownRemote names the remote file); false, with
    // the reason in failure, when it got no name (the copy is then removed).
    bool GiveName(bool replace, TLogger* logger, const QString& shownRemote, QString& failure);
    // The name GiveName gave the copy: the local name, or the free name beside it where that
    // was taken; empty before, and when it got none.
    QString KeptAs() const { return FKeptAs; }

private:
    // The partial copy is declared first so that a copy removed on destruction goes while
    // the lock is still held.
    TFtpPartialDownload FPartial;
    TFtpDownloadTarget FTarget;
    bool FFresh = false; // the data goes into a fresh copy, not the partial copy
    QString FKeptAs;
};
