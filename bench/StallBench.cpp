// How long the window's event loop stalls while the component talks to a server: a 10 ms
// timer notes the longest gap between two of its ticks beyond its interval (its lateness).
//   StallBench slow HOST:PORT [--no-hook]
//       connect (with the first listing), a listing and a rename against a server that
//       answers slowly; one line per phase
//   StallBench download HOST:PORT REMOTE-PATH SIZE LOCAL-PATH [--no-hook]
//       one binary download: the component's Get File of the file's entry
// Logs in anonymously. --no-hook removes the component's wait hook from its client, to
// compare; --empty-hook installs one that does nothing (the cost of the slicing alone). Prints "<phase>
// longest-stall-ms <ms> seconds <s>" per phase; exit code 0 when every step worked.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/support/RemoteSelection.h"
#include "component/Fernview.h"
#include "ftp/FtpClient.h"
#include "view/FtpListView.h"

namespace {

constexpr int TickMs = 10;

// Notes the longest lateness of a 10 ms timer from Start on.
class TStallMeter {
public:
    TStallMeter() {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(TickMs);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 now = FClock.elapsed();
            FLateness.push_back(now - FLastTick - TickMs);
            FLongest = qMax(FLongest, FLateness.back());
            FLastTick = now;
        });
    }
    void Start() {
        FClock.start();
        FLastTick = 0;
        FLongest = 0;
        FLateness.clear();
        FTimer.start();
    }
    // How many ticks came more than limitMs late.
    qsizetype LateTicks(qint64 limitMs) const {
        return std::count_if(FLateness.begin(), FLateness.end(),
                             [limitMs](qint64 late) { return late > limitMs; });
    }
    qsizetype Ticks() const { return qsizetype(FLateness.size()); }
    // The longest lateness so far, counting the time since the last tick as well.
    qint64 Stop() {
        FTimer.stop();
        return qMax(FLongest, FClock.elapsed() - FLastTick - TickMs);
    }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLastTick = 0;
    qint64 FLongest = 0;
    std::vector<qint64> FLateness;
};

bool Measure(TStallMeter& meter, const char* phase, const std::function<bool()>& step) {
    QElapsedTimer wall;
    meter.Start();
    wall.start();
    const bool done = step();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const qint64 stall = meter.Stop();
    std::printf("%s longest-stall-ms %lld seconds %.3f ticks %lld late-over-50ms %lld\n", phase,
                static_cast<long long>(stall), seconds, static_cast<long long>(meter.Ticks()),
                static_cast<long long>(meter.LateTicks(50)));
    std::fflush(stdout);
    if (!done)
        std::fprintf(stderr, "StallBench: %s failed\n", phase);
    return done;
}


} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QStringList args = application.arguments().mid(1);
    const bool noHook = args.removeAll(QStringLiteral("--no-hook")) > 0;
    const bool emptyHook = args.removeAll(QStringLiteral("--empty-hook")) > 0;
    const bool slow = args.value(0) == QStringLiteral("slow") && args.size() == 2;
    const bool download = args.value(0) == QStringLiteral("download") && args.size() == 5;
    if (!slow && !download) {
        std::fprintf(stderr,
                     "usage: StallBench slow HOST:PORT [--no-hook]\n"
                     "       StallBench download HOST:PORT REMOTE-PATH SIZE LOCAL-PATH [--no-hook]\n");
        return 2;
    }
    TMwFernview component;
    component.resize(600, 400);
    component.show();
    QCoreApplication::processEvents();
    TFtpClient& ftp = *component.Ftp();
    if (noHook)
        ftp.OnWait = nullptr;
    if (emptyHook)
        ftp.OnWait = [] {}; // the client's slicing alone, without the component's event pass
    ftp.SetHost(args.at(1));
    ftp.SetUsername(QStringLiteral("anonymous"));
    ftp.SetPassword(QStringLiteral("bench@"));
    ftp.SetReadTimeout(30);
    TStallMeter meter;
    bool ok = Measure(meter, "connect", [&] { return component.FtpConnect(); });
    if (ok && slow) {
        ok = Measure(meter, "listing", [&] {
            component.RefreshListing();
            return component.FtpConnected();
        });
        ok = ok && Measure(meter, "rename", [&] {
                 component.RenameItem(QStringLiteral("old.txt"), QStringLiteral("new.txt"));
                 return component.FtpConnected();
             });
    }
    if (ok && download) {
        const QString remote = args.at(2);
        const qint64 size = args.at(3).toLongLong();
        const QString local = args.at(4);
        ftp.SetTransferType(ftBinary);
        component.SetFtpClientPrivileges({cpAllowDownload});
        component.OnGetLocalFile = [&local](QObject*, const QString&, QString& target) { target = local; };
        ok = SelectRemoteFile(component, remote);
        if (!ok)
            std::fprintf(stderr, "StallBench: %s is not listed\n", qPrintable(remote));
        ok = ok && Measure(meter, "download", [&] {
            component.OpenSelected(); // returns when its job has ended
            return QFileInfo(local).size() == size;
        });
    }
    component.FtpDisconnect();
    return ok ? 0 : 1;
}
