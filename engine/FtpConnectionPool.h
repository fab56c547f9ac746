#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/FtpFailure.h"
#include "engine/FtpReconnect.h"
#include "engine/FtpSessionSettings.h"
#include "engine/FtpSimpleLogger.h"
#include "engine/FtpWorkerConnection.h"

class IFtpConnection;
class QThread;

// Up to N extra connections to the session's server, each a TFtpWorkerConnection on a worker
// thread of its own, that carry out the steps of a batch at once (the folders of a walk, the
// files of a transfer): on servers whose every reply takes a round trip, several connections
// hide the waits. The connections open at the first Run and serve every later Run until Close.
//
// The caller's thread never blocks on a worker: Run waits in slices of at most 20 ms, and
// between them hands the workers' log lines to the session's logger (the lines of one step as
// one block, so that they stay together and begin with the line that names the file), reports
// progress, asks the stop check and calls the wait pass (the window's event pass). A stop
// reaches every connection at once: each aborts its transfer at its next wait (ABOR) and takes
// no further step; the pool is done then. Close sends QUIT on every connection.
//
// A connection the server refuses (421, 530 "too many") or that cannot be opened leaves the
// pool with fewer. A worker whose connection breaks during a step opens it again
// (TFtpReconnect::RunStep: 3 tries, 1, 2 and 4 s apart, ended at once by a stop) and runs the
// step again; when that fails, it takes no further step and the others go on with the rest.
// When no extra connection opens, or none is left, Run carries the remaining steps out one
// after another on the session's own connection, on the caller's thread, which reconnects
// the same way.
//
// Steps that write one target (a remote file, a local file) never run at once: they go one
// after the other, in their order, on one connection, so the last one wins as it would over
// one connection.
class TFtpConnectionPool {
public:
    // One step, run on a worker (or on the caller's thread over the session's connection); it
    // logs through the connection's logger and may ask whether the pool is being stopped (to
    // tell a stop from a failure). True when it succeeded.
    using TStep = std::function<bool(IFtpConnection& connection, const std::function<bool()>& stopping)>;
    enum TStepResult { srNotRun, srDone, srFailed };
    // A step that failed, and why: the reason its connection's facade recorded during the
    // step (or the error the step raised).
    struct TStepFailure {
        qsizetype Step = -1;
        TFtpFailure Failure;
    };

    TFtpConnectionPool(const TFtpSessionSettings& settings, int connections);
    // A pool of connections made like the session's (its client's settings, its UTF-8 choice),
    // logging into its logger and falling back on it.
    static std::shared_ptr<TFtpConnectionPool> ForSession(const std::shared_ptr<IFtpConnection>& session,
                                                          int connections);
    ~TFtpConnectionPool(); // Close
    TFtpConnectionPool(const TFtpConnectionPool&) = delete;
    TFtpConnectionPool& operator=(const TFtpConnectionPool&) = delete;

    int Connections() const { return FConnections; }
    // Before the first Run: the folder every connection changes to after its login, and the
    // facts asked of MLSD (the argument of "OPTS MLST", RFC 3659 7.9); empty: none.
    void SetInitialDir(const QString& dir) { FInitialDir = dir; }
    void SetMlstFacts(const QString& facts) { FSettings.MlstFacts = facts; }
    // Where the lines go, on the caller's thread; the session's own connection, for the case
    // that no extra connection opens.
    void SetLogger(TLogger* logger) { FLogger = logger; }
    void SetSessionConnection(const std::shared_ptr<IFtpConnection>& connection) { FSession = connection; }
    // The pass run between the slices of every wait (the window's event gate); none in tools.
    void SetWait(const std::function<void()>& wait) { FWait = wait; }
    // Asked between the slices; true stops every connection.
    void SetStopCheck(const std::function<bool()>& stopRequested) { FStopCheck = stopRequested; }
    // Asked between the slices too: true makes a stop cut the connections at once (no ABOR,
    // no QUIT, no wait for the server), for a program that closes.
    void SetDropCheck(const std::function<bool()>& dropRequested) { FDropCheck = dropRequested; }

