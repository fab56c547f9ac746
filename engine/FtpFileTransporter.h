#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "engine/FtpConnectionPool.h"
#include "engine/FtpInterfaces.h"
#include "engine/FtpReconnect.h"
#include "engine/FtpSessionSettings.h"
#include "engine/FtpSimpleLogger.h"

// A file of a batch that did not arrive, and why.
struct TFtpFileFailure {
    QString File;          // as the batch's lines name it: a remote path or a remote name
    TFtpFailure Failure;   // the facade's reason; for a file not tried, why the batch ended
    bool NotTried = false; // the batch ended before this file: no connection was left
};

// Base of the batch transporters: holds the facade and the two progress indicators, and
// writes the transporters' lines through the facade's logger.
//
// One failure policy for one connection and for several: a file that fails is logged at
// once and the batch goes on with the others; at the end one line names every failed file
// with its reason, and the batch reports failure. Stop ends the batch at once. A connection
// that is lost and cannot be restored ends it too: the files not tried are named at the end.
class TFtpFileTransporter : public virtual IFtpFileTransporter {
public:
    std::shared_ptr<IFtpConnection> GetConnection() const override { return FConnection; }
    void SetConnection(const std::shared_ptr<IFtpConnection>& connection) override {
        FConnection = connection;
    }
    std::shared_ptr<IProgressIndicator> GetFileProgress() const override { return FFileProgress; }
    void SetFileProgress(const std::shared_ptr<IProgressIndicator>& progress) override {
        FFileProgress = progress;
    }
    std::shared_ptr<IProgressIndicator> GetFilesProgress() const override { return FFilesProgress; }
    void SetFilesProgress(const std::shared_ptr<IProgressIndicator>& progress) override {
        FFilesProgress = progress;
    }
    void SetStopCheck(const std::function<bool()>& stopRequested) override { FStopCheck = stopRequested; }
    int GetParallelTransfers() const override { return FParallelTransfers; }
    void SetParallelTransfers(int connections) override;
    void SetWait(const std::function<void()>& wait) override { FWait = wait; }

    // The most connections a batch may use at once.
    static constexpr int MaxParallelTransfers = 10;
    // Bytes moved by the extra connections of the batches so far (the session's own client
    // reports its bytes through its work notifications).
    qint64 ParallelBytes() const { return FParallelBytes; }
    // The files of the last batch that failed, in the order they failed, then those not tried.
    const QList<TFtpFileFailure>& Failures() const { return FFailures; }
    // At most this many files are named in the line at the end of a batch (all are logged
    // one by one as they fail).
    static constexpr qsizetype MaxFailuresNamed = 20;

protected:
    // Translates the pattern, fills in the arguments and logs the line at logInfo.
    void LogFmt(TTextId pattern, const QStringList& args = {});
    // Logs a line as it stands at the given level.
    void LogRaw(TLogLevel level, const QString& message);
    // Whether the batch is to end before its next step.
    bool StopRequested() const { return FStopCheck && FStopCheck(); }
    // Whether a batch of this many files goes over extra connections: those of the pool
    // given (a walk's), else new ones when ParallelTransfers is above 1.
    bool UsesParallelTransfers(qsizetype files, const std::shared_ptr<TFtpConnectionPool>& pool = {}) const;
    // Runs the steps over the pool's connections, or over new ones that start in initialDir
    // and are closed at the end; FileProgress counts the bytes of all connections up to
    // totalBytes, FilesProgress the steps done. targets: what each step writes (see
    // TFtpConnectionPool::Run); steps of one target never run at once. files names the file
    // of each step: the failed ones and, unless stopped, those not run go to Failures.
    QList<TFtpConnectionPool::TStepResult> RunInParallel(const QList<TFtpConnectionPool::TStep>& steps,
                                                         const QStringList& files, qint64 totalBytes,
                                                         const QString& initialDir, bool& stopped,
                                                         std::shared_ptr<TFtpConnectionPool> pool = {},
                                                         const QStringList& targets = {});

    // Before the steps of a batch on the session's own connection: remembers how the session
    // is connected (its settings and trust decision) and the folder the batch works in.
    void BeginReconnectable(const QString& dir);
    // BeginReconnectable in the folder where the session stands: known without a round trip
    // where the client followed its own moves, asked with PWD otherwise. Without a folder (PWD
    // failed) a lost connection is not taken up again; the batch itself goes on.
    void BeginReconnectableHere();
    // Runs one step of such a batch. When it fails because the connection was lost (and no
    // stop was asked for), the session connects again with the same settings, changes back
    // to the folder and runs the step again (a download then continues its partial copy);
    // see TFtpReconnect for the tries and waits. what names the step for the log.
    bool RunReconnecting(const std::function<bool()>& step, const QString& what);
    TFtpReconnect::TStepOutcome RunStepReconnecting(const std::function<bool()>& step, const QString& what);

    // What one file of a batch on the session's own connection came to.
    enum TFileOutcome {
        foDone,
        foFailed,  // failed; the batch goes on
        foStopped, // a stop was asked for: the batch ends
        foLost,    // failed, and the connection is lost for good: the batch ends
    };
    // Runs one file as RunReconnecting does; failure gets the facade's reason when it failed.
    // what names the file in the lines.
    TFileOutcome RunFile(const std::function<bool()>& step, const QString& what, TFtpFailure& failure);
    // Records a failed file with the facade's reason, as RunFile gives it.
    void AddFailure(const QString& file, const TFtpFailure& failure);
    // Records the files a batch could not try after its connection was lost.
    void AddNotTried(const QStringList& files);
    // Takes the pool's failures and the steps it did not run; files: the file of each step.
    void AddPoolFailures(const TFtpConnectionPool& pool,
                         const QList<TFtpConnectionPool::TStepResult>& results, const QStringList& files);
    // At the end of a batch with failures: one line (logError) from pattern, which takes the
    // number of failed files, the number of files and the list of "file (reason)". True when
    // there were failures.
    bool LogFailures(TTextId pattern, qsizetype files);

    std::shared_ptr<IFtpConnection> FConnection;
    std::shared_ptr<IProgressIndicator> FFileProgress;
    std::shared_ptr<IProgressIndicator> FFilesProgress;
    std::function<bool()> FStopCheck;
    std::function<void()> FWait;
    int FParallelTransfers = 1;
    qint64 FParallelBytes = 0;

    QList<TFtpFileFailure> FFailures;

private:
    TFtpSessionSettings FSessionSettings;
    QString FBatchDir;
    std::unique_ptr<TFtpReconnect> FReconnect;
};
