#include "app/TransferStatus.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QToolButton>
#include <algorithm>

namespace {

constexpr int BarWidth = 160;

// Remaining time as h:mm:ss.
QString TimeLeftText(double days) {
    const qint64 seconds = TProgressIndicator::RemainingSeconds(days);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'));
}

} // namespace

TTransferStatus::TTransferStatus(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TransferStatus"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FFilesLabel = new QLabel(this);
    FFilesLabel->setObjectName(QStringLiteral("FilesLabel"));
    FBar = new QProgressBar(this);
    FBar->setObjectName(QStringLiteral("TransferBar"));
    FBar->setRange(0, 100);
    FBar->setFixedWidth(BarWidth);
    FFileLabel = new QLabel(this);
    FFileLabel->setObjectName(QStringLiteral("FileLabel"));
    layout->addWidget(FFilesLabel);
    layout->addWidget(FBar);
    FStopButton = new QToolButton(this);
    FStopButton->setObjectName(QStringLiteral("StopButton"));
    FStopButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FStopButton->setVisible(false);
    FStopButton->installEventFilter(this);
    layout->addWidget(FStopButton);
    layout->addWidget(FFileLabel);
    layout->addStretch(1);
    setVisible(false);

    FTimer.setInterval(RefreshMilliseconds);
    connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
    // The meter computes the statistics only; it never lets events through.
    FMeter.ProcessMessages = nullptr;
    FMeter.TickSource = [] { return std::uint32_t(0); };
    FMeter.Start();
    FMeter.TickSource = [this] { return ElapsedOfFileSource(); };
}

bool TTransferStatus::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FStopButton && event->type() == QEvent::StatusTip)
        return true;
    return QWidget::eventFilter(watched, event);
}

void TTransferStatus::SetStopAction(QAction* stop) {
    if (FStopAction)
        disconnect(FStopAction, nullptr, this, nullptr);
    FStopAction = stop;
    FStopButton->setDefaultAction(stop);
    if (stop)
        connect(stop, &QAction::changed, this, [this] { FollowStopAction(); });
    FollowStopAction();
}

bool TTransferStatus::StopShown() const {
    return FStopAction && FStopAction->isEnabled();
}

// The button shows while a stop is possible, with the display even when no progress came yet
// (a listing, the wait for a slow server).
void TTransferStatus::FollowStopAction() {
    FStopButton->setVisible(StopShown());
    if (StopShown())
        setVisible(true);
    else if (!FTimer.isActive())
        setVisible(false);
}

void TTransferStatus::SetFilesSource(const TProgressIndicator* files) {
    FFilesSource = files;
    FStaleBatchStart = files ? files->StartTicks() : 0;
}

// The time since the reporting indicator's Start; at least a millisecond, so that the
// figures are computed from the first event on.
std::uint32_t TTransferStatus::ElapsedOfFileSource() const {
    if (!FFileSource || !FFileSource->TickSource)
        return 1;
    return std::max<std::uint32_t>(1, FFileSource->TickSource() - FFileSource->StartTicks());
}

void TTransferStatus::ForgetBatch() {
    if (BatchRunning())
        return;
    FFilesReported = false;
    if (FFilesSource)
        FStaleBatchStart = FFilesSource->StartTicks();
    if (!isHidden())
        SetTextIfChanged(FFilesLabel, FilesText());
    FFilesLabel->setVisible(!FFilesLabel->text().isEmpty());
}

void TTransferStatus::FileProgress(QObject* sender, qint64 position, qint64 maximum) {
    // A transfer of unknown size (a listing, for one) shows only within a batch.
    if (maximum <= 0 && !BatchRunning() && !FFilesReported)
        return;
    if (sender != FFileSender) {
        FFileSender = sender;
        FFileSource = dynamic_cast<const TProgressIndicator*>(sender);
    }
    FFilePosition = position;
    FFileMaximum = maximum;
    Wake();
}

void TTransferStatus::FilesProgress(QObject* /*sender*/, qint64 /*position*/, qint64 /*maximum*/) {
    FFilesReported = true;
    Wake();
}

void TTransferStatus::Wake() {
    FPending = true;
    if (FTimer.isActive() && !isHidden())
        return; // the next refresh shows it
    if (!FTimer.isActive()) {
        FRestCount = 0;
        FQuietCount = 0;
        FTimer.start();
    }
    Tick(); // at once when the display was at rest
}

void TTransferStatus::Tick() {
    const bool hadEvents = FPending;
    if (FPending) {
        FPending = false;
        Refresh();
    }
    if (Active()) {
        FRestCount = 0;
        FQuietCount = hadEvents ? 0 : FQuietCount + 1;
        if (FQuietCount >= QuietTicks)
            Rest();
    } else if (++FRestCount >= RestTicks) {
        Rest();
    }
}

void TTransferStatus::Refresh() {
    if (Active())
        setVisible(true);
    if (!isHidden())
        ShowTexts();
}

void TTransferStatus::ShowTexts() {
    SetTextIfChanged(FFilesLabel, FilesText());
    FFilesLabel->setVisible(!FFilesLabel->text().isEmpty());
    SetTextIfChanged(FFileLabel, FileText());
}

void TTransferStatus::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && !isHidden())
        ShowTexts();
    QWidget::changeEvent(event);
}

void TTransferStatus::Rest() {
    FTimer.stop();
    setVisible(StopShown());
    FFilesReported = false;
    FFilePosition = 0;
    FFileMaximum = 0;
    if (FFilesSource)
        FStaleBatchStart = FFilesSource->StartTicks();
}

QString TTransferStatus::FileText() {
    if (FFileMaximum <= 0) {
        FBar->setRange(0, 0); // size unknown: a busy bar
        return QLocale().formattedDataSize(FFilePosition);
    }
    FBar->setRange(0, 100);
    FMeter.SetMaximum(FFileMaximum);
    FMeter.SetStartPosition(FFileSource ? FFileSource->StartPosition() : 0);
    const TTransferStatistics stats = FMeter.GetStatistics(FFilePosition);
    FBar->setValue(std::clamp(stats.Percent, 0, 100));
    return tr("%1% at %2 KB/sec, %3 left")
        .arg(stats.Percent)
        .arg(TProgressIndicator::SpeedText(stats.SpeedKBs), TimeLeftText(stats.RemainingTime));
}

bool TTransferStatus::BatchTotalKnown() const {
    return FFilesSource && FFilesSource->GetMaximum() > 0 && FFilesSource->StartTicks() != FStaleBatchStart;
}

bool TTransferStatus::BatchRunning() const {
    return BatchTotalKnown() && FFilesSource->Position() < FFilesSource->GetMaximum();
}

QString TTransferStatus::FilesText() const {
    if (!FFilesSource)
        return {};
    const qint64 done = FFilesSource->Position();
    if (BatchTotalKnown()) {
        const qint64 total = FFilesSource->GetMaximum();
        return tr("file %1 of %2").arg(std::min(done + 1, total)).arg(total);
    }
    if (FFilesReported)
        return done == 1 ? tr("1 file done") : tr("%1 files done").arg(done);
    return {};
}

void TTransferStatus::SetTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}
