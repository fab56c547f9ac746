// Refresh benchmark of the browser component: connects TMwFernview to an FTP server, enters
// a folder without listing it, then times one RefreshListing from the call until the list is
// painted, and the longest time the event loop went without running meanwhile (a 1 ms
// timer records how late it fires). Prints one line:
//   refresh_ms=<ms> stall_ms=<ms> items=<n>
// Usage: FernviewRefreshBench HOST PORT USER PASSWORD PARENT FOLDER
// With SKERRY_BENCH_WINDOW=1 the component is the one of a shown main window.
// (PARENT is opened at connect; FOLDER, relative to it, is the one refreshed.)
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include <QDir>
#include <memory>

#include "app/MainFrm.h"
#include "component/Fernview.h"
#include "platform/LocalTimeZone.h"
#include "view/FtpListView.h"

namespace {

// Records the longest gap between two runs of the event loop while armed.
class TStallMeter {
public:
    TStallMeter() {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start();
        FClock.start();
    }
    void Arm() {
        FLongest = 0;
        FLast = FClock.nsecsElapsed();
        FArmed = true;
    }
    // The gap still open at the end counts as well.
    qint64 Disarm() {
        Tick();
        FArmed = false;
        return FLongest;
    }

private:
    void Tick() {
        const qint64 now = FClock.nsecsElapsed();
        if (FArmed)
            FLongest = std::max(FLongest, now - FLast);
        FLast = now;
    }

    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    qint64 FLongest = 0;
    bool FArmed = false;
};

} // namespace

int main(int argc, char** argv) {
    PinLocalTimeZone(); // as the application does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 7) {
        std::fprintf(stderr, "usage: FernviewRefreshBench HOST PORT USER PASSWORD PARENT FOLDER\n");
        return 2;
    }
    // SKERRY_BENCH_WINDOW=1: the component of a shown main window (its queue, panels and
    // status bar around it) instead of the component alone.
    const bool inWindow = qEnvironmentVariableIntValue("SKERRY_BENCH_WINDOW") == 1;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TMwFernview> alone;
    if (inWindow) {
        QDir().mkpath(TMainForm::ConfigFolder());
        form = std::make_unique<TMainForm>();
        form->resize(1000, 700);
        form->show();
    } else {
        alone = std::make_unique<TMwFernview>();
        alone->resize(1000, 700);
        alone->show();
    }
    TMwFernview& view = inWindow ? *form->FtpComponent() : *alone;
    QCoreApplication::processEvents();

    TFtpClient* ftp = view.Ftp();
    ftp->SetHost(QString::fromLocal8Bit(argv[1]));
    ftp->SetPort(quint16(QString::fromLocal8Bit(argv[2]).toUInt()));
    ftp->SetUsername(QString::fromLocal8Bit(argv[3]));
    ftp->SetPassword(QString::fromLocal8Bit(argv[4]));
    view.SetFtpRemoteDir(QString::fromLocal8Bit(argv[5]));
    try {
        if (!view.FtpConnect()) {
            std::fprintf(stderr, "FernviewRefreshBench: could not connect\n");
            return 1;
        }
        if (!view.Connection()->ChangeDir(QString::fromLocal8Bit(argv[6]))) {
            std::fprintf(stderr, "FernviewRefreshBench: could not enter the folder\n");
            return 1;
        }
        QCoreApplication::processEvents();

        TStallMeter stalls;
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        stalls.Arm();
        clock.start();
        view.RefreshListing();
        QCoreApplication::processEvents();
        if (inWindow)
            form->grab(); // lays out and paints the window with the list
        else
            view.grab(); // lays out and paints the list as the window would
        const qint64 refreshNs = clock.nsecsElapsed();
        const qint64 stallNs = stalls.Disarm();

        std::printf("refresh_ms=%.1f stall_ms=%.1f items=%d\n", double(refreshNs) / 1e6,
                    double(stallNs) / 1e6, view.ListView()->ItemCount());
        view.FtpDisconnect();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "FernviewRefreshBench: %s\n", error.what());
        return 1;
    }
    return 0;
}
