/*
 * Runs a batch of steps over several worker connections, and over the session's own connection
 * when no worker is left. Workers and the caller's thread meet in two queues under FMutex: the
 * groups of steps that workers take, and the news they post back. Run publishes the groups, then
 * loops in Pass, which empties the news and lets Take update results, counters and log, so those
 * need no lock. FStop ends the workers for good, while FClosing lets them finish the group in
 * hand. Run, Open, Close and the destructor belong on the caller's thread.
 */
#include "engine/FtpConnectionPool.h"

#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <chrono>

#include "engine/FtpInterfaces.h"
#include "engine/FtpReconnect.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpErrors.h"
#include "ftp/FtpText.h"

namespace {
// The caller's thread looks after its own work at least this often while the workers run.
constexpr auto SliceTime = std::chrono::milliseconds(20);
// The session's idle connection is kept alive this often during a run.
constexpr qint64 KeepAliveMs = 60 * 1000;
} // namespace

// A count of zero or less still gives one worker.
TFtpConnectionPool::TFtpConnectionPool(const TFtpSessionSettings& settings, int connections)
    : FSettings(settings), FConnections(qMax(1, connections)) {}

std::shared_ptr<TFtpConnectionPool>
TFtpConnectionPool::ForSession(const std::shared_ptr<IFtpConnection>& session, int connections) {
    TFtpClient* ftp = session ? session->GetFtp() : nullptr;
    if (!ftp)
        return nullptr;
    // The settings are taken once, here: a later change on the session does not reach the pool.
    // Wait pass, stop check and drop check are not set here either; the caller sets them on the
    // pool it gets.
    TFtpSessionSettings settings = TFtpSessionSettings::Of(*ftp, session->GetUseUTF8());
    settings.ResumePartials = session->GetResumePartials();
    settings.ResumeUploads = session->GetResumeUploads();
    auto pool = std::make_shared<TFtpConnectionPool>(settings, connections);
    pool->SetLogger(session->GetLogger());
    pool->SetSessionConnection(session);
    return pool;
}

// Close touches the fields kept for the caller's thread and may run the wait pass, so the last
// owner must let go of the pool there, not inside a step on a worker.
TFtpConnectionPool::~TFtpConnectionPool() {
    Close();
}

void TFtpConnectionPool::Post(TNews news) {
    {
        const std::lock_guard lock(FMutex);
        FNews.append(std::move(news));
    }
    FNewsArrived.notify_one();
}

void TFtpConnectionPool::Start() {
    // Counts the workers before any has logged in, so that Run waits for logins still under way
    // instead of falling back on the session at once.
    FAlive = FConnections;
    for (int i = 0; i < FConnections; ++i) {
        FWorkers.emplace_back(QThread::create([this] { Work(); }));
        FWorkers.back()->setObjectName(QStringLiteral("FtpConnection%1").arg(i + 1));
        FWorkers.back()->start();
    }
}

void TFtpConnectionPool::Work() {
    {
        TFtpWorkerConnection connection(FSettings, FInitialDir, FStop);
        connection.SetDropFlag(&FDrop);
        connection.CountBytesInto(&FBytes, &FCountBytes);
        QString reason;
        // A stop that came before the login skips it; the worker then posts nothing but
        // nkFinished, which Run and Close count on to end their loops.
        const TFtpWorkerConnection::TOpenResult opened =
            FStop.load() ? TFtpWorkerConnection::orFailed : connection.Open(reason);
        if (opened == TFtpWorkerConnection::orOpen) {
            Post({TNews::nkOpened, -1, true, {}, {}, {}});
            Serve(connection);
        } else if (!FStop.load()) {
            Post({opened == TFtpWorkerConnection::orRefused ? TNews::nkRefused : TNews::nkFailed,
                  -1,
                  false,
                  reason,
                  {},
                  {}});
        }
    } // QUIT and close before the worker says it has finished
    Post({TNews::nkFinished, -1, false, {}, {}, {}});
}

// Gives the groups in order of their first step. Four steps with targets "a", "", "a", "b" become
// {0, 2}, {1}, {3}: step 2 finds "a" at group 0 and joins it. A step with an empty target, or
// beyond the end of a shorter list, stands alone.
QList<QList<qsizetype>> TFtpConnectionPool::GroupsOf(qsizetype steps, const QStringList& targets) {
    QList<QList<qsizetype>> groups;
    QHash<QString, qsizetype> groupOfTarget;
    for (qsizetype i = 0; i < steps; ++i) {
        if (i >= targets.size() || targets.at(i).isEmpty()) {
            groups.append(QList<qsizetype>{i});
            continue;
        }
        const auto found = groupOfTarget.constFind(targets.at(i));
        if (found != groupOfTarget.constEnd()) {
            groups[*found].append(i);
            continue;
        }
        groupOfTarget.insert(targets.at(i), groups.size());
        groups.append(QList<qsizetype>{i});
    }
    return groups;
}

