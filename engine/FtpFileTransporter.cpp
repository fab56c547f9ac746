/*
 * Runs the files of a batch either one after the other on the session's own connection or as steps
 * of a connection pool, and gathers what failed. A sequential batch first calls BeginReconnectable
 * or BeginReconnectableHere, then RunFile or RunReconnecting for each step; both go through
 * RunStepReconnecting. A parallel one asks UsesParallelTransfers and hands its steps to
 * RunInParallel. Both ways append to FFailures, which LogFailures turns into one line. Nothing
 * here empties that list, so a batch must clear it before it starts.
 */
#include "engine/FtpFileTransporter.h"

#include "engine/FtpSimpleLogger.h"

#include <QPointer>
#include <QSet>

#include "engine/FtpWorkerConnection.h"
#include "ftp/FtpClient.h"
#include "platform/TextFormat.h"

void TFtpFileTransporter::LogFmt(TTextId pattern, const QStringList& args) {
    if (FConnection)
        LogText(FConnection->GetLogger(), logInfo, pattern, args);
}

void TFtpFileTransporter::LogRaw(TLogLevel level, const QString& message) {
    if (!FConnection)
        return;
    if (TLogger* logger = FConnection->GetLogger())
        logger->Log(level, message);
}

// Out-of-range values are clamped, not refused: 0 or -3 becomes 1, which means no extra
// connections, and 25 becomes 10.
void TFtpFileTransporter::SetParallelTransfers(int connections) {
    FParallelTransfers = qBound(1, connections, MaxParallelTransfers);
}

bool TFtpFileTransporter::UsesParallelTransfers(qsizetype files,
                                                const std::shared_ptr<TFtpConnectionPool>& pool) const {
    if (files < 2 || !FConnection || !FConnection->GetFtp())
        return false;
    // A pool that is still running decides by its own number of connections, whatever
    // FParallelTransfers says; one that is stopping is passed over and the setting decides.
    if (pool && !pool->Stopping())
        return pool->Connections() > 1;
    return FParallelTransfers > 1;
}

QList<TFtpConnectionPool::TStepResult>
TFtpFileTransporter::RunInParallel(const QList<TFtpConnectionPool::TStep>& steps, const QStringList& files,
                                   qint64 totalBytes, const QString& initialDir, bool& stopped,
                                   std::shared_ptr<TFtpConnectionPool> pool, const QStringList& targets) {
    // Must be read before pool is assigned below, as afterwards it is set in both cases; it
    // decides whether the pool is closed at the end.
    const bool ownPool = !pool;
    if (ownPool) {
        // Never asks for more connections than there are steps: a setting of 8 with 3 steps asks
        // for 3.
        pool = TFtpConnectionPool::ForSession(FConnection,
                                              int(qMin<qsizetype>(FParallelTransfers, steps.size())));
        pool->SetInitialDir(initialDir);
    }
    pool->SetWait(FWait);
    pool->SetStopCheck(FStopCheck);
    if (FFileProgress) {
        FFileProgress->SetMaximum(totalBytes);
        FFileProgress->Start();
    }
    if (FFilesProgress) {
        FFilesProgress->SetMaximum(steps.size());
        FFilesProgress->Start();
    }
    const auto progress = [this](qint64 bytes, qint64 done) {
        if (FFileProgress && bytes > 0)
            FFileProgress->SetPosition(bytes);
        if (FFilesProgress)
            FFilesProgress->SetPosition(done);
    };
    // The session's connection waits idle meanwhile; servers close idle ones after minutes.
    QPointer<TFtpClient> ftp = FConnection->GetFtp();
    // Holds a guarded pointer, which turns null if the client is deleted during the run. An
    // EFtpError from the idle connection is swallowed here, so it does not break off the transfers
    // running on the others.
    const auto keepAlive = [ftp] {
        try {
            if (ftp && ftp->Connected())
                ftp->KeepAlive();
        } catch (const EFtpError&) {
        }
    };
    LogFmt(
        TFernviewText::Id("Transferring %0:s files over up to %1:s connections at once"),
        {QString::number(steps.size()), QString::number(qMin<qsizetype>(pool->Connections(), steps.size()))});
    const QList<TFtpConnectionPool::TStepResult> results =
        pool->Run(steps, true, progress, keepAlive, targets);
    FParallelBytes += pool->Bytes();
    stopped = pool->StopWasRequested();
    // A stop leaves files untried by request, not for want of a connection.
    AddPoolFailures(*pool, stopped ? QList<TFtpConnectionPool::TStepResult>{} : results, files);
    // A pool handed in stays open, since its owner may still need it.
    if (ownPool)
        pool->Close();
    if (FFileProgress)
        FFileProgress->SetPosition(FFileProgress->GetMaximum()); // ended: nothing left to wait for
    return results;
}

void TFtpFileTransporter::BeginReconnectable(const QString& dir) {
    FBatchDir = dir;
    // Dropped before the check for a client, so that without one no reconnector of an earlier
    // batch stays behind with its old folder.
    FReconnect.reset();
    TFtpClient* ftp = FConnection ? FConnection->GetFtp() : nullptr;
    if (!ftp)
        return;
    FSessionSettings = TFtpSessionSettings::Of(*ftp, FConnection->GetUseUTF8());
    QPointer<TFtpClient> client = ftp;
    // The waits between tries go through the client's wait hook (the window's event gate).
    FReconnect = std::make_unique<TFtpReconnect>(FConnection->GetLogger(), FStopCheck, [client] {
        if (client && client->OnWait)
            client->OnWait();
    });
}

