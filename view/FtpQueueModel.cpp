#include "view/FtpQueueModel.h"

#include <QLocale>
#include <algorithm>
#include <utility>

namespace {

QString DataSize(qint64 bytes) {
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

TFtpQueueModel::TFtpQueueModel(TFtpTransferQueue& queue, QObject* parent)
    : QAbstractTableModel(parent), FQueue(queue) {
    FPreviousBeforeInserted = std::exchange(FQueue.OnBeforeRowsInserted, [this](int first, int last) {
        beginInsertRows(QModelIndex(), first, last);
        if (FPreviousBeforeInserted)
            FPreviousBeforeInserted(first, last);
    });
    FPreviousInserted = std::exchange(FQueue.OnRowsInserted, [this](int first, int last) {
        endInsertRows();
        if (FPreviousInserted)
            FPreviousInserted(first, last);
    });
    FPreviousBeforeRemoved = std::exchange(FQueue.OnBeforeRowsRemoved, [this](int first, int last) {
        beginRemoveRows(QModelIndex(), first, last);
        if (FPreviousBeforeRemoved)
            FPreviousBeforeRemoved(first, last);
    });
    FPreviousRemoved = std::exchange(FQueue.OnRowsRemoved, [this](int first, int last) {
        endRemoveRows();
        if (FPreviousRemoved)
            FPreviousRemoved(first, last);
    });
    FPreviousChanged = std::exchange(FQueue.OnRowChanged, [this](int row) {
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        if (FPreviousChanged)
            FPreviousChanged(row);
    });
}

TFtpQueueModel::~TFtpQueueModel() {
    FQueue.OnBeforeRowsInserted = std::move(FPreviousBeforeInserted);
    FQueue.OnRowsInserted = std::move(FPreviousInserted);
    FQueue.OnBeforeRowsRemoved = std::move(FPreviousBeforeRemoved);
    FQueue.OnRowsRemoved = std::move(FPreviousRemoved);
    FQueue.OnRowChanged = std::move(FPreviousChanged);
}

int TFtpQueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FQueue.Count();
}

int TFtpQueueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

int TFtpQueueModel::RowId(int row) const {
    return row >= 0 && row < FQueue.Count() ? FQueue.At(row).Id : 0;
}

QVariant TFtpQueueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FQueue.Count())
        return QVariant();
    const TFtpTransferRow& row = FQueue.At(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return CellText(row, index.column());
    case Qt::ToolTipRole:
        return index.column() == colName ? (row.Direction == tdDownload ? row.RemotePath : row.LocalPath)
                                         : CellText(row, index.column());
    case Qt::TextAlignmentRole:
        if (index.column() == colSize || index.column() == colProgress || index.column() == colSpeed)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case RowIdRole:
        return row.Id;
    case ProgressRole:
        return Percent(row);
    default:
        return QVariant();
    }
}

QString TFtpQueueModel::CellText(const TFtpTransferRow& row, int column) const {
    switch (column) {
    case colName:
        return row.Name;
    case colDirection:
        return row.Direction == tdDownload ? tr("Download") : tr("Upload");
    case colSize:
        return row.Size >= 0 ? DataSize(row.Size) : QString();
    case colProgress: {
        const int percent = Percent(row);
        return percent >= 0 ? tr("%1 %").arg(percent) : DataSize(row.BytesDone);
    }
    case colSpeed:
        return row.State == tsRunning && row.BytesPerSecond > 0 ? tr("%1/s").arg(DataSize(row.BytesPerSecond))
                                                                : QString();
    case colState:
        return StateText(row);
    default:
        return QString();
    }
}

QVariant TFtpQueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case colName:
        return tr("Name");
    case colDirection:
        return tr("Direction");
    case colSize:
        return tr("Size");
    case colProgress:
        return tr("Progress");
    case colSpeed:
        return tr("Speed");
    case colState:
        return tr("State");
    default:
        return QVariant();
    }
}

QString TFtpQueueModel::StateText(const TFtpTransferRow& row) {
    switch (row.State) {
    case tsQueued:
        return tr("Queued");
    case tsRunning:
        return tr("Running");
    case tsDone:
        return tr("Done");
    case tsFailed:
        return row.FailureReason.isEmpty() ? tr("Failed") : tr("Failed: %1").arg(row.FailureReason);
    case tsStopped:
        return tr("Stopped");
    case tsSkipped:
        return row.FailureReason.isEmpty() ? tr("Skipped") : tr("Skipped: %1").arg(row.FailureReason);
    }
    return QString();
}

int TFtpQueueModel::Percent(const TFtpTransferRow& row) {
    if (row.State == tsDone)
        return 100;
    if (row.Size <= 0)
        return row.Size == 0 ? 0 : -1;
    return int(std::clamp<qint64>(row.BytesDone * 100 / row.Size, 0, 100));
}

QString TFtpQueueModel::TotalsText(const TFtpQueueTotals& totals) {
    if (totals.Files == 0)
        return tr("Queue empty");
    // Separate texts for one file: the count names the files.
    QString text = totals.Files == 1 ? tr("%1 of 1 file, %2 of %3")
                                           .arg(totals.FilesDone)
                                           .arg(DataSize(totals.BytesDone), DataSize(totals.Bytes))
                                     : tr("%1 of %2 files, %3 of %4")
                                           .arg(totals.FilesDone)
                                           .arg(totals.Files)
                                           .arg(DataSize(totals.BytesDone), DataSize(totals.Bytes));
    if (totals.BytesPerSecond > 0)
        text += tr(", %1/s").arg(DataSize(totals.BytesPerSecond));
    if (totals.FilesFailed > 0)
        text += tr(", %1 failed").arg(totals.FilesFailed);
    return text;
}

QString TFtpQueueModel::StatesText(const TFtpQueueTotals& totals) {
    if (totals.Files == 0)
        return tr("Queue empty");
    QStringList parts;
    const auto add = [&parts](int count, const QString& text) {
        if (count > 0)
            parts.append(text.arg(count));
    };
    add(totals.FilesRunning, tr("running: %1"));
    add(totals.FilesQueued, tr("queued: %1"));
    add(totals.FilesFailed, tr("failed: %1"));
    add(totals.FilesStopped, tr("stopped: %1"));
    add(totals.FilesSkipped, tr("skipped: %1"));
    if (parts.isEmpty())
        return tr("All finished");
    return parts.join(QStringLiteral(", "));
}

void TFtpQueueModel::Retranslate() {
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}
