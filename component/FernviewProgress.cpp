// TMwFernview: progress reporting. The FTP client's work notifications drive the file progress
// indicator (which raises OnFileProgress and lets pending events through), and each change of
// the whole percentage writes one progress line.
#include "component/Fernview.h"

#include <QLocale>
#include <QTime>

#include "component/FtpTransferProgress.h"
#include "platform/TextFormat.h"

namespace {

// The locale's long time format as a duration: without the time zone and the AM/PM marker,
// and with the hour token standing for whole hours (a duration may exceed a day).
QString DurationFormat(qint64 hours) {
    const QString format = QLocale().timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            result += c;
            continue;
        }
        if (quoted) {
            result += c;
            continue;
        }
        if ((c == u'a' || c == u'A') && i + 1 < format.size() &&
            (format.at(i + 1) == u'p' || format.at(i + 1) == u'P')) {
            ++i; // "AP"/"ap": the AM/PM marker
            continue;
        }
        if (c == u't' || c == u'a' || c == u'A')
            continue; // time zone, or a lone AM/PM marker
        if (c == u'h' || c == u'H') {
            const bool twoDigits = i + 1 < format.size() && format.at(i + 1) == c;
            if (twoDigits)
                ++i;
            result += u'\'' + QStringLiteral("%1").arg(hours, twoDigits ? 2 : 1, 10, QChar(u'0')) + u'\'';
            continue;
        }
        result += c;
    }
    return result.simplified();
}

// RemainingTime is in days; shown as hours, minutes and seconds, never negative.
QString FormatRemainingTime(double days) {
    const qint64 seconds = TProgressIndicator::RemainingSeconds(days);
    const qint64 hours = seconds / 3600;
    const QTime minutesAndSeconds(0, int(seconds / 60 % 60), int(seconds % 60));
    return QLocale().toString(minutesAndSeconds, DurationFormat(hours));
}

} // namespace

void TMwFernview::LogProgress(const TTransferStatistics& Stats) {
    if (!Stats.PercentChanged)
        return;
    LogInfo(TFernviewText::Id("%0:s%1:s at %2:s KB/sec. (remaining time: %3:s)"),
            {QString::number(Stats.Percent), QStringLiteral("%"),
             TProgressIndicator::SpeedText(Stats.SpeedKBs), FormatRemainingTime(Stats.RemainingTime)});
}

void TMwFernview::PrepareFileProgress(qint64 size) {
    FFileProgress->SetMaximum(size);
    FFileProgress->Start();
}

// Every transfer is measured against its own size: an upload's, a download's that the client
// reports or that was set on the indicator before it (a single get), otherwise none
// (listings, files of a folder download): each transfer's end clears the maximum, so no
// percentage is ever computed against an earlier transfer's size.
void TMwFernview::FtpWorkBegin(QObject* ASender, TWorkMode AWorkMode, qint64 AWorkCountMax) {
    if (!OnGuiThread()) {
        OnGui([&] { FtpWorkBegin(ASender, AWorkMode, AWorkCountMax); });
        return;
    }
    if (AWorkMode == wmWrite || AWorkCountMax > 0)
        FFileProgress->SetMaximum(AWorkCountMax);
    FFileProgress->Start();
    // A continued download counts from its resume point; its speed from there on.
    if (const auto* ftp = qobject_cast<const TFtpClient*>(ASender))
        FFileProgress->SetStartPosition(ftp->WorkStartCount());
    LogProgress(FFileProgress->GetStatistics(0));
}

void TMwFernview::FtpWork(QObject* ASender, TWorkMode AWorkMode, qint64 AWorkCount) {
    if (!OnGuiThread()) {
        OnGui([&] { FtpWork(ASender, AWorkMode, AWorkCount); });
        return;
    }
    FFileProgress->SetPosition(AWorkCount);
    LogProgress(FFileProgress->GetStatistics(AWorkCount));
}

void TMwFernview::FtpWorkEnd(QObject* /*ASender*/, TWorkMode /*AWorkMode*/) {
    OnGui([this] {
        FFileProgress->SetPosition(FFileProgress->GetMaximum());
        FFileProgress->SetMaximum(0); // the size belonged to this transfer only
    });
    // A stop asked for meanwhile (on the session thread); pending events at most every 10 ms
    // when a host drives the notifications itself without a job: a folder of small files ends
    // a transfer every few milliseconds.
    PassEvents();
}