bool TFtpConnectionPool::TakeGroup(QList<qsizetype>& group) {
    std::unique_lock lock(FMutex);
    // FSteps is null between runs, which keeps idle workers asleep here. Stop and close are tested
    // again after the wait because they win over groups still waiting to be taken.
    FStepsAvailable.wait(
        lock, [this] { return FClosing || FStop.load() || (FSteps && FNextGroup < FGroups.size()); });
    if (FClosing || FStop.load())
        return false;
    group = FGroups.at(FNextGroup++);
    return true;
}

// The rest goes back as one group, so its steps keep their order and stay on one connection. If
// {0, 2, 5} loses its connection at step 0, from is 1 and {2, 5} joins the end of the queue; if it
// does so at step 5, from is 3 and nothing is left to return.
void TFtpConnectionPool::ReturnSteps(const QList<qsizetype>& group, qsizetype from) {
    if (from >= group.size())
        return;
    {
        const std::lock_guard lock(FMutex);
        FGroups.append(group.mid(from));
    }
    FStepsAvailable.notify_all();
}

bool TFtpConnectionPool::Usable(const TFtpReconnect::TStepOutcome& outcome) {
    if (outcome.Reconnect == TFtpReconnect::roLoginRefused)
        RequestStop(false); // the account is refused: no connection would get further
    return outcome.Reconnect == TFtpReconnect::roOpen;
}

// Takes group after group while the pool lives; between runs the connection waits idle. A
// connection the server closed after the last step is opened again first; a step that fails
// because the connection dropped runs again on a new one (TFtpReconnect::RunStep).
void TFtpConnectionPool::Serve(TFtpWorkerConnection& connection) {
    const std::function<bool()> stopping = [this] { return FStop.load(); };
    // No wait pass is given here: FWait belongs to the caller's thread, and this runs on a worker.
    TFtpReconnect reconnect(connection.Connection().GetLogger(), stopping, {});
    const TFtpReconnect::TOpen open = [&connection](QString& reason) {
        return TFtpWorkerConnection::AsReconnectResult(connection.Open(reason));
    };
    QList<qsizetype> group;
    while (TakeGroup(group)) {
        for (qsizetype i = 0; i < group.size(); ++i) {
            if (FStop.load())
                return;
            const qsizetype index = group.at(i);
            TStep step;
            {
                const std::lock_guard lock(FMutex);
                // The step is copied so that the lock is not held while it runs, and other workers
                // can take theirs.
                step = FSteps->at(index);
            }
            TFtpFailure failure;
            // RunStep may call Attempt again after a reconnect, so a step has to bear being run
            // from its start a second time; failure then holds the reason of the last failed try.
            const TFtpReconnect::TStepOutcome outcome = reconnect.RunStep(
                connection.Connection(),
                [&] { return Attempt(step, connection.Connection(), stopping, failure); }, open,
                QStringLiteral("the interrupted step"));
            TNews news{TNews::nkStep, index, outcome.Succeeded, {}, connection.TakeLines(), {}};
            // This must stay ahead of Usable, which may itself stop the pool: the step whose
            // reconnect met a refused login would otherwise lose its reason.
            if (!outcome.Succeeded && !FStop.load())
                news.Failure = failure; // one that failed as the pool ended is a step not finished
            const bool usable = Usable(outcome);
            if (!usable && !FStop.load())
                ReturnSteps(group, i + 1); // the rest of this target goes on elsewhere, in order
            Post(std::move(news));
            if (!usable && !FStop.load()) {
                Post({TNews::nkLost, -1, false, {}, {}, {}});
                return;
            }
        }
    }
}

bool TFtpConnectionPool::Attempt(const TStep& step, IFtpConnection& connection,
                                 const std::function<bool()>& stopping, TFtpFailure& failure) {
    // Without this, a step that fails without recording a reason would be given that of an earlier
    // step on the same connection.
    connection.ClearLastFailure();
    try {
        if (step(connection, stopping))
            return true;
        failure = connection.LastFailure();
    } catch (const std::exception& error) {
        failure = TFtpFailure::Of(error);
        const auto* ftpError = dynamic_cast<const EFtpError*>(&error);
        connection.GetLogger()->Log(
            logInfo,
            FtpText::Printable(ftpError ? ftpError->Message() : QString::fromLocal8Bit(error.what())));
    }
    if (!failure.IsSet())
        failure.Kind = fkOther; // the step said nothing more: its lines in the log tell why
    return false;
}

