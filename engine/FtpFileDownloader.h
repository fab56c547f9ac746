#pragma once
#include <QString>

#include "engine/FtpFileCollector.h"
#include "engine/FtpFileTransporter.h"

// Copies a collected remote tree into LocalDir: first every directory, parents before their
// children, then file after file through the facade, or with ParallelTransfers above 1 over
// extra connections at once. A failed file ends nothing but itself: the others still arrive,
// one line at the end names every failed file, and Download reports failure (see
// TFtpFileTransporter for stops and lost connections).
class TFtpFileDownloader : public TFtpFileTransporter, public IFtpFileDownloader {
public:
    [[nodiscard]] bool Download(const std::shared_ptr<IFtpFileCollector>& collector) override;
    QString GetLocalDir() const override { return FLocalDir; }
    void SetLocalDir(const QString& localDir) override { FLocalDir = localDir; }

private:
    // The local path of a remote path below base; empty (after a log line) when the path
    // lies outside base or one of its names cannot be used locally.
    QString LocalPathOf(const QString& base, const QString& remotePath);
    // refused: the collected entries left out so far, for lack of a usable name.
    // sources: the remote file to fetch for a listed one (a link's target), where it differs.
    bool DownloadInParallel(const QString& base, const QStringList& files,
                            const QHash<QString, QString>& sources,
                            const QHash<QString, TFtpListedFacts>& facts, qint64 totalBytes, qint64 refused,
                            const std::shared_ptr<TFtpConnectionPool>& pool);
    // Makes each link to a folder of the tree a local symbolic link to the same relative
    // place; returns how many could not be made (each with a line).
    qint64 MakeFolderLinks(const QString& base, const QList<TFtpCollectedLink>& links, qint64& refused);
    // "Ready" and true, or, when entries had to be left out or links could not be made,
    // "Not complete: ..." and false.
    bool EndWithout(qint64 refused);
    // The end of a stopped download (false), naming the files that failed before the stop.
    bool EndStopped(qsizetype files);

    qint64 FLinkFailures = 0;

    QString FLocalDir;
};
