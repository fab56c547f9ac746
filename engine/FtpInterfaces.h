#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>

#include "engine/FtpFailure.h"
#include "engine/FtpListedFacts.h"
#include "engine/FtpNames.h"

class QObject;
class TFtpClient;
class TLogger;
class IFtpFileCollector;

// What GetFile does about a file that stands at the local name already.
enum TFtpExistingLocalFile {
    elSkip,     // leave it, fetch nothing and count the file as fetched (a batch goes on past it)
    elKeepBoth, // fetch all the same: the file stays, the download takes a free name beside it
    elReplace,  // replace it, but only with a complete copy that passed the integrity check
                // where the server offers one; on any failure or stop it stays as it was
};

// The session facade: every FTP operation as a call that returns success instead of raising,
// with log lines for what it does and what went wrong, and an integrity check after each
// completed transfer when the server offers one.
class IFtpConnection {
public:
    virtual ~IFtpConnection() = default;

    virtual void SetFtp(TFtpClient* ftp) = 0;
    virtual TFtpClient* GetFtp() const = 0;
    virtual TLogger* GetLogger() const = 0;
    virtual void SetLogger(TLogger* logger) = 0;
    virtual void SetUseUTF8(bool useUtf8) = 0;
    [[nodiscard]] virtual bool GetUseUTF8() const = 0;
    // Whether a download continues the partial copy of the same, unchanged remote file that
    // an earlier try left beside the target (true by default). Off, it starts from zero.
    virtual void SetResumePartials(bool resume) = 0;
    [[nodiscard]] virtual bool GetResumePartials() const = 0;
    // Whether an upload onto a shorter remote file of the same name continues it (SIZE, then
    // REST + STOR or APPE) instead of storing the whole file; false by default, since the
    // remote file may be another one: only for a continue asked for, or a retry.
    virtual void SetResumeUploads(bool resume) = 0;
    [[nodiscard]] virtual bool GetResumeUploads() const = 0;
    // Whether an upload that this facade's own last try of the same file left unfinished
    // continues where that try's data ended (at the server's size, and only when that is no
    // more than this run sent); any other remote file of the name is replaced whole. Set by a
    // batch for the try right after it reconnected; false by default.
    virtual void SetContinueOwnUploads(bool resume) = 0;
    [[nodiscard]] virtual bool GetContinueOwnUploads() const = 0;
    // Opens the connection (TFtpSessionOpener: login, UTF-8, initial folder). False when the
    // connection or the login fails; a connection lost after the login raises.
    [[nodiscard]] virtual bool Connect(const QString& initialDir) = 0;
    [[nodiscard]] virtual bool IsConnected() = 0;
    virtual void Disconnect() = 0;
    [[nodiscard]] virtual bool SupportsVerification() = 0;
    [[nodiscard]] virtual bool ChangeDir(const QString& dir) = 0;
    virtual QString CurrentDir() = 0;
    virtual void Abort() = 0;
    [[nodiscard]] virtual bool PutFile(const QString& localFile, const QString& remoteFile) = 0;
    // Downloads into a temporary file beside localFile, which takes the final name only once
    // complete and verified where the server can verify; the final rename never replaces a
    // file that was not agreed to be replaced (existing), and a copy that finds the name taken
    // is kept under a free name beside it. False when the transfer failed, the check found
    // another digest, or the check could not be made (a whole copy is then kept).
    [[nodiscard]] virtual bool GetFile(const QString& remoteFile, const QString& localFile,
                                       TFtpExistingLocalFile existing) = 0;
    [[nodiscard]] bool GetFile(const QString& remoteFile, const QString& localFile) {
        return GetFile(remoteFile, localFile, elSkip);
    }
    // The local name the last GetFile gave its finished copy (localFile, or a free name beside
    // it where that was taken); empty when that copy got no name.
    [[nodiscard]] virtual QString LastDownloadName() const = 0;
    // GetFile with what the folder's listing showed of the remote file: a download with
    // nothing to continue takes its size and time from there and asks the server for neither.
    [[nodiscard]] virtual bool GetListedFile(const QString& remoteFile, const QString& localFile,
                                             TFtpExistingLocalFile existing, const TFtpListedFacts& listed) {
        (void)listed;
        return GetFile(remoteFile, localFile, existing);
    }
    [[nodiscard]] virtual bool DeleteFile(const QString& remoteFile) = 0;
    [[nodiscard]] virtual bool MakeDir(const QString& remoteDir) = 0;
    [[nodiscard]] virtual bool RemoveDir(const QString& remoteDir) = 0;
    [[nodiscard]] virtual bool Rename(const QString& oldName, const QString& newName) = 0;
    virtual void LogLastReply() = 0;
    // Asked between the end of a download's data and its integrity check: true skips the
    // check, as a stop during it would. None by default.
    virtual void SetStopCheck(const std::function<bool()>& stopRequested) = 0;
    // Why the last operation that failed did so; kept until the next failure or Clear. A
    // batch clears it before each file to tell that file's reason.
    virtual const TFtpFailure& LastFailure() const = 0;
    virtual void ClearLastFailure() = 0;
};

