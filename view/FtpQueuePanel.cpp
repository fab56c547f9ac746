#include "view/FtpQueuePanel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "view/FtpQueueModel.h"

TFtpQueuePanel::TFtpQueuePanel(TFtpTransferQueue& queue, QWidget* parent)
    : QWidget(parent), FQueue(queue), FModel(new TFtpQueueModel(queue, this)) {
    FList = new QTreeView(this);
    FList->setObjectName(QStringLiteral("queueList"));
    FList->setRootIsDecorated(false);
    FList->setItemsExpandable(false);
    FList->setUniformRowHeights(true);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setModel(FModel);
    FList->header()->setStretchLastSection(true);
    FList->header()->setSectionResizeMode(TFtpQueueModel::colName, QHeaderView::Interactive);

    FStop = new QPushButton(this);
    FStopAll = new QPushButton(this);
    FRetry = new QPushButton(this);
    FClear = new QPushButton(this);
    FTotals = new QLabel(this);
    RetranslateUi();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FStop);
    buttons->addWidget(FStopAll);
    buttons->addWidget(FRetry);
    buttons->addWidget(FClear);
    buttons->addStretch(1);
    buttons->addWidget(FTotals);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FList, 1);
    layout->addLayout(buttons);

    connect(FStop, &QPushButton::clicked, this, &TFtpQueuePanel::StopSelected);
    connect(FStopAll, &QPushButton::clicked, this, [this] { FQueue.StopAll(); });
    connect(FRetry, &QPushButton::clicked, this, &TFtpQueuePanel::RetrySelected);
    connect(FClear, &QPushButton::clicked, this, [this] { FQueue.ClearFinished(); });
    connect(FList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFtpQueuePanel::UpdateButtons);
    // Row changes come as model signals; the buttons follow them after the change is complete.
    connect(FModel, &QAbstractItemModel::dataChanged, this, &TFtpQueuePanel::UpdateButtons);
    connect(FModel, &QAbstractItemModel::rowsInserted, this, &TFtpQueuePanel::UpdateButtons);
    connect(FModel, &QAbstractItemModel::rowsRemoved, this, &TFtpQueuePanel::UpdateButtons);
    UpdateButtons();
}

QList<int> TFtpQueuePanel::SelectedIds() const {
    QList<int> rows;
    const QModelIndexList selected = FList->selectionModel()->selectedRows();
    for (const QModelIndex& index : selected)
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    QList<int> ids;
    for (int row : rows)
        ids.append(FModel->RowId(row));
    return ids;
}

void TFtpQueuePanel::StopSelected() {
    FQueue.StopRows(SelectedIds());
}

void TFtpQueuePanel::RetrySelected() {
    const QList<int> ids = SelectedIds();
    for (int id : ids)
        FQueue.Retry(id);
}

void TFtpQueuePanel::UpdateButtons() {
    bool canStop = false;
    bool canRetry = false;
    const QList<int> ids = SelectedIds();
    for (int id : ids) {
        const int index = FQueue.IndexOf(id);
        if (index < 0)
            continue;
        const TFtpTransferRow& row = FQueue.At(index);
        canStop = canStop || row.State == tsQueued || row.State == tsRunning;
        canRetry = canRetry || row.CanRetry();
    }
    const TFtpQueueTotals totals = FQueue.Totals();
    FStop->setEnabled(canStop);
    FRetry->setEnabled(canRetry);
    FStopAll->setEnabled(FQueue.Busy());
    FClear->setEnabled(std::any_of(FQueue.Rows().begin(), FQueue.Rows().end(),
                                   [](const TFtpTransferRow& row) { return row.Finished(); }));
    FTotals->setText(TFtpQueueModel::StatesText(totals));
}

void TFtpQueuePanel::RetranslateUi() {
    FStop->setText(tr("&Stop"));
    FStopAll->setText(tr("Stop &all"));
    FRetry->setText(tr("&Retry"));
    FClear->setText(tr("&Clear finished"));
    FStop->setToolTip(tr("Stops the selected transfers"));
    FStopAll->setToolTip(tr("Stops every queued and running transfer"));
    FRetry->setToolTip(tr("Queues the selected failed or stopped transfers again"));
    FClear->setToolTip(tr("Removes the finished transfers from the list"));
}

// A new language: the buttons, the headers, the rows' texts and the sums anew.
void TFtpQueuePanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        RetranslateUi();
        FModel->Retranslate();
        UpdateButtons(); // the sums' line too
    }
    QWidget::changeEvent(event);
}