void TFtpConnectionPool::Log(const QList<TFtpLogLine>& lines) {
    if (!FLogger)
        return;
    for (const TFtpLogLine& line : lines)
        FLogger->Log(line.Level, line.Message);
}

void TFtpConnectionPool::Take(const TNews& news, QList<TStepResult>* results, qint64* done) {
    switch (news.Kind) {
    case TNews::nkOpened:
        ++FOpen;
        FConnectionsUsed = qMax(FConnectionsUsed, FOpen);
        break;
    case TNews::nkRefused:
        // Reported once in the pool's life, with the first reason: three refused connections give
        // one line, and a later Run does not repeat it.
        if (!FLimitReported)
            LogText(
                FLogger, logInfo,
                TFernviewText::Id("The server refused another connection (%0:s); the work goes on over fewer "
                                  "connections"),
                {news.Reason});
        FLimitReported = true;
        break;
    case TNews::nkFailed:
        LogText(
            FLogger, logInfo,
            TFernviewText::Id("Another connection could not be opened (%0:s); the work goes on over fewer "
                              "connections"),
            {news.Reason});
        break;
    case TNews::nkLost:
        --FOpen;
        LogText(FLogger, logInfo,
                TFernviewText::Id("A connection to the server was closed; the work goes on over the "
                                  "others"));
        break;
    case TNews::nkStep:
        Log(news.Lines);
        ++FReported;
        // Close passes null for both, as it has no run to fill in.
        if (results) {
            (*results)[news.Step] = news.Succeeded ? srDone : srFailed;
            if (news.Succeeded && done)
                ++*done;
            if (!news.Succeeded && news.Failure.IsSet())
                FFailures.append({news.Step, news.Failure});
        }
        break;
    case TNews::nkFinished:
        --FAlive;
        break;
    }
}

// FStop changes under the lock so that a worker between testing its wait condition and falling
// asleep cannot miss the wake-up. The first cause stands: a request that comes after a refused
// login has stopped the pool leaves FStopRequested false.
void TFtpConnectionPool::RequestStop(bool byRequest) {
    {
        const std::lock_guard lock(FMutex);
        if (byRequest && !FStop.load())
            FStopRequested = true;
        FStop = true;
    }
    FStepsAvailable.notify_all();
}

void TFtpConnectionPool::Pass(QList<TStepResult>* results, qint64* done) {
    QList<TNews> news;
    {
        std::unique_lock lock(FMutex);
        // There is no condition on this wait, since an early wake-up only shortens the slice. The
        // swap then takes all the news at once, so that logging and the checks run without the
        // lock and workers can go on posting.
        if (FNews.isEmpty())
            FNewsArrived.wait_for(lock, SliceTime);
        news.swap(FNews);
    }
    for (const TNews& item : news)
        Take(item, results, done);
    if (!FDrop.load() && FDropCheck && FDropCheck()) {
        FDrop = true; // before the stop: a connection that sees the stop sees this too
        RequestStop(true);
    }
    if (!FStop.load() && FStopCheck && FStopCheck())
        RequestStop(true);
}

