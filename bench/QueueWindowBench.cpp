// The main window with its transfer queue, measured from inside the window's process:
//   QueueWindowBench listing HOST:PORT BUSY-PATH|- SIZE FOLDER-A FOLDER-B ROUNDS LOCAL-DIR
//       with BUSY-PATH, queues that download (SIZE bytes) and waits until it moves; then
//       ROUNDS times enters FOLDER-A and FOLDER-B (absolute paths) by the component's
//       ChangeDir, each a listing on the session's connection, and prints the median and
//       the slowest of those listings; the queued download must still be running at the end.
//   QueueWindowBench stall HOST:PORT REMOTE-FOLDER COUNT LOCAL-DIR
//       queues COUNT files REMOTE-FOLDER/f-NNNN.dat and notes, until the queue is idle, how
//       late a 5 ms timer of the window's thread fires (the event loop's longest stall).
// Logs in anonymously through the window's connection boxes, with the file commands allowed
// (skerry.ini in the working folder says FILECOMMANDS=1), so the window's queue runs. Prints
// one line of "name=value" figures; exit code 0 when every step worked.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/MainFrm.h"
#include "component/Fernview.h"
#include "engine/FtpTransferQueue.h"
#include "platform/LocalTimeZone.h"
#include "view/FtpListView.h"

namespace {

constexpr int TickMs = 5;

// The lateness of a timer of the window's thread: how long the event loop went without
// running beyond the timer's interval.
class TStallMeter {
public:
    TStallMeter() {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(TickMs);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FClock.start();
        FLast = FClock.nsecsElapsed();
        FTimer.start();
    }
    qint64 LongestNs() {
        Tick();
        return FLongest;
    }
    // The share of ticks later than ms.
    double ShareLaterThan(double ms) const {
        if (FLateness.empty())
            return 0;
        const auto later = std::count_if(FLateness.cbegin(), FLateness.cend(),
                                         [ms](qint64 ns) { return double(ns) / 1e6 > ms; });
        return double(later) / double(FLateness.size());
    }

private:
    void Tick() {
        const qint64 now = FClock.nsecsElapsed();
        const qint64 late = std::max<qint64>(0, now - FLast - qint64(TickMs) * 1000000);
        FLongest = std::max(FLongest, late);
        FLateness.push_back(late);
        FLast = now;
    }
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    qint64 FLongest = 0;
    std::vector<qint64> FLateness;
};

bool PassUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TFtpTransferRow DownloadRow(const TMwFernview& view, const QString& remote, const QString& local, qint64 size) {
    TFtpTransferRow row;
    row.Name = QFileInfo(local).fileName();
    row.Direction = tdDownload;
    row.RemotePath = remote;
    row.LocalPath = local;
    row.Size = size;
    row.Server = view.ServerIdentity();
    return row;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int Listing(TMainForm& form, char** argv) {
    TMwFernview& view = *form.FtpComponent();
    const QString busy = QString::fromLocal8Bit(argv[3]);
    const qint64 size = QByteArray(argv[4]).toLongLong();
    const QStringList folders = {QString::fromLocal8Bit(argv[5]), QString::fromLocal8Bit(argv[6])};
    const int rounds = QByteArray(argv[7]).toInt();
    const QString localDir = QString::fromLocal8Bit(argv[8]);
    TFtpTransferQueue& queue = view.TransferQueue();
    const bool withDownload = busy != QStringLiteral("-");
    if (withDownload) {
        if (view.QueueRows({DownloadRow(view, busy, localDir + QStringLiteral("/busy.bin"), size)}) != 1) {
            std::fprintf(stderr, "QueueWindowBench: the download was not queued\n");
            return 1;
        }
        if (!PassUntil([&] { return queue.Totals().BytesDone > 0; }, 20000)) {
            std::fprintf(stderr, "QueueWindowBench: the queued download does not move\n");
            return 1;
        }
    }
    std::vector<double> times;
    int items = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const QString& folder : folders) {
            QElapsedTimer clock;
            clock.start();
            view.ChangeDir(folder);
            QCoreApplication::processEvents();
            if (view.ListedDir() != folder) {
                std::fprintf(stderr, "QueueWindowBench: could not enter %s\n", qPrintable(folder));
                return 1;
            }
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
            items = view.ListView()->ItemCount();
        }
    }
    const bool stillRunning = !withDownload || queue.Totals().FilesRunning == 1;
    const double moved = double(queue.Totals().BytesDone) / (1024.0 * 1024.0);
    std::printf("listing_median_ms=%.2f listing_max_ms=%.2f listings=%zu items=%d download_running=%d "
                "download_mib=%.0f\n",
                Median(times), *std::max_element(times.begin(), times.end()), times.size(), items,
                stillRunning ? 1 : 0, moved);
    queue.StopAll();
    if (!stillRunning) {
        std::fprintf(stderr, "QueueWindowBench: the download ended before the listings did\n");
        return 1;
    }
    return 0;
}

int Stall(TMainForm& form, char** argv) {
    TMwFernview& view = *form.FtpComponent();
    const QString folder = QString::fromLocal8Bit(argv[3]);
    const int count = QByteArray(argv[4]).toInt();
    const QString localDir = QString::fromLocal8Bit(argv[5]);
    QList<TFtpTransferRow> rows;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("f-%1.dat").arg(i, 4, 10, QLatin1Char('0'));
        rows.append(DownloadRow(view, folder + u'/' + name, localDir + u'/' + name, -1));
    }
    TFtpTransferQueue& queue = view.TransferQueue();
    TStallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    if (view.QueueRows(rows) != count) {
        std::fprintf(stderr, "QueueWindowBench: not every row was queued\n");
        return 1;
    }
    if (!PassUntil([&] { return !queue.Busy(); }, 600000)) {
        std::fprintf(stderr, "QueueWindowBench: the queue did not finish\n");
        return 1;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const qint64 longest = stalls.LongestNs();
    const TFtpQueueTotals totals = queue.Totals();
    std::printf("stall_ms=%.1f late_over_20ms=%.4f seconds=%.2f done=%d failed=%d\n", double(longest) / 1e6,
                stalls.ShareLaterThan(20), seconds, totals.FilesDone, totals.FilesFailed);
    return totals.FilesDone == count ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    PinLocalTimeZone(); // as the application does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (!((mode == "listing" && argc == 9) || (mode == "stall" && argc == 6))) {
        std::fprintf(stderr, "usage: QueueWindowBench listing HOST:PORT BUSY-PATH|- SIZE FOLDER-A FOLDER-B ROUNDS "
                             "LOCAL-DIR\n       QueueWindowBench stall HOST:PORT REMOTE-FOLDER COUNT LOCAL-DIR\n");
        return 2;
    }
    QDir().mkpath(TMainForm::ConfigFolder());
    TMainForm form;
    form.resize(1000, 700);
    form.show();
    QCoreApplication::processEvents();
    form.EditServer()->setText(QString::fromLocal8Bit(argv[2]));
    form.EditUser()->setText(QStringLiteral("anonymous"));
    form.EditPass()->setText(QStringLiteral("bench@"));
    form.ActionConnect()->trigger();
    TMwFernview& view = *form.FtpComponent();
    if (!view.FtpConnected() || !view.UseTransferQueue()) {
        std::fprintf(stderr, "QueueWindowBench: no connection, or the queue is off (FILECOMMANDS=1?)\n");
        return 1;
    }
    const int result = mode == "listing" ? Listing(form, argv) : Stall(form, argv);
    view.FtpDisconnect();
    return result;
}
