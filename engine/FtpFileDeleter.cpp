#include "engine/FtpFileDeleter.h"

#include <algorithm>

#include "engine/FtpFileCollector.h"
#include "engine/FtpNameProbe.h"
#include "engine/FtpNames.h"
#include "ftp/FtpErrors.h"
#include "ftp/FtpText.h"
#include "platform/TickCount.h"

TFtpFileDeleter::TFtpFileDeleter() : FSleep(SleepMilliseconds) {}

bool TFtpFileDeleter::Delete(const std::shared_ptr<IFtpFileCollector>& collector) {
    bool complete = true;
    BeginReconnectableHere();
    for (const QString& file : collector->GetFiles()) {
        if (StopRequested())
            return false;
        LogRaw(logDebug, QStringLiteral("Delete ") + FtpText::Printable(file));
        const QString shown = QStringLiteral("\"%1\"").arg(FtpText::Printable(file));
        if (!RunReconnecting([&] { return FConnection->DeleteFile(file); }, shown)) {
            LogFmt(TFernviewText::Id("\"%s\" not deleted"), {FtpText::Printable(file)});
            complete = false;
        }
    }
    Pause();
    QStringList& directories = collector->GetDirectories();
    TFtpFileCollector::SortPaths(directories);
    QStringList deepestFirst(directories.crbegin(), directories.crend());
    // A folder that cannot be removed is tried once more after the others: some servers list a
    // link to a folder as a folder and can remove the link only once its target is gone.
    bool removedAfterAFailure = false;
    QStringList left = RemoveDirectories(deepestFirst, false, removedAfterAFailure);
    for (int retry = 0; retry < MaxDirectoryRetries && !left.isEmpty() && removedAfterAFailure; ++retry) {
        if (StopRequested())
            return false;
        left = RemoveDirectories(left, true, removedAfterAFailure);
    }
    if (StopRequested())
        return false;
    if (!left.isEmpty()) {
        LogFmt(TFernviewText::Id("\"%s\" not deleted, aborted"), {FtpText::Printable(left.first())});
        return false;
    }
    return complete;
}

// A folder that was removed through another path (a link to it that the server lists as a
// folder) is gone. The walk entered every folder it collected, so one that cannot be found or
// entered now has gone.
bool TFtpFileDeleter::IsGone(const QString& path) {
    TFtpClient* ftp = FConnection->GetFtp();
    if (ftp == nullptr)
        return false;
    try {
        return !TFtpNameProbe::Exists(*ftp, path, FConnection->GetUseUTF8());
    } catch (const EFtpError&) {
        return false;
    }
}

// Removes the folders in the order given (deepest first) and returns those left: each one that
// failed and the folders holding it, which cannot go while it stays. On a later try a folder
// that RMD refuses is removed as a file (a link listed as a folder, whose target went in the
// meantime) or found gone (removed through such a link).
QStringList TFtpFileDeleter::RemoveDirectories(const QStringList& deepestFirst, bool secondTry,
                                               bool& removedAfterAFailure) {
    QStringList left;
    removedAfterAFailure = false;
    for (const QString& dir : deepestFirst) {
        if (StopRequested())
            return left;
        const bool holdsOneLeft = std::any_of(left.cbegin(), left.cend(), [&](const QString& kept) {
            return kept.startsWith(dir.endsWith(u'/') ? dir : dir + u'/');
        });
        if (holdsOneLeft) {
            left.append(dir);
            continue;
        }
        LogRaw(logDebug, QStringLiteral("Delete ") + FtpText::Printable(dir));
        const QString shown = QStringLiteral("\"%1\"").arg(FtpText::Printable(dir));
        const bool removed = RunReconnecting([&] { return FConnection->RemoveDir(dir); }, shown) ||
                             (secondTry && (RunReconnecting([&] { return FConnection->DeleteFile(dir); }, shown) ||
                                            IsGone(dir)));
        if (!removed) {
            left.append(dir);
            continue;
        }
        if (!left.isEmpty())
            removedAfterAFailure = true;
        Pause();
    }
    return left;
}
