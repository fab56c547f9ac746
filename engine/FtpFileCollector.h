#pragma once
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "engine/FtpSimpleLogger.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpErrors.h"

// Raised when a tree walk must stop: the tree is deeper, or holds more folders, than the
// walk allows.
class EFtpTreeError : public EFtpError {
public:
    using EFtpError::EFtpError;
};

// Gathers the remote tree below a selection as flat lists of absolute paths.
class IFtpFileCollector {
public:
    virtual ~IFtpFileCollector() = default;

    virtual TFtpClient* GetFtp() const = 0;
    virtual void SetFtp(TFtpClient* ftp) = 0;
    virtual qint64 GetTotalSizeKB() const = 0;
    virtual void SetTotalSizeKB(qint64 totalSizeKB) = 0;
    // The lists may be read and sorted by the caller.
    virtual QStringList& GetDirectories() = 0;
    virtual QStringList& GetFiles() = 0;
    // Selected directory names and file names of the current directory, one per line (CR LF).
    virtual void Collect(const QString& selectedDirs, const QString& selectedFiles) = 0;
    // Where the walk reports entries it leaves out (hostile names, directories already
    // walked); none by default.
    virtual TLogger* GetLogger() const = 0;
    virtual void SetLogger(TLogger* logger) = 0;
    // True (the default): links to folders are walked like folders, as a download wants.
    // False: every entry that the listing shows to be a link is collected as a file, so a
    // delete removes the link itself and never walks or deletes what lies behind it.
    virtual bool GetFollowLinks() const = 0;
    virtual void SetFollowLinks(bool followLinks) = 0;
    // The most folders one walk enters; one more ends the walk with EFtpTreeError.
    virtual qint64 GetMaxFolders() const = 0;
    virtual void SetMaxFolders(qint64 maxFolders) = 0;
    // Asked before each next folder: true ends the walk there with EFtpAborted, back in the
    // start directory. None by default.
    virtual void SetStopCheck(const std::function<bool()>& stopRequested) = 0;
};

// Walks the selected remote directories breadth first with the FTP client itself (one CWD,
// one listing, one PWD and one CDUP per directory) and collects every directory and file
// below them. Errors of the client end the walk and reach the caller.
//
// The walk always ends: a folder is known by the server's own identity where it gives one
// (the MLSD/MLST "unique" fact), else by its PWD answer, and no folder is walked twice, nor
// the start folder or one above it; as a last guard, a folder without a server identity
// whose listing equals that of a folder above it on its path is a loop. Such folders are
// skipped with a log line. Depth and the number of folders entered are capped. Collected
// paths always lie inside the selection.
class TFtpFileCollector : public IFtpFileCollector {
public:
    // Levels below the start directory that the walk enters at most.
    static constexpr int MaxDepth = 100;
    // Folders one walk enters at most, unless set otherwise.
    static constexpr qint64 DefaultMaxFolders = 100000;

    TFtpClient* GetFtp() const override { return FFtp.data(); }
    void SetFtp(TFtpClient* ftp) override { FFtp = ftp; }
    qint64 GetTotalSizeKB() const override { return FTotalSizeKB; }
    void SetTotalSizeKB(qint64 totalSizeKB) override { FTotalSizeKB = totalSizeKB; }
    QStringList& GetDirectories() override { return FDirectories; }
    QStringList& GetFiles() override { return FFiles; }
    void Collect(const QString& selectedDirs, const QString& selectedFiles) override;
    TLogger* GetLogger() const override { return FLogger.data(); }
    void SetLogger(TLogger* logger) override { FLogger = logger; }
    bool GetFollowLinks() const override { return FFollowLinks; }
    void SetFollowLinks(bool followLinks) override { FFollowLinks = followLinks; }
    qint64 GetMaxFolders() const override { return FMaxFolders; }
    void SetMaxFolders(qint64 maxFolders) override { FMaxFolders = maxFolders; }
    void SetStopCheck(const std::function<bool()>& stopRequested) override { FStopCheck = stopRequested; }

    // Sorts paths ascending, case-insensitively in the user's locale order, so that every
    // directory stands before the directories below it.
    static void SortPaths(QStringList& paths);

private:
    // The digest of a walked folder's listing and its path, for the loop guard.
    struct TListedFolder {
        QByteArray Digest;
        QString Path;
    };
    struct TPendingDir {
        QString Path;
        int Depth = 1;
        QString Unique;             // the server's identity from the listing above; may be empty
        bool KindUnknown = false;   // a link of unknown kind: entered to learn whether it is a folder
        qint64 SizeKB = 0;          // counted when it turns out to be a file
        QList<TListedFolder> Above; // the walked folders above it on its path
    };
    // What an identity key was first seen as.
    struct TKnownFolder {
        QString Path;
        bool HoldsSelection = false; // the start folder or one above it
    };

    // Walks the pending folders; a stop or an aborted listing leads back to the start
    // directory before EFtpAborted leaves.
    void Walk();
    void AddSelectedDirectory(const QString& name);
    void KnowStartAndAbove();
    QSet<QString> LinksInStart();
    void ProcessNextDirectory();
    // Enters the folder; false when a link of unknown kind turned out to be a file.
    bool Enter(const TPendingDir& current);
    // True (with a log line) when an identity key names a folder known already.
    bool IsKnown(const QString& key, const QString& path);
    void Know(const QString& key, const QString& path, bool holdsSelection = false);
    void TakeEntry(const TFtpListItem& item, const QString& parent, const TPendingDir& current,
                   const QList<TListedFolder>& above);
    bool LeadsBack(const QString& path, const QString& parent, const QString& target);
    void AddFile(const QString& path, qint64 sizeKB);
    bool IsInsideSelection(const QString& path) const;
    void Note(TTextId pattern, const QStringList& args);

    QPointer<TFtpClient> FFtp;
    QPointer<TLogger> FLogger;
    qint64 FTotalSizeKB = 0;
    bool FFollowLinks = true;
    qint64 FMaxFolders = DefaultMaxFolders;
    QStringList FDirectories;
    QStringList FFiles;
    QString FStart;
    QStringList FSelectedPaths;
    QList<TPendingDir> FWork;
    qsizetype FNextWork = 0;
    qint64 FFoldersEntered = 0;
    QHash<QString, TKnownFolder> FKnown; // "u:" + unique fact, "p:" + PWD answer
    std::function<bool()> FStopCheck;
};
