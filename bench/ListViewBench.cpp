// Measures the remote file list with a large listing: filling 100,000 entries through
// AddListingItem and showing them in the details style (time and resident memory), sorting
// by each key, and refilling the list 20 times (memory must not grow).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTreeView>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

#include "platform/FileTypes.h"
#include "view/FtpListView.h"

namespace {

constexpr int EntryCount = 100000;

long ResidentKB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// CPU time of the process: on a shared machine the wall clock also counts other jobs.
double CpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

struct TUsage {
    double UserMs;
    double SystemMs;
    long MinorFaults;
};

TUsage Usage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0,
            usage.ru_stime.tv_sec * 1000.0 + usage.ru_stime.tv_usec / 1000.0, usage.ru_minflt};
}

// A listing as a server sends it: sorted by name, folders among files, mixed extensions.
TFtpListItems MakeListing(const QString& prefix) {
    static const char* extensions[] = {".txt",  ".tar.gz", ".jpg", ".pdf", ".c",   ".h",   ".zip",  ".iso",
                                       ".html", ".png",    ".mp3", "",     ".cfg", ".log", ".json", ".xml"};
    TFtpListItems listing;
    listing.reserve(EntryCount);
    const QDateTime base(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < EntryCount; ++i) {
        TFtpListItem item;
        const bool folder = i % 10 == 0;
        item.FileName = prefix + QStringLiteral("%1").arg(i, 6, 10, QChar(u'0')) +
                        (folder ? QString() : QString::fromLatin1(extensions[i % 16]));
        item.ItemType = folder ? litDirectory : litFile;
        item.Size = qint64(i) * 7919 % 50000000;
        item.SizeAvail = !folder;
        item.ModifiedDate = base.addSecs(qint64(i) * 3607 % 150000000);
        listing.append(item);
    }
    return listing;
}

void Fill(TFtpListView& list, const TFtpListItems& listing) {
    list.ClearItems();
    list.SetFileCount(0);
    list.SetFolderCount(0);
    list.SetTotalSize(0);
    list.ReserveItems(int(listing.size()));
    for (const TFtpListItem& item : listing)
        list.AddListingItem(item);
}

void Show(TFtpListView& list) {
    QApplication::processEvents(); // the queued batch reaches the model
    list.grab();                   // lay out and paint what is in sight
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);

    QWidget window;
    window.resize(1000, 700);
    TFtpListView list(&window);
    list.resize(1000, 700);
    TOptionsView options;
    list.ApplyViewOptions(true, options);
    window.show();
    Show(list);

    const TFtpListItems listing = MakeListing(QStringLiteral("entry_"));
    // The same shapes under other names: names without an extension are new to the file-type
    // service again, while the memory of the process is warm.
    const TFtpListItems renamed = MakeListing(QStringLiteral("other_"));
    QElapsedTimer timer;
    {
        // The first question to the MIME database loads it: a one-time cost of the process.
        const long before = ResidentKB();
        const double cpuStart = CpuMs();
        timer.start();
        for (int i = 0; i < 16; ++i) {
            TFileTypes::Instance().IconIndex(listing[i + 1].FileName, false);
            TFtpListView::GetFileTypeText(listing[i + 1].FileName, false);
        }
        std::printf("first file-type lookups: %lld ms (cpu %.0f ms), RSS %+.1f MB\n",
                    static_cast<long long>(timer.elapsed()), CpuMs() - cpuStart,
                    (ResidentKB() - before) / 1024.0);
    }
    // Cold: the first listing of the process also loads the MIME database; warm: a later one.
    for (const char* run : {"cold", "warm", "new names"}) {
        list.ClearItems();
        Show(list);
        const long before = ResidentKB();
        const TUsage usageStart = Usage();
        const double cpuStart = CpuMs();
        timer.restart();
        Fill(list, run[0] == 'n' ? renamed : listing);
        const qint64 addMs = timer.elapsed();
        const double addCpu = CpuMs() - cpuStart;
        Show(list);
        const qint64 fillMs = timer.elapsed();
        const double fillCpu = CpuMs() - cpuStart;
        const long afterFill = ResidentKB();
        std::printf("fill %d entries (%s): AddListingItem %lld ms (cpu %.0f ms), shown in details %lld ms "
                    "(cpu %.0f ms), RSS %+.1f MB\n",
                    list.ItemCount(), run, static_cast<long long>(addMs), addCpu,
                    static_cast<long long>(fillMs), fillCpu, (afterFill - before) / 1024.0);
        const TUsage usageEnd = Usage();
        std::printf("  of which user %.0f ms, system %.0f ms, %ld page faults\n",
                    usageEnd.UserMs - usageStart.UserMs, usageEnd.SystemMs - usageStart.SystemMs,
                    usageEnd.MinorFaults - usageStart.MinorFaults);
    }

    const struct {
        const char* Name;
        int Column;
    } keys[] = {{"name", 0}, {"size", 1}, {"date", 2}, {"type", 3}};
    for (const auto& key : keys) {
        for (int click = 0; click < 2; ++click) {
            const double cpuStart = CpuMs();
            timer.restart();
            list.ColumnClick(key.Column); // a new key keeps its direction, the same key flips
            const qint64 sortMs = timer.elapsed();
            const double sortCpu = CpuMs() - cpuStart;
            const bool descending = key.Column == 0   ? list.NameDescending()
                                    : key.Column == 1 ? list.SizeDescending()
                                    : key.Column == 2 ? list.DateDescending()
                                                      : list.TypeDescending();
            std::printf("sort by %s %s: %lld ms (cpu %.0f ms)\n", key.Name,
                        descending ? "descending" : "ascending", static_cast<long long>(sortMs), sortCpu);
        }
    }
    Show(list);

    const struct {
        const char* Name;
        TFtpListView::TViewStyle Style;
    } styles[] = {{"large icons", TFtpListView::vsIcon},
                  {"small icons", TFtpListView::vsSmallIcon},
                  {"list", TFtpListView::vsList},
                  {"details", TFtpListView::vsReport}};
    for (const auto& style : styles) {
        const double cpuStart = CpuMs();
        timer.restart();
        list.SetViewStyle(style.Style);
        Show(list);
        std::printf("switch to %s and show: %lld ms (cpu %.0f ms)\n", style.Name,
                    static_cast<long long>(timer.elapsed()), CpuMs() - cpuStart);
    }

    Fill(list, listing);
    Show(list);
    const long afterFirstRefill = ResidentKB();
    timer.restart();
    for (int round = 0; round < 20; ++round) {
        Fill(list, listing);
        Show(list);
    }
    const long afterRefills = ResidentKB();
    std::printf(
        "20 refills: %lld ms each, RSS after first refill %.1f MB, after 20 more %.1f MB (%+.1f MB)\n",
        static_cast<long long>(timer.elapsed() / 20), afterFirstRefill / 1024.0, afterRefills / 1024.0,
        (afterRefills - afterFirstRefill) / 1024.0);
    list.ClearItems();
    return 0;
}
