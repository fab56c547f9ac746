#pragma once
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "component/FtpTransferProgress.h"

class QAction;
class QLabel;
class QProgressBar;
class QToolButton;

// The transfer display of the window's status bar: a bar with the current file's percentage,
// a text with its speed and time left, and "file n of m" while a batch runs. It is fed by the
// component's OnFileProgress and OnFilesProgress and shown only while something transfers.
//
// A progress event only stores its figures; the display follows on a 100 ms timer (the
// first event after a rest at once), so a transfer pays next to nothing per event. Speed
// and time left come from the component's own statistics: a private meter of the same kind
// runs on the clock of the indicator that reported, so the arithmetic is the component's and
// the component's indicator is never touched.
//
// The display rests (is hidden) once the file is complete and no batch runs for a second,
// or when no event came for five seconds.
//
// Beside the bar, a Stop button stands for the component's Stop command: it shows, with the
// display, exactly while that command is enabled (a transfer, listing or folder walk runs).
class TTransferStatus : public QWidget {
    Q_OBJECT
public:
    static constexpr int RefreshMilliseconds = 100;
    static constexpr int RestTicks = 10;  // complete for this many refreshes: hidden
    static constexpr int QuietTicks = 50; // no event for this many refreshes: hidden

    explicit TTransferStatus(QWidget* parent = nullptr);

    // The component's indicator of files done; its maximum counts when it was started after
    // the last batch shown here (the downloader reports positions only).
    void SetFilesSource(const TProgressIndicator* files);
    // The command the Stop button runs; its enabled state shows and hides the button.
    void SetStopAction(QAction* stop);

    // A listing starts: what a finished batch showed ("302 files done") is dropped.
    void ForgetBatch();

    // The handlers of the component's two progress events.
    void FileProgress(QObject* sender, qint64 position, qint64 maximum);
    void FilesProgress(QObject* sender, qint64 position, qint64 maximum);

    // One step of the refresh timer; public so that tests can step time.
    void Tick();
    bool Resting() const { return !FTimer.isActive(); }

    QProgressBar* Bar() const { return FBar; }
    QLabel* FileLabel() const { return FFileLabel; }
    QLabel* FilesLabel() const { return FFilesLabel; }
    QToolButton* StopButton() const { return FStopButton; }

protected:
    // The Stop button shows no status tip: in the status bar, the tip's message would cover
    // the bar and the button itself the moment the mouse reaches it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A new language: the texts shown take it at once.
    void changeEvent(QEvent* event) override;

private:
    bool FileRunning() const { return FFileMaximum > 0 && FFilePosition < FFileMaximum; }
    bool BatchTotalKnown() const;
    bool BatchRunning() const;
    bool Active() const { return FileRunning() || BatchRunning(); }
    void Wake();
    void Refresh();
    void ShowTexts();
    void Rest();
    bool StopShown() const;
    void FollowStopAction();
    QString FileText();
    QString FilesText() const;
    static void SetTextIfChanged(QLabel* label, const QString& text);
    std::uint32_t ElapsedOfFileSource() const;

    QProgressBar* FBar = nullptr;
    QLabel* FFileLabel = nullptr;
    QLabel* FFilesLabel = nullptr;
    QToolButton* FStopButton = nullptr;
    QPointer<QAction> FStopAction;
    QTimer FTimer;

    const QObject* FFileSender = nullptr;
    const TProgressIndicator* FFileSource = nullptr; // FFileSender when it is an indicator
    const TProgressIndicator* FFilesSource = nullptr;
    TProgressIndicator FMeter;
    qint64 FFilePosition = 0;
    qint64 FFileMaximum = 0;
    bool FFilesReported = false;
    std::uint32_t FStaleBatchStart = 0;
    bool FPending = false;
    int FRestCount = 0;
    int FQuietCount = 0;
};