// Rates and estimates of one transfer; all zero/false while nothing can be computed.
struct TTransferStatistics {
    qint32 Percent = 0;       // whole percent of the maximum, rounded up
    qint64 SpeedKBs = 0;      // KB per second, fixed point scaled by 10,000
    double RemainingTime = 0; // estimated time still needed, in days
    bool PercentChanged = false;
};

// Sender is the indicator object that reports.
using TFtpProgressEvent = std::function<void(QObject* Sender, qint64 Position, qint64 Maximum)>;

// Position and maximum of one progress figure (bytes of a file, or files of a batch).
class IProgressIndicator {
public:
    virtual ~IProgressIndicator() = default;

    // Stores a changed position and reports it through OnProgress; an unchanged one is ignored.
    virtual void SetPosition(qint64 position) = 0;
    // Stores the maximum and sets the position to 0 without an event.
    virtual void SetMaximum(qint64 maximum) = 0;
    virtual qint64 GetMaximum() const = 0;
    virtual void SetOnProgress(const TFtpProgressEvent& handler) = 0;
    virtual TFtpProgressEvent GetOnProgress() const = 0;
    virtual void Reset() = 0;
    virtual void Start() = 0;
    // The position the transfer started at after Start (a continued download's resume point);
    // rates count only what moved beyond it.
    virtual void SetStartPosition(qint64 position) = 0;
    // Rates for bytesDone since Start; also lets the application process pending events.
    virtual TTransferStatistics GetStatistics(qint64 bytesDone) = 0;
};

// What the three batch transporters share: the facade and the two progress indicators.
class IFtpFileTransporter {
public:
    virtual ~IFtpFileTransporter() = default;

    virtual std::shared_ptr<IFtpConnection> GetConnection() const = 0;
    virtual void SetConnection(const std::shared_ptr<IFtpConnection>& connection) = 0;
    virtual std::shared_ptr<IProgressIndicator> GetFileProgress() const = 0;
    virtual void SetFileProgress(const std::shared_ptr<IProgressIndicator>& progress) = 0;
    virtual std::shared_ptr<IProgressIndicator> GetFilesProgress() const = 0;
    virtual void SetFilesProgress(const std::shared_ptr<IProgressIndicator>& progress) = 0;
    // Asked before each next step of a batch (folder or file): true ends the batch there
    // (the transfer running at the time is the caller's to abort). None by default.
    virtual void SetStopCheck(const std::function<bool()>& stopRequested) = 0;
    // How many connections a batch of files may use at once (1, the default: the session's
    // own, one file after another). Above 1, extra connections log in like the session's and
    // transfer on worker threads, and the byte figure of FileProgress adds up all of them.
    virtual int GetParallelTransfers() const = 0;
    virtual void SetParallelTransfers(int connections) = 0;
    // Run by the waiting thread while extra connections transfer, at least every 20 ms (the
    // window's event pass); none by default.
    virtual void SetWait(const std::function<void()>& wait) = 0;
};

// Copies a collected remote tree into a local folder. Download returns true when every
// collected file arrived (or was already there) and nothing was refused.
class IFtpFileDownloader : public virtual IFtpFileTransporter {
public:
    [[nodiscard]] virtual bool Download(const std::shared_ptr<IFtpFileCollector>& collector) = 0;
    virtual QString GetLocalDir() const = 0;
    virtual void SetLocalDir(const QString& localDir) = 0;
};

// Uploads local files and folders, given by their full paths, into the current remote
// directory (a folder that exists there is filled). Returns true when every file was put.
class IFtpFileUploader : public virtual IFtpFileTransporter {
public:
    [[nodiscard]] virtual bool Upload(const QStringList& localPaths) = 0;
    // The same for a name list: one full path per line, every line ended by CR LF. A local
    // path may hold CR LF itself; callers that have the paths one by one pass the list.
    [[nodiscard]] bool Upload(const QString& localPaths) { return Upload(TFtpNames::SplitLines(localPaths)); }
};

// Deletes a collected remote tree: files first, then the directories from the deepest up.
// Returns true when everything was deleted.
class IFtpFileDeleter : public virtual IFtpFileTransporter {
public:
    [[nodiscard]] virtual bool Delete(const std::shared_ptr<IFtpFileCollector>& collector) = 0;
};
