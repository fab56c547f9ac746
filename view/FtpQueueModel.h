#pragma once
#include <QAbstractTableModel>

#include "engine/FtpTransferQueue.h"

// The rows of a transfer queue for a view: one row a file, with name, direction, size,
// progress, speed and state (a failed or skipped row with its reason). It follows the queue
// through the queue's row events, calling whatever handlers were set before it.
class TFtpQueueModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colName, colDirection, colSize, colProgress, colSpeed, colState, ColumnCount };
    // The row's id (int) under Qt::UserRole; its progress in percent (int, -1 unknown) under
    // ProgressRole.
    static constexpr int RowIdRole = Qt::UserRole;
    static constexpr int ProgressRole = Qt::UserRole + 1;

    // The queue must outlive the model, which gives the queue its earlier handlers back when
    // it goes.
    TFtpQueueModel(TFtpTransferQueue& queue, QObject* parent = nullptr);
    ~TFtpQueueModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    TFtpTransferQueue& Queue() const { return FQueue; }
    // The headers and every row's texts in the current language.
    void Retranslate();
    // The row's id at a model row; 0 outside.
    int RowId(int row) const;

    static QString StateText(const TFtpTransferRow& row);
    // Percent done, -1 while the size is unknown.
    static int Percent(const TFtpTransferRow& row);
    // The queue's sums in one line, for a status bar.
    static QString TotalsText(const TFtpQueueTotals& totals);
    // How many rows stand in each unfinished or unsuccessful state ("running: 2, queued: 5"),
    // for the panel: the sums are the status bar's.
    static QString StatesText(const TFtpQueueTotals& totals);

private:
    QString CellText(const TFtpTransferRow& row, int column) const;

    TFtpTransferQueue& FQueue;
    // The queue's handlers before this model took them over.
    decltype(TFtpTransferQueue::OnBeforeRowsInserted) FPreviousBeforeInserted;
    decltype(TFtpTransferQueue::OnRowsInserted) FPreviousInserted;
    decltype(TFtpTransferQueue::OnBeforeRowsRemoved) FPreviousBeforeRemoved;
    decltype(TFtpTransferQueue::OnRowsRemoved) FPreviousRemoved;
    decltype(TFtpTransferQueue::OnRowChanged) FPreviousChanged;
};