    // Runs every step at most once and gives the result of each, in the steps' order. With
    // countBytes, onProgress (on the caller's thread, between the slices and at the end) gets
    // the bytes the connections have moved in this run and the steps done; keepAlive runs
    // about once a minute (the session's idle connection sends NOOP). targets, when given,
    // holds one line per step naming what it writes; steps with the same line run in order on
    // one connection. Without it every step is a target of its own.
    QList<TStepResult> Run(const QList<TStep>& steps, bool countBytes = false,
                           const std::function<void(qint64 bytes, qint64 stepsDone)>& onProgress = {},
                           const std::function<void()>& keepAlive = {}, const QStringList& targets = {});
    // Starts opening the connections now, on their threads, so that their logins go on while
    // the caller does other work; the first Run does it otherwise. The settings (SetMlstFacts)
    // must then be final already.
    void Open();
    // Tells every connection to say QUIT now, without waiting: the caller may end its own
    // session meanwhile. Close still follows.
    void BeginClose();
    // QUIT on every connection, waiting through the wait pass; the pool takes no more steps.
    void Close();

    // True, from any thread, once a stop was asked for.
    bool Stopping() const { return FStop.load(); }
    // Whether that stop came from the stop check (the user), not from a refused login that
    // ended every connection.
    bool StopWasRequested() const { return FStopRequested.load(); }
    // The failed steps of the last Run, in the order their results arrived; a step cut short
    // because the pool was being stopped is not among them.
    const QList<TStepFailure>& Failures() const { return FFailures; }
    // The most extra connections that were open at once so far.
    int ConnectionsUsed() const { return FConnectionsUsed; }
    // Bytes moved by the connections in the last Run that counted them.
    qint64 Bytes() const { return FBytes.load(); }

private:
    // What a worker hands over: the lines of one step with its result, or news of its
    // connection.
    struct TNews {
        enum TKind { nkStep, nkOpened, nkRefused, nkFailed, nkLost, nkFinished } Kind = nkStep;
        qsizetype Step = -1;
        bool Succeeded = false;
        QString Reason;
        QList<TFtpLogLine> Lines;
        TFtpFailure Failure; // of a failed step
    };

    void Start();
    void Work();
    void Serve(TFtpWorkerConnection& connection);
    // Takes the next group of steps to run, or gives false once the pool closes or stops.
    bool TakeGroup(QList<qsizetype>& group);
    // Hands the steps of a group not run back, for another connection.
    void ReturnSteps(const QList<qsizetype>& group, qsizetype from);
    // Runs one step, turning an error it raises into a log line and a failure; failure gets
    // the reason of a failed step.
    static bool Attempt(const TStep& step, IFtpConnection& connection, const std::function<bool()>& stopping,
                        TFtpFailure& failure);
    // What a step outcome means for the pool: a refused login stops every connection. True
    // when the connection is still usable.
    bool Usable(const TFtpReconnect::TStepOutcome& outcome);
    static QList<QList<qsizetype>> GroupsOf(qsizetype steps, const QStringList& targets);
    void Post(TNews news);
    // Waits a slice for news and takes it; then the stop check and the wait pass.
    void Pass(QList<TStepResult>* results, qint64* done);
    void Take(const TNews& news, QList<TStepResult>* results, qint64* done);
    // byRequest: asked by the stop check rather than by the pool itself.
    void RequestStop(bool byRequest);
    void RunOnSession(const QList<TStep>& steps, QList<TStepResult>& results);
    void Log(const QList<TFtpLogLine>& lines);

    TFtpSessionSettings FSettings;
    QString FInitialDir;
    int FConnections = 1;
    QPointer<TLogger> FLogger;
    std::shared_ptr<IFtpConnection> FSession;
    std::function<void()> FWait;
    std::function<bool()> FStopCheck;
    std::function<bool()> FDropCheck;
    std::atomic<bool> FDrop{false}; // set before FStop: the stop cuts the sessions

    std::vector<std::unique_ptr<QThread>> FWorkers;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FStopRequested{false};
    std::atomic<bool> FCountBytes{false};
    std::atomic<qint64> FBytes{0};
    std::mutex FMutex;
    std::condition_variable FStepsAvailable; // workers wait here for steps
    std::condition_variable FNewsArrived;    // the caller waits here for news
    // Guarded by FMutex:
    const QList<TStep>* FSteps = nullptr;
    QList<QList<qsizetype>> FGroups; // indexes of the steps, one group per target
    qsizetype FNextGroup = 0;
    bool FClosing = false;
    QList<TNews> FNews;
    // The caller's thread only:
    int FAlive = 0; // workers started and not finished
    int FOpen = 0;  // connections open now
    int FConnectionsUsed = 0;
    qsizetype FReported = 0; // steps of the current run reported
    QList<TStepFailure> FFailures;
    bool FLimitReported = false;
    bool FClosed = false;
};
