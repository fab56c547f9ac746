#pragma once
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

#include "engine/FtpListedFacts.h"
#include "engine/FtpSimpleLogger.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpErrors.h"

class TFtpConnectionPool;

// Raised when a tree walk must stop: the tree is deeper, or holds more folders, than the
// walk allows.
class EFtpTreeError : public EFtpError {
public:
    using EFtpError::EFtpError;
};

// Raised when the server could not be brought back to the folder where a walk began, after
// the walk ended (completely, stopped or failed): its working folder is then unknown, and no
// command with a name relative to it may follow. The message says what ended the walk and
// why the way back failed.
class EFtpWalkReturnError : public EFtpError {
public:
    using EFtpError::EFtpError;
};

// A link to a folder inside the collected tree: a download makes it a local symbolic link
// to the same relative place, never a second copy of that folder. Both are remote paths.
struct TFtpCollectedLink {
    QString Path;
    QString Target;
    bool operator==(const TFtpCollectedLink&) const = default;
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
    // However the walk ends, the server is back in the current directory afterwards, or
    // EFtpWalkReturnError says that it is not.
    virtual void Collect(const QString& selectedDirs, const QString& selectedFiles) = 0;
    // Where the walk reports entries it leaves out (hostile names, directories already
    // walked); none by default.
    virtual TLogger* GetLogger() const = 0;
    virtual void SetLogger(TLogger* logger) = 0;
    // True (the default), as a download wants: a link is never walked. A link to a file is
    // collected as a file (its target's bytes), a link to a folder inside the tree as a
    // folder link (GetFolderLinks), a link to a folder elsewhere is left out with a line.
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
    // Entries the last walk left out because their names cannot be used (empty, holding "/"
    // or NUL, or a folder name that cannot be sent): the collected tree is then incomplete.
    virtual qint64 GetLeftOut() const = 0;
    // Extra connections that list the folders of each level of the walk at once (none by
    // default: the walk uses the FTP client alone). A download of the collected tree goes
    // on over the same connections.
    virtual std::shared_ptr<TFtpConnectionPool> GetConnectionPool() const = 0;
    virtual void SetConnectionPool(const std::shared_ptr<TFtpConnectionPool>& pool) = 0;
    // The links to folders inside the tree that the last walk found (with links followed).
    virtual QList<TFtpCollectedLink> GetFolderLinks() const { return {}; }
    // Collected links to files whose target is a collected file: link path -> target path.
    // A download fetches the target's bytes (and checks them against the target's size, never
    // the size listed for the link itself) under the link's name.
    virtual QHash<QString, QString> GetFileLinkTargets() const { return {}; }
    // What the listings showed of the collected plain files (not of links), by path: a
    // download with nothing to continue asks the server for neither size nor time.
    virtual QHash<QString, TFtpListedFacts> GetFileFacts() const { return {}; }
};

