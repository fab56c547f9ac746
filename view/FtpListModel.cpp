#include "view/FtpListModel.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include "engine/FtpNames.h"
#include "platform/gui/FileIcons.h"

namespace {

constexpr qint64 MSecsPerDay = 86400000;

// The locale's long time format without its time-zone part: listed times are shown as the
// server gives them, so no zone name would be true.
QString TimeFormatWithoutZone(const QString& format) {
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't') {
            while (!result.isEmpty() && result.back().isSpace())
                result.chop(1);
            continue;
        }
        result += c;
    }
    return result.trimmed();
}

} // namespace

TFtpListModel::TFtpListModel(QObject* parent) : QAbstractTableModel(parent) {
    const QLocale locale;
    FDateFormat = locale.dateFormat(QLocale::ShortFormat);
    FTimeFormat = TimeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat));
}

void TFtpListModel::TakeLocale() {
    const QLocale locale;
    FDateFormat = locale.dateFormat(QLocale::ShortFormat);
    FTimeFormat = TimeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat));
    if (Count() > 0)
        emit dataChanged(index(0, SizeColumn), index(Count() - 1, DateColumn));
}

TFtpListModel::~TFtpListModel() = default;

int TFtpListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int TFtpListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString TFtpListModel::SizeText(const TFtpListRow& row) const {
    if (!row.HasSizeText)
        return QString();
    return QLocale().toString(TFtpNames::SizeInKB(row.Data.Size)) + QStringLiteral(" KB");
}

QString TFtpListModel::DateText(const TFtpListRow& row) const {
    if (row.DateMSecs == TFtpListRow::NoDate)
        return QString();
    static const qint64 originDay = QDate(1899, 12, 30).toJulianDay();
    const QDate date = QDate::fromJulianDay(originDay + row.DateMSecs / MSecsPerDay);
    const int timeOfDay = int(row.DateMSecs % MSecsPerDay);
    const QLocale locale;
    QString text = locale.toString(date, FDateFormat);
    if (timeOfDay != 0)
        text += u' ' + locale.toString(QTime::fromMSecsSinceStartOfDay(timeOfDay), FTimeFormat);
    return text;
}

QStringList TFtpListModel::DateTextSamples() const {
    const QLocale locale;
    QStringList samples;
    // The 22nd to the 28th of each month: every weekday and every month name, with times
    // before and after noon.
    for (int month = 1; month <= 12; ++month) {
        for (int day = 22; day <= 28; ++day) {
            const QString date = locale.toString(QDate(2026, month, day), FDateFormat);
            samples.append(date + u' ' + locale.toString(QTime(10, 58, 58), FTimeFormat));
            samples.append(date + u' ' + locale.toString(QTime(22, 58, 58), FTimeFormat));
        }
    }
    return samples;
}

QString TFtpListModel::SubText(int row, int subIndex) const {
    const TFtpListRow& item = Row(row);
    switch (subIndex) {
    case 0:
        return SizeText(item);
    case 1:
        return DateText(item);
    case 2:
        return item.TypeText;
    default:
        return QString();
    }
}

QVariant TFtpListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count())
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // A name is shown with its control characters made visible, so that an escape
        // sequence or a right-to-left override cannot make it look like another; the caption
        // itself stays as the server sent it, for the commands that name the entry.
        return column == NameColumn ? TFtpNames::Visible(Row(index.row()).Caption)
                                    : SubText(index.row(), column - 1);
    case Qt::EditRole:
        return column == NameColumn ? Row(index.row()).Caption : SubText(index.row(), column - 1);
    case Qt::DecorationRole:
        if (column == NameColumn)
            return TFileIcons::Instance().Icon(Row(index.row()).Data.ImageIndex);
        return QVariant();
    case Qt::TextAlignmentRole:
        if (FAlignments[column] & Qt::AlignRight)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant TFtpListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QVariant();
    if (role == Qt::DisplayRole)
        return FCaptions[section];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(FAlignments[section] | Qt::AlignVCenter));
    return QVariant();
}

Qt::ItemFlags TFtpListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (IsEditable(index))
        result |= Qt::ItemIsEditable;
    return result;
}

// The ".." entry stands for the parent folder: it is no name that could be renamed.
bool TFtpListModel::IsEditable(const QModelIndex& index) const {
    return FEditable && FEditHolds == 0 && index.isValid() && index.column() == NameColumn &&
           index.row() < Count() && !Row(index.row()).Data.IsParentDir();
}

bool TFtpListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !IsEditable(index))
        return false;
    QString text = value.toString();
    if (OnEdited)
        OnEdited(index.row(), text);
    return true;
}

void TFtpListModel::Append(std::vector<TFtpListRow>&& rows) {
    if (rows.empty())
        return;
    if (FRows.empty()) {
        // A fresh listing: one reset is cheaper for the views than an insertion.
        beginResetModel();
        FRows = std::move(rows);
        endResetModel();
        return;
    }
    const int first = Count();
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    FRows.reserve(FRows.size() + rows.size());
    for (TFtpListRow& row : rows)
        FRows.push_back(std::move(row));
    endInsertRows();
}

void TFtpListModel::RemoveRow(int row) {
    beginRemoveRows({}, row, row);
    FRows.erase(FRows.begin() + row);
    endRemoveRows();
}

void TFtpListModel::Clear() {
    beginResetModel();
    std::vector<TFtpListRow>().swap(FRows); // give the memory back, not just the items
    endResetModel();
}

void TFtpListModel::Reorder(const std::vector<int>& order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    std::vector<TFtpListRow> sorted;
    sorted.reserve(FRows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(FRows[size_t(order[i])]));
        newRowOf[size_t(order[i])] = int(i);
    }
    FRows.swap(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(this->index(newRowOf[size_t(index.row())], index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TFtpListModel::EmitRowChanged(int row, int firstColumn, int lastColumn) {
    emit dataChanged(index(row, firstColumn), index(row, lastColumn));
}

void TFtpListModel::SetCaption(int row, const QString& caption) {
    FRows[size_t(row)].Caption = caption;
    EmitRowChanged(row, NameColumn, NameColumn);
}

void TFtpListModel::SetTypeText(int row, const QString& text) {
    FRows[size_t(row)].TypeText = text;
    EmitRowChanged(row, TypeColumn, TypeColumn);
}

void TFtpListModel::SetTypeTexts(const std::function<QString(const TFtpListRow& row)>& typeText) {
    for (TFtpListRow& row : FRows)
        if (!row.TypeText.isEmpty())
            row.TypeText = typeText(row);
    if (Count() > 0)
        emit dataChanged(index(0, TypeColumn), index(Count() - 1, TypeColumn));
}

void TFtpListModel::SetImageIndex(int row, int imageIndex) {
    FRows[size_t(row)].Data.ImageIndex = imageIndex;
    EmitRowChanged(row, NameColumn, NameColumn);
}

void TFtpListModel::SetColumnCaption(int column, const QString& caption) {
    FCaptions[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TFtpListModel::SetColumnAlignment(int column, Qt::Alignment alignment) {
    FAlignments[column] = alignment;
    emit headerDataChanged(Qt::Horizontal, column, column);
    if (Count() > 0)
        emit dataChanged(index(0, column), index(Count() - 1, column), {Qt::TextAlignmentRole});
}