QList<TFtpConnectionPool::TStepResult>
TFtpConnectionPool::Run(const QList<TStep>& steps, bool countBytes,
                        const std::function<void(qint64, qint64)>& onProgress,
                        const std::function<void()>& keepAlive, const QStringList& targets) {
    QList<TStepResult> results(steps.size(), srNotRun);
    FFailures.clear();
    if (steps.isEmpty() || FStop.load() || FClosed)
        return results;
    // Workers are started once. If all of them finished in an earlier run, FWorkers is not empty
    // but FAlive is 0, so the loop below is skipped and the steps go straight to the session's
    // connection.
    if (FWorkers.empty())
        Start();
    // Counter and flag are set before the groups are published, so that the first bytes of a fast
    // worker count towards this run.
    FBytes = 0;
    FCountBytes = countBytes;
    FReported = 0;
    {
        const std::lock_guard lock(FMutex);
        FSteps = &steps;
        FGroups = GroupsOf(steps.size(), targets);
        FNextGroup = 0;
    }
    FStepsAvailable.notify_all();
    qint64 done = 0;
    QElapsedTimer sinceKeepAlive;
    sinceKeepAlive.start();
    // A stop does not leave this loop at once: the steps not taken are never reported, so it goes
    // on until every worker has posted nkFinished. Until then a worker may still read through
    // FSteps, which points at the caller's list.
    while (FReported < steps.size() && FAlive > 0) {
        Pass(&results, &done);
        if (onProgress)
            onProgress(FBytes.load(), done);
        if (keepAlive && sinceKeepAlive.elapsed() >= KeepAliveMs && !FStop.load()) {
            keepAlive();
            sinceKeepAlive.restart();
        }
        if (FWait && FReported < steps.size() && FAlive > 0)
            FWait();
    }
    {
        const std::lock_guard lock(FMutex);
        FSteps = nullptr; // every step taken has been reported: no worker holds one
        FGroups.clear();
    }
    FCountBytes = false;
    // nkFinished is a worker's last news, so with FAlive at 0 every result is in, and what is
    // still srNotRun was not run by any worker.
    if (FAlive == 0 && !FStop.load())
        RunOnSession(steps, results);
    // Counted afresh from the results, because steps run on the session's connection are not in
    // done.
    if (onProgress)
        onProgress(FBytes.load(), results.count(srDone));
    return results;
}

// No extra connection opened, or none is left: the steps not run go as a one-connection
// batch would, on the session's own connection, in their order, reconnecting as the workers do.
void TFtpConnectionPool::RunOnSession(const QList<TStep>& steps, QList<TStepResult>& results) {
    if (!FSession)
        return;
    // Sets the flags without the lock or a wake-up: this runs only once FAlive is 0, when no
    // worker is waiting. It also asks the stop check itself, since Pass is not called here.
    const std::function<bool()> stopping = [this] {
        if (!FStop.load() && FStopCheck && FStopCheck()) {
            FStopRequested = true;
            FStop = true;
        }
        return FStop.load();
    };
    QString dir = FInitialDir;
    TFtpClient* ftp = FSession->GetFtp();
    if (dir.isEmpty() && ftp && !ftp->CurrentDirKnown(dir)) {
        try {
            dir = FSession->CurrentDir();
        } catch (const EFtpError&) {
            dir.clear(); // no folder to go back to: a new login would stand elsewhere
        }
    }
    std::unique_ptr<TFtpReconnect> reconnect;
    // With no folder known there is no reconnecting, and each step gets a single try.
    if (!dir.isEmpty())
        reconnect = std::make_unique<TFtpReconnect>(FLogger.data(), stopping, FWait);
    const TFtpReconnect::TOpen open = [this, &dir](QString& reason) {
        return TFtpWorkerConnection::ReopenSession(*FSession, FSettings, dir, reason);
    };
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (results.at(i) != srNotRun)
            continue;
        if (stopping())
            return;
        TFtpFailure failure;
        const auto step = [&] { return Attempt(steps.at(i), *FSession, stopping, failure); };
        TFtpReconnect::TStepOutcome outcome;
        if (reconnect)
            outcome = reconnect->RunStep(*FSession, step, open, QStringLiteral("the interrupted step"));
        else
            outcome.Succeeded = step();
        results[i] = outcome.Succeeded ? srDone : srFailed;
        if (!outcome.Succeeded && !FStop.load())
            FFailures.append({i, failure});
        // Without reconnect, a failed step ends the batch only if the session is no longer
        // connected; after a mere refusal by the server the next step still runs.
        if (!Usable(outcome) || (!reconnect && !outcome.Succeeded && !FSession->IsConnected()))
            return; // the rest stays not run: no connection to the server is left
    }
}

void TFtpConnectionPool::Open() {
    if (FWorkers.empty() && !FClosed && !FStop.load())
        Start();
}

// Closing is no stop: a worker in the middle of a group runs it to the end and sees FClosing at
// its next TakeGroup.
void TFtpConnectionPool::BeginClose() {
    {
        const std::lock_guard lock(FMutex);
        FClosing = true;
    }
    FStepsAvailable.notify_all();
}

void TFtpConnectionPool::Close() {
    if (FClosed)
        return;
    // Set before the loop, so that a Close or Run called from within the wait pass returns at
    // once. The loop still asks the stop and drop checks through Pass, so a slow QUIT can be cut
    // short.
    FClosed = true;
    BeginClose();
    while (FAlive > 0) {
        Pass(nullptr, nullptr);
        if (FWait && FAlive > 0)
            FWait();
    }
    for (const auto& worker : FWorkers)
        worker->wait(); // each has said it finished: this returns at once
    FWorkers.clear();
}