// Walks the selected remote directories breadth first with the FTP client itself and collects
// every directory and file below them. A folder is read the way every server understands:
// "MLSD path" where the server offers MLST (RFC 3659 7.1 defines its argument as a path) and
// the path holds nothing a server might take for a pattern, else CWD into it and the bare
// listing. LIST never gets an argument: many servers hand it to ls, where a space splits it,
// "*", "?" and "[" expand and a leading "-" is an option, and some ignore it. A connection
// stays in the folder it read for the next one; the session goes back to the start folder
// when the walk ends. Errors of the client end the walk and reach the caller.
//
// Links are never walked (but a selected one). Once every folder is read, each link found is
// resolved: by its listed target where that is a collected path, else by entering it (a
// folder) or not (a file); MLSD entries that share a folder's unique fact are told apart by
// their parents' LIST. So the real folder is always collected under its own name, whatever
// order the server lists in.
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
    qint64 GetLeftOut() const override { return FLeftOut; }
    std::shared_ptr<TFtpConnectionPool> GetConnectionPool() const override { return FPool; }
    void SetConnectionPool(const std::shared_ptr<TFtpConnectionPool>& pool) override { FPool = pool; }
    QList<TFtpCollectedLink> GetFolderLinks() const override { return FFolderLinks; }
    QHash<QString, QString> GetFileLinkTargets() const override { return FFileLinkTargets; }
    QHash<QString, TFtpListedFacts> GetFileFacts() const override { return FFileFacts; }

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
        bool ByPath = false;        // listed by "MLSD path", not entered
        bool Plain = false;         // listed by its parent as a plain directory: no PWD needed
        QList<TListedFolder> Above; // the walked folders above it on its path
    };
    // What an identity key was first seen as.
    struct TKnownFolder {
        QString Path;
        bool HoldsSelection = false; // the start folder or one above it
    };

    // Walks the pending folders; a stop ends it with EFtpAborted.
    void Walk();
    // Changes back to the start directory; raises EFtpWalkReturnError when that fails, naming
    // the cause that ended the walk, if any.
    void ReturnToStart(const QString& cause);
    void AddSelectedDirectory(const QString& name);
    void KnowStartAndAbove();
    QSet<QString> LinksInStart();
    void ProcessNextDirectory();
    // A link found in a listing, resolved once the walk is done.
    struct TFoundLink {
        QString Path;
        QString Target; // as listed; may be empty
        qint64 SizeKB = 0;
    };
    // A folder entry that shares its unique fact with a folder collected already.
    struct TTwin {
        QString Path;
        QString Known;
    };
    // What listing one folder gave.
    struct TListing {
        TFtpListItems Items;
        QString Answer;   // the server's path of the folder (PWD), or the path listed
        QString Identity; // the MLSD cdir unique fact
        bool Mlsd = false; // listed by MLSD, not LIST
        std::exception_ptr Error;
    };
    // The folder's listing on the given client: by its path where that is safe, else entered.
    // Touches nothing of the collector, so it may run on another connection's thread.
    static TListing ListFolder(TFtpClient& ftp, const TPendingDir& current, bool followLinks);
    // Resolves the links and twins the walk found (on the session's client).
    void ResolveLinks();
    void ResolveLink(const TFoundLink& link, const QSet<QString>& dirs, const QSet<QString>& files);
    void ResolveTwin(const TTwin& twin);
    // Whether the server can read the file at path (a link it would not enter).
    bool CanRead(const QString& path);
    // Whether the LIST of path's parent shows path as a link (cached per parent).
    bool ListedAsLink(const QString& path);
    // Moves every collected path at or below from to the same place below to.
    void Rehome(const QString& from, const QString& to);
    // Takes a folder's listing into the lists, with every loop rule; raises its error.
    void Apply(const TPendingDir& current, const TListing& listing);
    // Counts a folder about to be listed; raises EFtpTreeError beyond the cap.
    void CountFolder(const TPendingDir& current);
    // The walk level by level: the folders found so far are listed over the pool's
    // connections at once and taken in their order, so the lists come out as one
    // connection would make them.
    void WalkInParallel();
    void StopWalk();
    // Asks an MLSD server for the unique fact when it offers it but does not send it yet
    // (RFC 3659 7.9), so that folders can be listed by path and still be told apart.
    void AskForUniqueFacts();
    bool CanListByPath(const QString& path) const;
    // True (with a log line) when an identity key names a folder known already.
    bool IsKnown(const QString& key, const QString& path);
    void Know(const QString& key, const QString& path, bool holdsSelection = false);
    void TakeEntry(const TFtpListItem& item, const QString& parent, const TPendingDir& current,
                   const QList<TListedFolder>& above, bool fromMlsd);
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
    qint64 FLeftOut = 0;
    QHash<QString, TKnownFolder> FKnown; // "u:" + unique fact, "p:" + PWD answer
    bool FListsWithMlsd = false;
    QList<TFoundLink> FFoundLinks;
    QList<TTwin> FTwins;
    QList<TFtpCollectedLink> FFolderLinks;
    QHash<QString, QString> FFileLinkTargets;
    QHash<QString, TFtpListedFacts> FFileFacts;
    QHash<QString, QSet<QString>> FLinksOfParent; // the names LIST shows as links, per folder
    std::function<bool()> FStopCheck;
    std::shared_ptr<TFtpConnectionPool> FPool;
};
