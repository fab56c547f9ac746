#include "view/FtpListSort.h"

#include <algorithm>
#include <numeric>

#include "platform/FileTypes.h"
#include "view/FtpListModel.h"

namespace {

// The key of each column, in column order (name, size, date, type).
constexpr TListSortKey ColumnKeys[] = {skName, skSize, skDate, skType};
static_assert(std::size(ColumnKeys) == TFtpListModel::ColumnCount);

// What one item is ordered by under one sort key: rank first, then the number, then the text
// by UTF-16 code units. Equal values are equal items.
struct TSortValue {
    int Rank = 1;
    qint64 Number = 0;
    QString Text;
};

int CompareValues(const TSortValue& a, const TSortValue& b) {
    if (a.Rank != b.Rank)
        return a.Rank < b.Rank ? -1 : 1;
    if (a.Number != b.Number)
        return a.Number < b.Number ? -1 : 1;
    const int byText = QStringView(a.Text).compare(QStringView(b.Text), Qt::CaseSensitive);
    return byText < 0 ? -1 : (byText > 0 ? 1 : 0);
}

TSortValue SortValueOf(const TFtpListRow& row, TListSortKey key) {
    TSortValue value;
    const bool parentDir = row.Data.IsParentDir();
    switch (key) {
    case skName:
        // A leading blank puts folders before files; only a-z are folded.
        value.Text = AsciiUpper(row.Data.IsDirectory ? QChar(u' ') + row.Caption : row.Caption);
        break;
    case skSize:
        value.Number = row.Data.Size;
        break;
    case skDate:
        // ".." carries no date: it ranks before every item, as folders do in ascending order.
        value.Rank = parentDir ? 0 : 1;
        // Compared at the precision of the Date text: whole seconds.
        value.Number = row.DateMSecs == TFtpListRow::NoDate ? TFtpListRow::NoDate : row.DateMSecs / 1000;
        break;
    case skType:
        value.Rank = parentDir ? 0 : 1;
        value.Text = row.HasSizeText ? row.TypeText : QChar(u' ') + row.Caption;
        break;
    }
    return value;
}

} // namespace

void TFtpListSort::Click(TListSortKey key) {
    if (key == FKey)
        FDescending[key] = !FDescending[key];
    else
        FKey = key;
}

int TFtpListSort::Compare(const TFtpListRow& a, const TFtpListRow& b) const {
    const int ascending = CompareValues(SortValueOf(a, FKey), SortValueOf(b, FKey));
    return FDescending[FKey] ? -ascending : ascending;
}

std::vector<int> TFtpListSort::Order(const TFtpListModel& model) const {
    const int count = model.Count();
    // Each item's value is made once, not once per comparison.
    std::vector<TSortValue> values;
    values.reserve(size_t(count));
    for (int row = 0; row < count; ++row)
        values.push_back(SortValueOf(model.Row(row), FKey));
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    const bool descending = FDescending[FKey];
    std::stable_sort(order.begin(), order.end(), [&values, descending](int a, int b) {
        return descending ? CompareValues(values[size_t(b)], values[size_t(a)]) < 0
                          : CompareValues(values[size_t(a)], values[size_t(b)]) < 0;
    });
    return order;
}

TListSortKey TFtpListSort::KeyOfColumn(int column) {
    return ColumnKeys[column];
}

int TFtpListSort::ColumnOfKey(TListSortKey key) {
    return int(std::find(std::begin(ColumnKeys), std::end(ColumnKeys), key) - std::begin(ColumnKeys));
}
