#include "engine/FtpFileCollector.h"

#include <QCollator>
#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <limits>
#include <memory>

#include "engine/FtpConnectionPool.h"
#include "engine/FtpExtraFileData.h"
#include "engine/FtpInterfaces.h"
#include "engine/FtpNames.h"
#include "ftp/FtpListText.h"
#include "ftp/FtpText.h"
#include "platform/TextFormat.h"
#include "platform/TextLookup.h"

namespace {
// A listed name that could not be a single entry of its directory: it would make the
// collected path point somewhere else.
bool IsUsableListedName(const QString& name) {
    if (name.isEmpty() || FtpListText::IsSelfOrParentName(name))
        return false;
    return !name.contains(u'/') && !name.contains(QChar(0));
}

bool IsLink(const TFtpListItem& item) {
    return item.ItemType == litSymbolicLink || item.ItemType == litSymbolicLinkDir;
}

// A directory path without a trailing "/" (the root stays "/"), so that "/pub/" and "/pub"
// name the same folder.
QString WithoutTrailingSlash(const QString& path) {
    QString result = path;
    while (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

// Everything a listing says about its entries, in its order: two listings with the same
// digest show the same folder, or are a loop.
QByteArray ListingDigest(const TFtpListItems& items) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const TFtpListItem& item : items) {
        hash.addData(item.FileName.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
        hash.addData(QByteArray::number(int(item.ItemType)) + ':' + QByteArray::number(item.Size) + ':' +
                     QByteArray::number(item.SizeAvail) + ':' +
                     QByteArray::number(item.ModifiedDate.toMSecsSinceEpoch()) + ':');
        hash.addData(item.LinkTarget.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
    }
    return hash.result();
}

QString UniqueKey(const QString& unique) {
    return QStringLiteral("u:") + unique;
}

QString PathKey(const QString& path) {
    return QStringLiteral("p:") + WithoutTrailingSlash(path);
}
} // namespace

void TFtpFileCollector::SortPaths(QStringList& paths) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(paths.begin(), paths.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}

void TFtpFileCollector::Note(TTextId pattern, const QStringList& args) {
    LogText(FLogger.data(), logInfo, pattern, args);
}

void TFtpFileCollector::Collect(const QString& selectedDirs, const QString& selectedFiles) {
    if (!FFtp)
        throw EFtpError(FernviewText(TFernviewText::Id("No FTP client to collect with")));
    FStart = FFtp->RetrieveCurrentDir();
    FDirectories.clear();
    FFiles.clear();
    FSelectedPaths.clear();
    FWork.clear();
    FNextWork = 0;
    FFoldersEntered = 0;
    FLeftOut = 0;
    FKnown.clear();
    FFoundLinks.clear();
    FTwins.clear();
    FFolderLinks.clear();
    FFileLinkTargets.clear();
    FFileFacts.clear();
    FLinksOfParent.clear();
    for (const QString& name : TFtpNames::SplitLines(selectedFiles))
        FFiles.append(TFtpNames::JoinRemote(FStart, name));
    const QStringList dirs = TFtpNames::SplitLines(selectedDirs);
    if (!dirs.isEmpty()) {
        FListsWithMlsd = FFollowLinks && FFtp->SupportsFeature(QStringLiteral("MLST"));
        if (FListsWithMlsd)
            AskForUniqueFacts();
        KnowStartAndAbove();
        const QSet<QString> links = FFollowLinks ? QSet<QString>() : LinksInStart();
        for (const QString& name : dirs) {
            if (links.contains(name))
                AddFile(TFtpNames::JoinRemote(FStart, name), 0); // the link itself, never its target
            else
                AddSelectedDirectory(name);
        }
        // Whatever ends the walk (a stop, a refused CWD or listing, a cap, a lost connection),
        // the server goes back to where the selection was made before the error leaves: the
        // next command must not act on a same-named entry of another folder.
        try {
            Walk();
            ResolveLinks();
        } catch (const EFtpError& error) {
            FWork.clear();
            ReturnToStart(error.Message());
            throw;
        } catch (const std::exception& error) {
            FWork.clear();
            ReturnToStart(QString::fromLocal8Bit(error.what()));
            throw;
        }
    }
    FWork.clear();
    SortPaths(FDirectories);
    ReturnToStart(QString());
}

void TFtpFileCollector::ReturnToStart(const QString& cause) {
    // A session that never left the start (the walk ran on the pool's connections) stays.
    QString known;
    if (FFtp->Connected() && FFtp->CurrentDirKnown(known) && known == FStart)
        return;
    try {
        FFtp->ChangeDir(FStart);
    } catch (const std::exception& error) {
        const auto* ftpError = dynamic_cast<const EFtpError*>(&error);
        const QString reason = ftpError ? ftpError->Message() : QString::fromLocal8Bit(error.what());
        const QString text =
            cause.isEmpty()
                ? FormatText(
                      FernviewText(TFernviewText::Id("Could not return to \"%0:s\" after the walk: %1:s")),
                      {FtpText::Printable(FStart), FtpText::Printable(reason)})
                : FormatText(
                      FernviewText(
                          TFernviewText::Id("The walk ended (%0:s) and could not return to \"%1:s\": "
                                            "%2:s")),
                      {FtpText::Printable(cause), FtpText::Printable(FStart), FtpText::Printable(reason)});
        throw EFtpWalkReturnError(text);
    }
}

void TFtpFileCollector::Walk() {
    if (FPool && FPool->Connections() > 1) {
        WalkInParallel();
        return;
    }
    while (FNextWork < FWork.size()) {
        if (FStopCheck && FStopCheck())
            StopWalk();
        ProcessNextDirectory();
    }
}

void TFtpFileCollector::StopWalk() {
    throw EFtpAborted(FormatText(FernviewText(TFernviewText::Id("The walk stopped before \"%0:s\"")),
                                 {FtpText::Printable(FWork.at(FNextWork).Path)}));
}

void TFtpFileCollector::WalkInParallel() {
    FPool->SetStopCheck(FStopCheck);
    while (FNextWork < FWork.size()) {
        if (FPool->Stopping() || (FStopCheck && FStopCheck()))
            StopWalk();
        // Folders beyond the cap are not listed: taking them in raises the cap's error.
        const qsizetype level =
            qMin<qint64>(FWork.size() - FNextWork, qMax<qint64>(0, FMaxFolders - FFoldersEntered));
        QList<TListing> listings(level);
        QList<TFtpConnectionPool::TStep> steps;
        for (qsizetype i = 0; i < level; ++i) {
            TListing* slot = &listings[i];
            const TPendingDir pending = FWork.at(FNextWork + i);
            const bool followLinks = FFollowLinks;
            steps.append(
                [slot, pending, followLinks](IFtpConnection& connection, const std::function<bool()>&) {
                    try {
                        *slot = ListFolder(*connection.GetFtp(), pending, followLinks);
                    } catch (...) {
                        slot->Error = std::current_exception();
                    }
                    return true;
                });
        }
        const QList<TFtpConnectionPool::TStepResult> results = FPool->Run(steps);
        if (FPool->Stopping())
            StopWalk();
        for (qsizetype i = 0; i < qMax<qsizetype>(level, 1); ++i) {
            const TPendingDir current = FWork.at(FNextWork);
            ++FNextWork;
            CountFolder(current);
            // No connection was left for it: the session's own lists it.
            Apply(current, results.value(i) == TFtpConnectionPool::srDone
                               ? listings.at(i)
                               : ListFolder(*FFtp, current, FFollowLinks));
        }
    }
}

// The start folder and every folder above it hold the selection: a link back to any of them
// would walk the selection again, or what lies beside it. They are known by their paths and,
// where the server offers MLST, by their unique facts.
void TFtpFileCollector::KnowStartAndAbove() {
    const QString start = WithoutTrailingSlash(FStart);
    QStringList chain{QStringLiteral("/")};
    for (qsizetype slash = start.indexOf(u'/', 1); slash > 0; slash = start.indexOf(u'/', slash + 1))
        chain.append(start.left(slash));
    if (start != QStringLiteral("/"))
        chain.append(start);
    for (const QString& path : chain) {
        Know(PathKey(path), path, true);
        TFtpListItem facts;
        if (!FtpText::HasLineBreakOrNul(path) && FFtp->RetrieveFacts(path, facts) && !facts.Unique.isEmpty())
            Know(UniqueKey(facts.Unique), path, true);
    }
}

// The names that the start folder's LIST shows as links: selected "folders" among them are
// links, which a delete removes themselves.
QSet<QString> TFtpFileCollector::LinksInStart() {
    QSet<QString> links;
    for (const TFtpListItem& item : FFtp->List(false))
        if (IsLink(item))
            links.insert(item.FileName);
    return links;
}

void TFtpFileCollector::AddSelectedDirectory(const QString& name) {
    const QString path = TFtpNames::JoinRemote(FStart, name);
    if (FtpText::HasLineBreakOrNul(name)) {
        Note(TFernviewText::Id("Skipping \"%0:s\": a name holding a line break or NUL cannot be sent"),
             {FtpText::Printable(path)});
        ++FLeftOut;
        return;
    }
    TPendingDir pending;
    pending.Path = path;
    TFtpListItem facts;
    if (FFtp->RetrieveFacts(path, facts)) {
        if (IsLink(facts) && !FFollowLinks) {
            AddFile(path, 0); // the link itself, never what it points at
            return;
        }
        pending.Unique = facts.Unique;
    }
    pending.ByPath = FListsWithMlsd && !pending.Unique.isEmpty() && CanListByPath(path);
    FSelectedPaths.append(path);
    FDirectories.append(path);
    if (!pending.Unique.isEmpty()) {
        if (IsKnown(UniqueKey(pending.Unique), path))
            return;
        Know(UniqueKey(pending.Unique), path);
    }
    FWork.append(pending);
}

bool TFtpFileCollector::IsKnown(const QString& key, const QString& path) {
    const auto known = FKnown.constFind(key);
    if (known == FKnown.constEnd())
        return false;
    if (known->HoldsSelection)
        Note(TFernviewText::Id("Skipping \"%0:s\": it leads to \"%1:s\", which holds the selection"),
             {FtpText::Printable(path), FtpText::Printable(known->Path)});
    else
        Note(TFernviewText::Id("Skipping \"%0:s\": directory \"%1:s\" was collected already"),
             {FtpText::Printable(path), FtpText::Printable(known->Path)});
    return true;
}

void TFtpFileCollector::Know(const QString& key, const QString& path, bool holdsSelection) {
    if (!FKnown.contains(key))
        FKnown.insert(key, {path, holdsSelection});
}

bool TFtpFileCollector::IsInsideSelection(const QString& path) const {
    for (const QString& selected : FSelectedPaths)
        if (path == selected || path.startsWith(selected + QStringLiteral("/")))
            return true;
    return false;
}

void TFtpFileCollector::AddFile(const QString& path, qint64 sizeKB) {
    FFiles.append(path);
    FTotalSizeKB = TFtpNames::AddSizes(FTotalSizeKB, sizeKB);
}

void TFtpFileCollector::CountFolder(const TPendingDir& current) {
    if (FFoldersEntered >= FMaxFolders)
        throw EFtpTreeError(
            FormatText(FernviewText(TFernviewText::Id(
                           "The directory tree has more than %0:s folders; the walk stopped at \"%1:s\"")),
                       {QString::number(FMaxFolders), FtpText::Printable(current.Path)}));
    ++FFoldersEntered;
}

void TFtpFileCollector::ProcessNextDirectory() {
    const TPendingDir current = FWork.at(FNextWork);
    ++FNextWork;
    CountFolder(current);
    Apply(current, ListFolder(*FFtp, current, FFollowLinks));
}

// A delete lists with LIST, which shows links as links: MLSD servers often list a link as
// the folder it points at, and the delete would go through it. LIST never gets an argument:
// the folder is entered by its full path (one command however deep it lies; the connection
// stays there, and the next folder is entered by its own full path), and the walk ends back
// in the start. A plain directory is known by its path; any other folder by PWD.
// Runs on any connection's thread: it touches nothing of the collector.
TFtpFileCollector::TListing TFtpFileCollector::ListFolder(TFtpClient& ftp, const TPendingDir& current,
                                                          bool followLinks) {
    TListing listing;
    // More folders follow: EPSV for the next listing goes out as soon as this one's data ended.
    const bool ahead = ftp.PassiveAhead();
    ftp.SetPassiveAhead(true);
    const auto restore = qScopeGuard([&ftp, ahead] { ftp.SetPassiveAhead(ahead); });
    // As TFtpClient::List chooses: MLSD where the server offers MLST and links are followed.
    listing.Mlsd = followLinks && ftp.SupportsFeature(QStringLiteral("MLST"));
    if (current.ByPath && listing.Mlsd) {
        listing.Items = ftp.ListDirectory(current.Path, true);
        // A server that answers with paths instead of names is asked the usual way.
        const bool namesOnly =
            std::none_of(listing.Items.cbegin(), listing.Items.cend(),
                         [](const TFtpListItem& item) { return item.FileName.contains(u'/'); });
        if (namesOnly) {
            listing.Identity = ftp.ListedDirIdentity();
            listing.Answer = current.Path;
            return listing;
        }
    }
    // The PWD that names a folder other than a plain one, and the listing's EPSV, go out with
    // the CWD: one round trip for the three.
    const QString answer = ftp.ChangeDirForListing(current.Path, !current.Plain);
    listing.Items = ftp.List(followLinks);
    listing.Identity = ftp.ListedDirIdentity();
    listing.Answer = current.Plain ? current.Path : answer;
    return listing;
}

void TFtpFileCollector::Apply(const TPendingDir& current, const TListing& listing) {
    if (listing.Error)
        std::rethrow_exception(listing.Error);
    const TFtpListItems& items = listing.Items;
    const QString& answer = listing.Answer;
    const QString& listedIdentity = listing.Identity;
    // The server's answer is the parent, unless a link led outside the selection: collected
    // paths stay where the user selected them.
    const QString parent =
        IsInsideSelection(WithoutTrailingSlash(answer)) ? WithoutTrailingSlash(answer) : current.Path;
    const QByteArray digest = ListingDigest(items);
    bool loop = IsKnown(PathKey(answer), current.Path);
    if (!loop && !listedIdentity.isEmpty() && listedIdentity != current.Unique)
        loop = IsKnown(UniqueKey(listedIdentity), current.Path);
    if (!loop && current.Unique.isEmpty() && listedIdentity.isEmpty()) {
        // No identity from the server: a listing equal to one above on the path is a loop.
        for (const TListedFolder& above : current.Above) {
            if (above.Digest == digest) {
                Note(TFernviewText::Id("Skipping \"%0:s\": it lists the same as \"%1:s\" above it, a loop"),
                     {FtpText::Printable(current.Path), FtpText::Printable(above.Path)});
                loop = true;
                break;
            }
        }
    }
    if (!loop) {
        Know(PathKey(answer), parent);
        if (!listedIdentity.isEmpty())
            Know(UniqueKey(listedIdentity), parent);
        QList<TListedFolder> above = current.Above;
        above.append({digest, parent});
        for (const TFtpListItem& item : items)
            TakeEntry(item, parent, current, above, listing.Mlsd);
    }
}

// MLSD takes its argument as a path (RFC 3659 7.1), but some servers still split it at
// blanks or expand "*", "?" and "[" in it, and may trim it: such paths are entered instead.
bool TFtpFileCollector::CanListByPath(const QString& path) const {
    if (!FListsWithMlsd || FtpText::HasLineBreakOrNul(path) || !path.startsWith(u'/'))
        return false;
    static const QRegularExpression unsafe(QStringLiteral("[\\s*?\\[\\]{}~\\\\]"));
    return !path.contains(unsafe);
}

void TFtpFileCollector::AskForUniqueFacts() {
    for (const QString& feature : FFtp->Features()) {
        if (!feature.startsWith(QStringLiteral("MLST "), Qt::CaseInsensitive))
            continue;
        QStringList enabled;
        bool uniqueOffered = false;
        for (const QString& fact : feature.mid(5).split(u';', Qt::SkipEmptyParts)) {
            const bool on = fact.endsWith(u'*');
            const QString name = on ? fact.chopped(1) : fact;
            if (name.compare(QStringLiteral("unique"), Qt::CaseInsensitive) == 0) {
                if (on)
                    return; // sent already
                uniqueOffered = true;
            } else if (on) {
                enabled.append(name);
            }
        }
        if (!uniqueOffered)
            return;
        enabled.append(QStringLiteral("unique"));
        try {
            const QString facts = enabled.join(u';') + u';';
            FFtp->SendCmd(QStringLiteral("OPTS MLST ") + facts, {200});
            if (FPool)
                FPool->SetMlstFacts(facts);
        } catch (const EFtpReplyError&) {
            // Without the fact, folders are entered as before.
        }
        return;
    }
}

void TFtpFileCollector::TakeEntry(const TFtpListItem& item, const QString& parent, const TPendingDir& current,
                                  const QList<TListedFolder>& above, bool fromMlsd) {
    std::unique_ptr<TExtraFileData> data(NewExtraFileData(item));
    if (!IsUsableListedName(data->Name)) {
        // "." and ".." stand for folders themselves; any other such name is an entry lost.
        if (!FtpListText::IsSelfOrParentName(data->Name)) {
            Note(TFernviewText::Id("Skipping entry \"%0:s\" of \"%1:s\": not a usable name"),
                 {FtpText::Printable(data->Name), FtpText::Printable(parent)});
            ++FLeftOut;
        }
        return;
    }
    const QString path = TFtpNames::JoinRemote(parent, data->Name);
    if (IsLink(item)) {
        if (!FFollowLinks)
            AddFile(path, data->SizeInKB()); // a delete removes the link itself
        else if (!LeadsBack(path, parent, item.LinkTarget))
            FFoundLinks.append({path, item.LinkTarget, data->SizeInKB()});
        return;
    }
    if (!data->IsRealDir()) {
        AddFile(path, data->SizeInKB());
        if (item.ItemType == litFile && item.SizeAvail && item.Size >= 0 && item.ModifiedDate.isValid())
            FFileFacts.insert(path, {item.Size, item.ModifiedDate.toUTC(), !fromMlsd});
        return;
    }
    if (FtpText::HasLineBreakOrNul(data->Name)) {
        Note(TFernviewText::Id("Skipping entry \"%0:s\" of \"%1:s\": not a usable name"),
             {FtpText::Printable(data->Name), FtpText::Printable(parent)});
        ++FLeftOut;
        return;
    }
    if (current.Depth >= MaxDepth)
        throw EFtpTreeError(FormatText(
            FernviewText(TFernviewText::Id("The directory tree is deeper than %0:s levels at \"%1:s\"")),
            {QString::number(MaxDepth), FtpText::Printable(path)}));
    TPendingDir pending;
    pending.Path = path;
    pending.Depth = current.Depth + 1;
    pending.Unique = item.Unique;
    pending.Above = above;
    pending.Plain = true;
    pending.ByPath = !item.Unique.isEmpty() && CanListByPath(path);
    if (!pending.Unique.isEmpty()) {
        const auto known = FKnown.constFind(UniqueKey(pending.Unique));
        // MLSD servers often list a link to a folder as that folder: which of the two is the
        // link is settled once the walk is done, by LIST.
        if (known != FKnown.constEnd() && !known->HoldsSelection && FFollowLinks) {
            FTwins.append({path, known->Path});
            return;
        }
        if (IsKnown(UniqueKey(pending.Unique), path))
            return;
        Know(UniqueKey(pending.Unique), path);
    }
    FDirectories.append(path);
    FWork.append(pending);
}

// A relative link target that resolves to the link's own folder or one above it ("l -> .",
// "up -> ../..") is a loop, known without entering it; so is one that names a folder known
// already. Absolute targets are left to the other rules: they are paths of the server's
// file system, which need not be those of the FTP session.
bool TFtpFileCollector::LeadsBack(const QString& path, const QString& parent, const QString& target) {
    if (target.isEmpty() || target.startsWith(u'/'))
        return false;
    const QString resolved = QDir::cleanPath(parent + QStringLiteral("/") + target);
    if (resolved == QStringLiteral("/..") || resolved.startsWith(QStringLiteral("/../")) ||
        resolved == parent || parent.startsWith(WithoutTrailingSlash(resolved) + QStringLiteral("/")) ||
        resolved == QStringLiteral("/")) {
        Note(TFernviewText::Id("Skipping \"%0:s\": it links to \"%1:s\", which holds it"),
             {FtpText::Printable(path), FtpText::Printable(resolved)});
        return true;
    }
    return false;
}

namespace {
QString ParentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool IsAtOrBelow(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder == QStringLiteral("/") ? folder : folder + u'/');
}
} // namespace

void TFtpFileCollector::ResolveLinks() {
    for (const TTwin& twin : std::as_const(FTwins))
        ResolveTwin(twin);
    const QSet<QString> dirs(FDirectories.cbegin(), FDirectories.cend());
    const QSet<QString> files(FFiles.cbegin(), FFiles.cend());
    for (const TFoundLink& link : std::as_const(FFoundLinks)) {
        if (FStopCheck && FStopCheck())
            throw EFtpAborted(FormatText(FernviewText(TFernviewText::Id("The walk stopped before \"%0:s\"")),
                                         {FtpText::Printable(link.Path)}));
        ResolveLink(link, dirs, files);
    }
}

// A relative target (resolved in the link's folder) that names a collected path decides at
// once. Else the server does: a link it lets us enter is a folder, known by its PWD answer
// where the server resolves links, else by an absolute target that names a collected folder
// (the server's file system and the session's paths agree where the login is not locked in);
// any other is a file, fetched with its target's bytes. The listed size of a link is its own,
// never its target's: it counts nothing.
void TFtpFileCollector::ResolveLink(const TFoundLink& link, const QSet<QString>& dirs,
                                    const QSet<QString>& files) {
    const bool absolute = link.Target.startsWith(u'/');
    QString target;
    if (!link.Target.isEmpty())
        target = WithoutTrailingSlash(
            QDir::cleanPath(absolute ? link.Target : ParentOf(link.Path) + u'/' + link.Target));
    if (!absolute && files.contains(target)) {
        AddFile(link.Path, 0);
        FFileLinkTargets.insert(link.Path, target);
        return;
    }
    if (absolute || !dirs.contains(target)) {
        bool folder = false;
        if (!FtpText::HasLineBreakOrNul(link.Path)) {
            try {
                FFtp->ChangeDir(link.Path);
                folder = true;
            } catch (const EFtpReplyError&) {
                // Not a folder: a link to a file (or to nothing, which its download says).
            }
        }
        if (!folder) {
            // A link the server can neither enter nor size leads nowhere it can read (outside
            // a locked-in login, or to nothing): there is nothing to fetch.
            if (!CanRead(link.Path)) {
                Note(TFernviewText::Id("Skipping link \"%0:s\": the server reads neither a folder nor a file there"),
                     {FtpText::Printable(link.Path)});
                return;
            }
            AddFile(link.Path, 0);
            return;
        }
        const QString answer = WithoutTrailingSlash(FFtp->RetrieveCurrentDir());
        if (answer != link.Path || !absolute)
            target = answer;
    }
    if (target != link.Path && IsAtOrBelow(link.Path, target)) {
        Note(TFernviewText::Id("Skipping \"%0:s\": it links to \"%1:s\", which holds it"),
             {FtpText::Printable(link.Path), FtpText::Printable(target)});
        return;
    }
    if (target == link.Path || !dirs.contains(target) || !IsInsideSelection(target)) {
        Note(TFernviewText::Id(
                 "Skipping link \"%0:s\": the folder it leads to is not known to lie inside the selection"),
             {FtpText::Printable(link.Path)});
        return;
    }
    FFolderLinks.append({link.Path, target});
}

// Two folder entries with one unique fact: the one LIST shows as a link becomes a folder link
// to the other, which keeps its own name; when LIST cannot tell them apart, the first stays.
void TFtpFileCollector::ResolveTwin(const TTwin& twin) {
    const bool twinIsLink = ListedAsLink(twin.Path);
    const bool knownIsLink = !FSelectedPaths.contains(twin.Known) && ListedAsLink(twin.Known);
    if (twinIsLink && !knownIsLink) {
        if (IsAtOrBelow(twin.Path, twin.Known))
            Note(TFernviewText::Id("Skipping \"%0:s\": it links to \"%1:s\", which holds it"),
                 {FtpText::Printable(twin.Path), FtpText::Printable(twin.Known)});
        else
            FFolderLinks.append({twin.Path, twin.Known});
        return;
    }
    if (knownIsLink && !twinIsLink && !IsAtOrBelow(twin.Path, twin.Known)) {
        Rehome(twin.Known, twin.Path);
        FFolderLinks.append({twin.Known, twin.Path});
        return;
    }
    Note(TFernviewText::Id("Skipping \"%0:s\": directory \"%1:s\" was collected already"),
         {FtpText::Printable(twin.Path), FtpText::Printable(twin.Known)});
}

// MLST facts of a file (not of the link itself, which some servers give for a link to
// nothing), else SIZE in binary type (which many servers refuse in ASCII type); true when the
// server offers neither, so that the download says what it finds.
bool TFtpFileCollector::CanRead(const QString& path) {
    const bool sizeOffered = FFtp->SupportsFeature(QStringLiteral("SIZE"));
    if (FFtp->SupportsFeature(QStringLiteral("MLST"))) {
        TFtpListItem facts;
        const bool known = FFtp->RetrieveFacts(path, facts);
        if (known && !IsLink(facts))
            return true;
        if (!sizeOffered)
            return false;
    } else if (!sizeOffered) {
        return true;
    }
    const TFtpTransferType type = FFtp->TransferType();
    FFtp->SetTransferType(ftBinary);
    qint64 size = 0;
    const bool sized = FFtp->RetrieveSize(path, size);
    FFtp->SetTransferType(type);
    return sized;
}

bool TFtpFileCollector::ListedAsLink(const QString& path) {
    const QString parent = ParentOf(path);
    auto links = FLinksOfParent.find(parent);
    if (links == FLinksOfParent.end()) {
        QSet<QString> names;
        if (!FtpText::HasLineBreakOrNul(parent)) {
            FFtp->ChangeDir(parent);
            for (const TFtpListItem& item : FFtp->List(false))
                if (IsLink(item))
                    names.insert(item.FileName);
        }
        links = FLinksOfParent.insert(parent, names);
    }
    return links->contains(path.mid(parent == QStringLiteral("/") ? 1 : parent.size() + 1));
}

void TFtpFileCollector::Rehome(const QString& from, const QString& to) {
    const auto move = [&](QString& path) {
        if (IsAtOrBelow(path, from))
            path = to + path.mid(from.size());
    };
    for (QString& path : FDirectories)
        move(path);
    for (QString& path : FFiles)
        move(path);
    QHash<QString, TFtpListedFacts> facts;
    for (auto it = FFileFacts.cbegin(); it != FFileFacts.cend(); ++it) {
        QString path = it.key();
        move(path);
        facts.insert(path, it.value());
    }
    FFileFacts = facts;
    for (TFoundLink& link : FFoundLinks)
        move(link.Path);
    for (TFtpCollectedLink& link : FFolderLinks) {
        move(link.Path);
        move(link.Target);
    }
    QHash<QString, QString> fileLinks;
    for (auto it = FFileLinkTargets.cbegin(); it != FFileLinkTargets.cend(); ++it) {
        QString path = it.key();
        QString target = it.value();
        move(path);
        move(target);
        fileLinks.insert(path, target);
    }
    FFileLinkTargets = fileLinks;
}
