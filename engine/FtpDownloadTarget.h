#pragma once
#include <QString>
#include <ctime>
#include <sys/types.h>

// The local side of one download: what stood at the local name when it began, a temporary
// file beside it that receives the data, and the step that gives the finished copy its name.
// The final rename never replaces anything but the file that the caller was allowed to
// replace: whatever else stands at the name by then keeps it, and the copy takes the first
// free name "name (1).ext" beside it. Only the file this download wrote takes a name: a
// temporary name that holds something else by then (a link, another file) fails the commit. Paths are taken
// byte for byte (TFtpLocalFile::NativePath), so names made from a server's bytes that are not UTF-8 stay
// distinct on disk. A temporary file that was not given its name is removed on destruction.
class TFtpDownloadTarget {
public:
    enum TState {
        tsAbsent, // nothing at the local name
        tsFile,   // a file, a link or anything else that is not a folder
        tsFolder, // a folder, which a download never replaces
    };

    explicit TFtpDownloadTarget(const QString& localFile);
    ~TFtpDownloadTarget();
    TFtpDownloadTarget(const TFtpDownloadTarget&) = delete;
    TFtpDownloadTarget& operator=(const TFtpDownloadTarget&) = delete;

    QString LocalFile() const { return FLocalFile; }
    // What stood at the local name when the object was made.
    TState State() const { return FState; }
    // Creates the temporary file in the target's folder, named as a partial copy is
    // ("skerry-RANDOM.skerry-part"); false, with the reason in error, when it cannot.
    bool CreateTemporary(QString& error);
    QString TemporaryFile() const { return FTemporary; }
    // Gives the temporary file a final name. With replace, the file found at the start is
    // replaced (in one step) if it still stands there. Anything else at the local name stays,
    // and the copy takes a free name beside it. Returns the name the copy got; empty, with
    // the reason in error, when it got none (the temporary file is then removed).
    QString Commit(bool replace, QString& error);
    // Removes the temporary file.
    void Discard();
    // Takes an existing file, a partial copy to continue, as the temporary file; device and
    // inode name the file this download holds open there.
    void AdoptTemporary(const QString& path, dev_t device, ino_t inode) {
        Discard();
        FTemporary = path;
        FTemporaryDevice = device;
        FTemporaryInode = inode;
    }
    // Leaves the temporary file where it is (a partial copy kept for the next try).
    void KeepTemporary() { FTemporary.clear(); }

    // "name (n).ext" beside path: the number goes before the last extension; a name that
    // begins with its only dot (".profile") has no extension.
    static QString NumberedName(const QString& path, int number);

private:
    enum TRenameResult { rrDone, rrTaken, rrFailed };
    // Renames unless something stands at to: renameat2 with RENAME_NOREPLACE, or a hard link
    // and the removal of the old name where the file system lacks it.
    static TRenameResult RenameNoReplace(const QString& from, const QString& to, int& error);
    bool StillTheFoundFile() const;
    // True while the temporary name still holds the file this download wrote (not a link,
    // not another file put in its place).
    bool StillOurTemporary() const;

    QString FLocalFile;
    QString FTemporary;
    dev_t FTemporaryDevice = 0;
    ino_t FTemporaryInode = 0;
    TState FState = tsAbsent;
    // The found file's identity, for the replace decision. The change time tells a file that
    // took the place (and inode number) of a removed one from the file itself.
    dev_t FDevice = 0;
    ino_t FInode = 0;
    timespec FChanged{};
};
