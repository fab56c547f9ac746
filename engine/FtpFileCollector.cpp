#include "engine/FtpFileCollector.h"

#include <QCollator>
#include <algorithm>
#include <limits>
#include <memory>

#include "engine/FtpExtraFileData.h"
#include "engine/FtpNames.h"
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
} // namespace

void TFtpFileCollector::SortPaths(QStringList& paths) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(paths.begin(), paths.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}

void TFtpFileCollector::Note(const QString& pattern, const QStringList& args) {
    if (FLogger)
        FLogger->Info(FormatText(FernviewText(pattern), args));
}

void TFtpFileCollector::Collect(const QString& selectedDirs, const QString& selectedFiles) {
    if (!FFtp)
        throw EFtpError(FernviewText(QStringLiteral("No FTP client to collect with")));
    const QString start = FFtp->RetrieveCurrentDir();
    FDirectories.clear();
    FFiles.clear();
    FWork.clear();
    FNextWork = 0;
    FWalked.clear();
    for (const QString& name : TFtpNames::SplitLines(selectedFiles))
        FFiles.append(TFtpNames::JoinRemote(start, name));
    const QStringList dirs = TFtpNames::SplitLines(selectedDirs);
    if (!dirs.isEmpty()) {
        for (const QString& name : dirs)
            FWork.append({TFtpNames::JoinRemote(start, name), 1});
        for (const TPendingDir& dir : FWork)
            FDirectories.append(dir.Path);
        while (FNextWork < FWork.size())
            ProcessNextDirectory();
    }
    FWork.clear();
    SortPaths(FDirectories);
    FFtp->ChangeDir(start);
}

void TFtpFileCollector::ProcessNextDirectory() {
    const TPendingDir current = FWork.at(FNextWork);
    FFtp->ChangeDir(current.Path);
    const TFtpListItems items = FFtp->List();
    // The server's answer, not the queued path, is the parent: after a link they differ.
    const QString parent = FFtp->RetrieveCurrentDir();
    if (FWalked.contains(parent)) {
        // A link back into the tree: its entries are collected already.
        Note(QStringLiteral("Skipping \"%0:s\": directory \"%1:s\" was collected already"),
             {TFtpNames::Visible(current.Path), TFtpNames::Visible(parent)});
    } else {
        FWalked.insert(parent);
        for (const TFtpListItem& item : items) {
            std::unique_ptr<TExtraFileData> data(NewExtraFileData(item));
            if (!IsUsableListedName(data->Name)) {
                if (data->Name != QStringLiteral(".") && data->Name != QStringLiteral(".."))
                    Note(QStringLiteral("Skipping entry \"%0:s\" of \"%1:s\": not a usable name"),
                         {TFtpNames::Visible(data->Name), TFtpNames::Visible(parent)});
                continue;
            }
            const QString path = TFtpNames::JoinRemote(parent, data->Name);
            if (data->IsRealDir()) {
                if (current.Depth >= MaxDepth)
                    throw EFtpTreeError(
                        FormatText(FernviewText(QStringLiteral(
                                       "The directory tree is deeper than %0:s levels at \"%1:s\"")),
                                   {QString::number(MaxDepth), TFtpNames::Visible(path)}));
                FWork.append({path, current.Depth + 1});
                FDirectories.append(path);
            } else {
                FFiles.append(path);
                // Listed sizes are untrusted: the total saturates instead of wrapping.
                if (qAddOverflow(FTotalSizeKB, data->SizeInKB(), &FTotalSizeKB))
                    FTotalSizeKB = std::numeric_limits<qint64>::max();
            }
        }
    }
    FFtp->ChangeDirUp();
    ++FNextWork;
}
