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

// Base of the batch transporters: holds the facade and the two progress indicators, and
// writes the transporters' lines through the facade's logger.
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
    // TFtpConnectionPool::Run); steps of one target never run at once.
    QList<TFtpConnectionPool::TStepResult> RunInParallel(const QList<TFtpConnectionPool::TStep>& steps,
                                                         qint64 totalBytes, const QString& initialDir,
                                                         bool& stopped,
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

    std::shared_ptr<IFtpConnection> FConnection;
    std::shared_ptr<IProgressIndicator> FFileProgress;
    std::shared_ptr<IProgressIndicator> FFilesProgress;
    std::function<bool()> FStopCheck;
    std::function<void()> FWait;
    int FParallelTransfers = 1;
    qint64 FParallelBytes = 0;

private:
    TFtpSessionSettings FSessionSettings;
    QString FBatchDir;
    std::unique_ptr<TFtpReconnect> FReconnect;
};
