#include "view/FtpListSort.h"

#include <algorithm>
#include <numeric>

#include "ftp/FtpWaitHook.h"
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
    return Order(model.Rows());
}

std::vector<int> TFtpListSort::Order(std::span<const TFtpListRow> rows, const TFtpWaitHook* hook) const {
    const auto tick = [hook] {
        if (hook)
            hook->Tick();
    };
    // Each item's value is made once, not once per comparison.
    std::vector<TSortValue> values;
    values.reserve(rows.size());
    for (size_t row = 0; row < rows.size(); ++row) {
        values.push_back(SortValueOf(rows[row], FKey));
        if (row % SliceRows == SliceRows - 1)
            tick();
    }
    const bool descending = FDescending[FKey];
    const auto before = [&values, descending](int a, int b) {
        return descending ? CompareValues(values[size_t(b)], values[size_t(a)]) < 0
                          : CompareValues(values[size_t(a)], values[size_t(b)]) < 0;
    };
    // A stable merge sort in slices: runs of SliceRows sorted each on its own, then merged
    // pairwise; std::merge takes from the first run on equality, so equal items keep their
    // relative order.
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    for (size_t begin = 0; begin < order.size(); begin += SliceRows) {
        std::stable_sort(order.begin() + qint64(begin),
                         order.begin() + qint64(std::min(order.size(), begin + SliceRows)), before);
        tick();
    }
    std::vector<int> merged(order.size());
    for (size_t width = SliceRows; width < order.size(); width *= 2) {
        for (size_t begin = 0; begin < order.size(); begin += 2 * width) {
            const auto first = order.begin() + qint64(begin);
            const auto middle = order.begin() + qint64(std::min(order.size(), begin + width));
            const auto last = order.begin() + qint64(std::min(order.size(), begin + 2 * width));
            std::merge(first, middle, middle, last, merged.begin() + qint64(begin), before);
            tick();
        }
        order.swap(merged);
    }
    return order;
}

void TFtpListSort::SortRows(std::vector<TFtpListRow>& rows, const TFtpWaitHook* hook) const {
    const std::vector<int> order = Order(rows, hook);
    std::vector<TFtpListRow> sorted;
    sorted.reserve(rows.size());
    for (int row : order)
        sorted.push_back(std::move(rows[size_t(row)]));
    rows.swap(sorted);
}

TListSortKey TFtpListSort::KeyOfColumn(int column) {
    return ColumnKeys[column];
}

int TFtpListSort::ColumnOfKey(TListSortKey key) {
    return int(std::find(std::begin(ColumnKeys), std::end(ColumnKeys), key) - std::begin(ColumnKeys));
}
