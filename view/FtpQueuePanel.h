#pragma once
#include <QWidget>

#include "engine/FtpTransferQueue.h"

class QLabel;
class QPushButton;
class QTreeView;
class TFtpQueueModel;

// The transfer queue's panel (beside or below the log): the rows, one a file, with the
// buttons Stop (the selected rows), Stop all, Retry (the selected failed or stopped rows) and
// Clear finished, and a line with the queue's sums. The buttons are enabled only where they
// would do something, and follow every change of the rows and the selection.
class TFtpQueuePanel : public QWidget {
    Q_OBJECT
public:
    // The queue must outlive the panel.
    TFtpQueuePanel(TFtpTransferQueue& queue, QWidget* parent = nullptr);

    QTreeView* List() const { return FList; }
    TFtpQueueModel* Model() const { return FModel; }
    QPushButton* StopButton() const { return FStop; }
    QPushButton* StopAllButton() const { return FStopAll; }
    QPushButton* RetryButton() const { return FRetry; }
    QPushButton* ClearButton() const { return FClear; }
    QLabel* TotalsLabel() const { return FTotals; }

    // The ids of the selected rows, in the queue's order.
    QList<int> SelectedIds() const;

private:
    void StopSelected();
    void RetrySelected();
    void UpdateButtons();

    TFtpTransferQueue& FQueue;
    TFtpQueueModel* FModel;
    QTreeView* FList;
    QPushButton* FStop;
    QPushButton* FStopAll;
    QPushButton* FRetry;
    QPushButton* FClear;
    QLabel* FTotals;
};
