/*
 * Sends one delete command per collected path over the session's connection, each through
 * RunReconnecting, so that a lost session is reopened and the same path tried again. A false
 * result can mean a stop, a file that stayed or a folder that ended the run.
 */
#include "engine/FtpFileDeleter.h"

#include "engine/FtpFileCollector.h"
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
    // Sorts the collector's own list in place. Parents come first, so the loop below runs from the
    // end: "/a/b" goes before "/a", since servers commonly refuse to remove a folder that still
    // holds something.
    TFtpFileCollector::SortPaths(directories);
    for (qsizetype i = directories.size() - 1; i >= 0; --i) {
        if (StopRequested())
            return false;
        const QString& dir = directories.at(i);
        LogRaw(logDebug, QStringLiteral("Delete ") + FtpText::Printable(dir));
        if (!RunReconnecting([&] { return FConnection->RemoveDir(dir); },
                             QStringLiteral("\"%1\"").arg(FtpText::Printable(dir)))) {
            LogFmt(TFernviewText::Id("\"%s\" not deleted, aborted"), {FtpText::Printable(dir)});
            return false;
        }
        Pause();
    }
    return complete;
}
