#pragma once
#include <QString>
#include <functional>

class IFtpConnection;
class TLogger;

// Brings the connection of a batch back after the server or the network dropped it: up to
// three tries, 1, 2 and 4 s after the loss, each logged. The waits run in slices of
// TFtpWaitHook::SliceMs, calling the wait pass (the client's wait hook: the window's event
// gate) and the stop check between them, so a Stop ends them at once and the window never
// freezes. A login the server refuses (530 and the like) ends the tries with that reason:
// trying again would not change it. The budget is renewed once the batch has moved on after
// a reconnect (TFtpReconnect::Progressed), so a server that drops every session after some
// files still gets through a long batch, while one that never comes back ends it.
class TFtpReconnect {
public:
    enum TOpenResult {
        orOpen,
        orLoginRefused, // the server answered and refused the login
        orFailed,       // no connection (refused, unreachable, timed out, TLS failed)
    };
    enum TOutcome { roOpen, roStopped, roLoginRefused, roGaveUp };
    using TOpen = std::function<TOpenResult(QString& reason)>;

    static constexpr int MaxTries = 3;
    // The wait before try n (0-based): 1, 2, 4 s.
    static int DelayMs(int attempt) { return 1000 << attempt; }

    TFtpReconnect(TLogger* logger, const std::function<bool()>& stopping,
                  const std::function<void()>& waitPass);

    // Tries to open again; what is going on is logged. what names the interrupted work
    // ("\"big.iso\""), for the line that says where the batch goes on.
    TOutcome Run(const TOpen& open, const QString& what);
    // One step of a batch on connection, the same on every connection of every batch: a
    // connection found closed is opened again first; a step that fails because the connection
    // was lost (and no stop came) runs again on a new one, as the continuation of the
    // interrupted step (a download continues its partial copy, an upload what it sent).
    // Succeeded tells the step's result; Reconnect is roOpen unless opening again failed
    // (roLoginRefused: no connection of this account would get further).
    struct TStepOutcome {
        bool Succeeded = false;
        TOutcome Reconnect = roOpen;
    };
    TStepOutcome RunStep(IFtpConnection& connection, const std::function<bool()>& step, const TOpen& open,
                         const QString& what);
    // The batch moved on after a reconnect: a later loss gets the full number of tries again.
    void Progressed() { FTriesUsed = 0; }
    int TriesUsed() const { return FTriesUsed; }

private:
    // Waits ms in slices; false when stopped meanwhile.
    bool Wait(int ms);

    TLogger* FLogger;
    std::function<bool()> FStopping;
    std::function<void()> FWaitPass;
    int FTriesUsed = 0;
};
