#pragma once
#include <QString>
#include <functional>
#include <memory>

class IFtpConnection;
class IFtpFileCollector;
class IFtpFileDownloader;
class TFtpConnectionPool;
class TLogger;

// A folder download as one job, one for every caller (the browser component, skerry-ftp):
// the walk of a selection in the session's current folder, links followed, and then the
// download of what it found, over up to the downloader's ParallelTransfers connections, which
// the walk and the files share. The downloader's failure policy and progress apply; the extra
// connections are closed (QUIT) when the job ends.
class TFtpTreeDownload {
public:
    TFtpTreeDownload(const std::shared_ptr<IFtpConnection>& session,
                     const std::shared_ptr<IFtpFileDownloader>& downloader);
    ~TFtpTreeDownload(); // Close
    TFtpTreeDownload(const TFtpTreeDownload&) = delete;
    TFtpTreeDownload& operator=(const TFtpTreeDownload&) = delete;

    // The pass run between the slices of every wait of the walk's connections (the window's
    // event pass) and the stop check of the walk; none by default.
    void SetWait(const std::function<void()>& wait) { FWait = wait; }
    void SetStopCheck(const std::function<bool()>& stopRequested) { FStopCheck = stopRequested; }
    // Where the walk logs; the session's logger when unset.
    void SetLogger(TLogger* logger) { FLogger = logger; }

    // Lets the extra connections log in now, while the caller still finds its way to the
    // selection, where the walk will ask for no MLSD facts (LIST servers); Collect does it
    // otherwise.
    void StartConnections();
    // Walks the selected folders and files of the current folder (names, one per line ended
    // by CR LF); sizeKB counts the selected files' listed sizes already. Raises what the walk
    // raises (a stop, a lost way back).
    const std::shared_ptr<IFtpFileCollector>& Collect(const QString& folders, const QString& files,
                                                      qint64 sizeKB = 0);
    const std::shared_ptr<IFtpFileCollector>& Collector() const { return FCollector; }
    // The listed bytes of what Collect found (the server's word, saturating).
    qint64 TotalBytes() const;
    // Downloads what Collect found into localDir; false when anything failed (the downloader
    // names every failed file).
    [[nodiscard]] bool Download(const QString& localDir);
    // The extra connections start saying QUIT, without waiting (the caller's session can say
    // its own at the same time); Close waits for them.
    void BeginClose();
    // QUIT on the extra connections; the job takes no further step.
    void Close();

private:
    void MakePool();

    std::shared_ptr<IFtpConnection> FSession;
    std::shared_ptr<IFtpFileDownloader> FDownloader;
    std::shared_ptr<IFtpFileCollector> FCollector;
    std::shared_ptr<TFtpConnectionPool> FPool;
    std::function<void()> FWait;
    std::function<bool()> FStopCheck;
    TLogger* FLogger = nullptr;
};
