#include "engine/FtpFileCollector.h"

#include <QCollator>
#include <QCryptographicHash>
#include <QDir>
#include <algorithm>
#include <limits>
#include <memory>

#include "engine/FtpExtraFileData.h"
#include "engine/FtpNames.h"
#include "ftp/FtpText.h"
#include "platform/TextFormat.h"
#include "platform/TextLookup.h"

namespace {
// A listed name that could not be a single entry of its directory: it would make the
// collected path point somewhere else.
bool IsUsableListedName(const QString& name) {
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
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
    FKnown.clear();
    for (const QString& name : TFtpNames::SplitLines(selectedFiles))
        FFiles.append(TFtpNames::JoinRemote(FStart, name));
    const QStringList dirs = TFtpNames::SplitLines(selectedDirs);
    if (!dirs.isEmpty()) {
        KnowStartAndAbove();
        const QSet<QString> links = FFollowLinks ? QSet<QString>() : LinksInStart();
        for (const QString& name : dirs) {
            if (links.contains(name))
                AddFile(TFtpNames::JoinRemote(FStart, name), 0); // the link itself, never its target
            else
                AddSelectedDirectory(name);
        }
        Walk();
    }
    FWork.clear();
    SortPaths(FDirectories);
    FFtp->ChangeDir(FStart);
}

void TFtpFileCollector::Walk() {
    try {
        while (FNextWork < FWork.size()) {
            if (FStopCheck && FStopCheck())
                throw EFtpAborted(
                    FormatText(FernviewText(TFernviewText::Id("The walk stopped before \"%0:s\"")),
                               {FtpText::Printable(FWork.at(FNextWork).Path)}));
            ProcessNextDirectory();
        }
    } catch (const EFtpAborted&) {
        FWork.clear();
        FFtp->ChangeDir(FStart);
        throw;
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

bool TFtpFileCollector::Enter(const TPendingDir& current) {
    if (!current.KindUnknown) {
        FFtp->ChangeDir(current.Path);
        return true;
    }
    // A link whose kind the listing does not tell: a folder is what the server lets us enter.
    try {
        FFtp->ChangeDir(current.Path);
    } catch (const EFtpReplyError&) {
        AddFile(current.Path, current.SizeKB);
        return false;
    }
    FDirectories.append(current.Path);
    return true;
}

void TFtpFileCollector::ProcessNextDirectory() {
    const TPendingDir current = FWork.at(FNextWork);
    ++FNextWork;
    if (FFoldersEntered >= FMaxFolders)
        throw EFtpTreeError(
            FormatText(FernviewText(TFernviewText::Id(
                           "The directory tree has more than %0:s folders; the walk stopped at \"%1:s\"")),
                       {QString::number(FMaxFolders), FtpText::Printable(current.Path)}));
    ++FFoldersEntered;
    if (!Enter(current))
        return;
    // A delete lists with LIST, which shows links as links: MLSD servers often list a link
    // as the folder it points at, and the delete would go through it.
    const TFtpListItems items = FFtp->List(FFollowLinks);
    const QString listedIdentity = FFtp->ListedDirIdentity();
    // The server's answer is the parent, unless a link led outside the selection: collected
    // paths stay where the user selected them.
    const QString answer = FFtp->RetrieveCurrentDir();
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
            TakeEntry(item, parent, current, above);
    }
    FFtp->ChangeDirUp();
}

void TFtpFileCollector::TakeEntry(const TFtpListItem& item, const QString& parent, const TPendingDir& current,
                                  const QList<TListedFolder>& above) {
    std::unique_ptr<TExtraFileData> data(NewExtraFileData(item));
    if (!IsUsableListedName(data->Name)) {
        if (data->Name != QStringLiteral(".") && data->Name != QStringLiteral(".."))
            Note(TFernviewText::Id("Skipping entry \"%0:s\" of \"%1:s\": not a usable name"),
                 {FtpText::Printable(data->Name), FtpText::Printable(parent)});
        return;
    }
    const QString path = TFtpNames::JoinRemote(parent, data->Name);
    const bool link = IsLink(item);
    // A delete removes a link itself; a link of unknown kind is entered to find out.
    const bool folder = !(link && !FFollowLinks) && (data->IsRealDir() || item.ItemType == litSymbolicLink);
    if (!folder) {
        AddFile(path, data->SizeInKB());
        return;
    }
    if (FtpText::HasLineBreakOrNul(data->Name)) {
        Note(TFernviewText::Id("Skipping entry \"%0:s\" of \"%1:s\": not a usable name"),
             {FtpText::Printable(data->Name), FtpText::Printable(parent)});
        return;
    }
    if (current.Depth >= MaxDepth)
        throw EFtpTreeError(FormatText(
            FernviewText(TFernviewText::Id("The directory tree is deeper than %0:s levels at \"%1:s\"")),
            {QString::number(MaxDepth), FtpText::Printable(path)}));
    if (link && LeadsBack(path, parent, item.LinkTarget))
        return;
    TPendingDir pending;
    pending.Path = path;
    pending.Depth = current.Depth + 1;
    pending.Unique = item.Unique;
    pending.KindUnknown = item.ItemType == litSymbolicLink;
    pending.SizeKB = data->SizeInKB();
    pending.Above = above;
    if (!pending.Unique.isEmpty()) {
        if (IsKnown(UniqueKey(pending.Unique), path))
            return;
        Know(UniqueKey(pending.Unique), path);
    }
    if (!pending.KindUnknown)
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
    return IsKnown(PathKey(resolved), path);
}
