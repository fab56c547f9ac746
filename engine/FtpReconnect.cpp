#include "engine/FtpReconnect.h"

#include <QDeadlineTimer>
#include <QThread>

#include "engine/FtpInterfaces.h"
#include "engine/FtpSimpleLogger.h"
#include "ftp/FtpWaitHook.h"

TFtpReconnect::TFtpReconnect(TLogger* logger, const std::function<bool()>& stopping,
                             const std::function<void()>& waitPass)
    : FLogger(logger), FStopping(stopping), FWaitPass(waitPass) {}

bool TFtpReconnect::Wait(int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (FStopping && FStopping())
            return false;
        if (FWaitPass)
            FWaitPass();
        if (FStopping && FStopping())
            return false;
        // One slice at most, as the client's own waits for the network.
        const qint64 left = deadline.remainingTime();
        if (left > 0)
            QThread::msleep(quint64(qMin<qint64>(left, TFtpWaitHook::SliceMs)));
    }
    return !(FStopping && FStopping());
}

TFtpReconnect::TOutcome TFtpReconnect::Run(const TOpen& open, const QString& what) {
    while (FTriesUsed < MaxTries) {
        const int attempt = FTriesUsed++;
        LogText(FLogger, logWarn,
                TFernviewText::Id(
                    "The connection to the server was lost; reconnecting in %0:s s (try %1:s of %2:s)"),
                {QString::number(DelayMs(attempt) / 1000), QString::number(attempt + 1),
                 QString::number(MaxTries)});
        if (!Wait(DelayMs(attempt))) {
            LogText(FLogger, logInfo, TFernviewText::Id("Reconnecting was stopped"));
            return roStopped;
        }
        QString reason;
        switch (open(reason)) {
        case orOpen:
            LogText(FLogger, logInfo, TFernviewText::Id("Reconnected; going on with %0:s"), {what});
            return roOpen;
        case orLoginRefused:
            LogText(
                FLogger, logError,
                TFernviewText::Id("The server refused the login when reconnecting: %0:s; the batch ends here"),
                {reason});
            return roLoginRefused;
        case orFailed:
            if (FStopping && FStopping()) {
                LogText(FLogger, logInfo, TFernviewText::Id("Reconnecting was stopped"));
                return roStopped;
            }
            LogText(FLogger, logWarn, TFernviewText::Id("Reconnecting failed: %0:s"), {reason});
            break;
        }
    }
    LogText(
        FLogger, logError,
        TFernviewText::Id("The connection to the server could not be restored after %0:s tries; the batch ends "
                       "here"),
        {QString::number(MaxTries)});
    return roGaveUp;
}

namespace {

// The try right after a reconnect continues the interrupted transfer, whatever was chosen for
// partial copies found at the start; the choices come back afterwards.
class TContinuation {
public:
    explicit TContinuation(IFtpConnection& connection)
        : FConnection(connection), FPartials(connection.GetResumePartials()),
          FOwnUploads(connection.GetContinueOwnUploads()) {
        FConnection.SetResumePartials(true);
        FConnection.SetContinueOwnUploads(true);
    }
    ~TContinuation() {
        FConnection.SetResumePartials(FPartials);
        FConnection.SetContinueOwnUploads(FOwnUploads);
    }
    TContinuation(const TContinuation&) = delete;
    TContinuation& operator=(const TContinuation&) = delete;

private:
    IFtpConnection& FConnection;
    bool FPartials;
    bool FOwnUploads;
};

} // namespace

TFtpReconnect::TStepOutcome TFtpReconnect::RunStep(IFtpConnection& connection,
                                                   const std::function<bool()>& step, const TOpen& open,
                                                   const QString& what) {
    TStepOutcome outcome;
    const auto stopping = [this] { return FStopping && FStopping(); };
    bool reconnected = false;
    if (!connection.IsConnected() && !stopping()) {
        outcome.Reconnect = Run(open, what);
        if (outcome.Reconnect != roOpen)
            return outcome;
        reconnected = true;
    }
    outcome.Succeeded = step();
    while (!outcome.Succeeded && !stopping() && !connection.IsConnected()) {
        outcome.Reconnect = Run(open, what);
        if (outcome.Reconnect != roOpen)
            return outcome;
        reconnected = true;
        const TContinuation continuation(connection);
        outcome.Succeeded = step();
    }
    if (outcome.Succeeded && reconnected)
        Progressed();
    return outcome;
}