void TFtpFileTransporter::BeginReconnectableHere() {
    if (!FConnection)
        return;
    TFtpClient* ftp = FConnection->GetFtp();
    QString dir;
    if (ftp && ftp->CurrentDirKnown(dir)) {
        BeginReconnectable(dir);
        return;
    }
    try {
        dir = FConnection->CurrentDir();
    } catch (const EFtpError&) {
        return;
    }
    if (!dir.isEmpty())
        BeginReconnectable(dir);
}

bool TFtpFileTransporter::RunReconnecting(const std::function<bool()>& step, const QString& what) {
    return RunStepReconnecting(step, what).Succeeded;
}

TFtpReconnect::TStepOutcome TFtpFileTransporter::RunStepReconnecting(const std::function<bool()>& step,
                                                                     const QString& what) {
    // With no reconnector the step runs just once. If the connection is down afterwards and no
    // stop was asked for, roGaveUp makes RunFile answer foLost, so the batch ends instead of
    // failing file by file.
    if (!FReconnect) {
        TFtpReconnect::TStepOutcome outcome;
        outcome.Succeeded = step();
        // Nothing to reconnect with: a connection that went is gone for the batch.
        if (!outcome.Succeeded && !StopRequested() && !FConnection->IsConnected())
            outcome.Reconnect = TFtpReconnect::roGaveUp;
        return outcome;
    }
    return FReconnect->RunStep(
        *FConnection, step,
        [this](QString& reason) {
            return TFtpWorkerConnection::ReopenSession(*FConnection, FSessionSettings, FBatchDir, reason);
        },
        what);
}

TFtpFileTransporter::TFileOutcome TFtpFileTransporter::RunFile(const std::function<bool()>& step,
                                                               const QString& what, TFtpFailure& failure) {
    failure = TFtpFailure();
    const TFtpReconnect::TStepOutcome outcome = RunStepReconnecting(
        [&] {
            // Cleared before each try, as the step may run again after a reconnect; otherwise the
            // reason of an earlier command could be taken for this one's.
            FConnection->ClearLastFailure();
            if (step())
                return true;
            failure = FConnection->LastFailure();
            return false;
        },
        what);
    // After a first try that failed and a second that succeeded, failure still holds the first
    // reason, so callers may use it only when the outcome is not foDone.
    if (outcome.Succeeded)
        return foDone;
    // Asked before the state of the connection is looked at, so a step broken off by a stop counts
    // as stopped, not as failed or lost.
    if (StopRequested())
        return foStopped;
    if (!failure.IsSet())
        failure.Kind = fkOther; // the facade's lines tell why
    return outcome.Reconnect == TFtpReconnect::roOpen ? foFailed : foLost;
}

void TFtpFileTransporter::AddFailure(const QString& file, const TFtpFailure& failure) {
    FFailures.append({file, failure, false});
}

void TFtpFileTransporter::AddNotTried(const QStringList& files) {
    for (const QString& file : files)
        FFailures.append({file, {}, true});
}

void TFtpFileTransporter::AddPoolFailures(const TFtpConnectionPool& pool,
                                          const QList<TFtpConnectionPool::TStepResult>& results,
                                          const QStringList& files) {
    // Steps with a recorded failure, kept to tell them from steps marked srFailed without one.
    // With results done, failed, failed, not run and a recorded failure for step 1 only, step 1 is
    // added as failed and steps 2 and 3 as not tried.
    QSet<qsizetype> failedSteps;
    for (const TFtpConnectionPool::TStepFailure& failed : pool.Failures()) {
        AddFailure(files.value(failed.Step), failed.Failure);
        failedSteps.insert(failed.Step);
    }
    // Not run, or cut short as the pool ended on its own (a refused login ends every connection).
    QStringList notTried;
    for (qsizetype i = 0; i < results.size(); ++i)
        if (results.at(i) == TFtpConnectionPool::srNotRun ||
            (results.at(i) == TFtpConnectionPool::srFailed && !failedSteps.contains(i)))
            notTried << files.value(i);
    // Added after the loop over the failures, which keeps the order Failures() promises.
    AddNotTried(notTried);
}

bool TFtpFileTransporter::LogFailures(TTextId pattern, qsizetype files) {
    if (FFailures.isEmpty())
        return false;
    QStringList named;
    for (const TFtpFileFailure& failed : FFailures) {
        if (named.size() == MaxFailuresNamed)
            break;
        const QString reason =
            failed.NotTried
                ? FernviewText(TFernviewText::Id("not tried, no connection to the server was left"))
                : failed.Failure.Detail();
        named << (reason.isEmpty() ? failed.File : QStringLiteral("%1 (%2)").arg(failed.File, reason));
    }
    QString list = named.join(QStringLiteral("; "));
    // With 25 failures the line names 20 and ends in "and 5 more", while the count passed to the
    // pattern stays 25.
    if (FFailures.size() > named.size())
        list += QStringLiteral("; ") + FormatText(FernviewText(TFernviewText::Id("and %0:s more")),
                                                  {QString::number(FFailures.size() - named.size())});
    LogText(FConnection ? FConnection->GetLogger() : nullptr, logError, pattern,
            {QString::number(FFailures.size()), QString::number(files), list});
    return true;
}
