/*
 * Takes one download's local copy from opening to final name, using either a locked partial file
 * or a fresh temporary. FFresh selects between them, and File, Discard and GiveName all branch on
 * it. LockPartial or OpenFresh has to succeed before GiveName can, and GiveName ends by releasing
 * the lock.
 */
#include "engine/FtpDownloadCopy.h"

#include "engine/FtpSimpleLogger.h"
#include "ftp/FtpText.h"
#include "platform/TextLookup.h"

TFtpDownloadCopy::TFtpDownloadCopy(const QString& localFile) : FPartial(localFile), FTarget(localFile) {}

TFtpDownloadCopy::~TFtpDownloadCopy() = default;

TFtpPartialDownload::TLockResult TFtpDownloadCopy::LockPartial(QString& error) {
    FFresh = false;
    return FPartial.Lock(error);
}

bool TFtpDownloadCopy::OpenFresh(QString& error) {
    FPartial.Unlock();
    FFresh = FTarget.CreateTemporary(error);
    return FFresh;
}

QString TFtpDownloadCopy::File() const {
    if (FFresh)
        return FTarget.TemporaryFile();
    // Without the lock the name is withheld, since another download may be writing that file.
    return FPartial.LockedDescriptor() >= 0 ? FPartial.DataFile() : QString();
}

void TFtpDownloadCopy::KeepForNextTry() {
    FPartial.Unlock();
}

void TFtpDownloadCopy::Discard() {
    // OpenFresh already released the partial copy's lock, so only the temporary is left to remove.
    if (FFresh) {
        FTarget.Discard();
        FFresh = false;
        return;
    }
    if (FPartial.LockedDescriptor() >= 0)
        FPartial.Remove();
    FPartial.Unlock();
}

bool TFtpDownloadCopy::GiveName(bool replace, TLogger* logger, const QString& shownRemote, QString& failure) {
    QString error;
    QString kept;
    dev_t device = 0;
    ino_t inode = 0;
    // A missing lock leaves kept empty, which leads into the same failure branch as a refused
    // commit.
    if (!FFresh && !FPartial.LockedIdentity(device, inode)) {
        error = QStringLiteral("the partial copy is not locked");
    } else {
        if (!FFresh) {
            FPartial.RemoveInfo(); // from here the copy gets its name or is removed
            // The locked file's device and inode go along because Commit refuses to rename a
            // different file found under that name.
            FTarget.AdoptTemporary(FPartial.DataFile(), device, inode);
        }
        kept = FTarget.Commit(replace, error);
    }
    FFresh = false;
    FPartial.Unlock(); // after the commit: a copy that got no name went while still locked
    const QString localFile = FtpText::Printable(FTarget.LocalFile());
    if (kept.isEmpty()) {
        LogText(logger, logInfo,
                TFernviewText::Id("Cannot give the download of \"%0:s\" the name \"%1:s\": %2:s"),
                {shownRemote, localFile, error});
        failure = QStringLiteral("cannot give the download of %1 the name \"%2\": %3")
                      .arg(shownRemote, localFile, error);
        return false;
    }
    FKeptAs = kept;
    if (kept == FTarget.LocalFile())
        return true;
    // The state dates from construction. If "a.txt" was absent then but exists at commit, the copy
    // becomes "a (1).txt" and this message applies.
    if (FTarget.State() == TFtpDownloadTarget::tsAbsent)
        LogText(logger, logInfo,
                TFernviewText::Id("\"%0:s\" appeared during the download and was left as it is; the download "
                                  "was kept as \"%1:s\""),
                {localFile, FtpText::Printable(kept)});
    else
        LogText(logger, logInfo,
                TFernviewText::Id("\"%0:s\" was left as it is; the download was kept as \"%1:s\""),
                {localFile, FtpText::Printable(kept)});
    return true;
}
