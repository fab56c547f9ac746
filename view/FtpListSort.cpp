#include "view/FtpListSort.h"

#include <algorithm>
#include <numeric>

#include "ftp/FtpWaitHook.h"
#include "view/FtpListModel.h"

namespace {

// The key of each column, in column order (name, size, date, type).
constexpr TListSortKey ColumnKeys[] = {skName, skSize, skDate, skType};
static_assert(std::size(ColumnKeys) == TFtpListModel::ColumnCount);

// A text key made of an optional leading blank and a text, compared by UTF-16 code units
// (the ASCII letters a-z folded to upper case where asked) without building the key: a large
// listing is sorted without a copy of every name.
struct TTextKey {
    bool LeadingBlank = false;
    const QString* Text = nullptr;
    bool FoldAscii = false;

    qsizetype Size() const { return (Text ? Text->size() : 0) + (LeadingBlank ? 1 : 0); }
    char16_t At(qsizetype i) const {
        if (LeadingBlank) {
            if (i == 0)
                return u' ';
            --i;
        }
        const char16_t c = (*Text)[i].unicode();
        return FoldAscii && c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
    }
};

int CompareKeys(const TTextKey& a, const TTextKey& b) {
    const qsizetype common = std::min(a.Size(), b.Size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t ca = a.At(i);
        const char16_t cb = b.At(i);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.Size() == b.Size() ? 0 : (a.Size() < b.Size() ? -1 : 1);
}

// What one item is ordered by under one sort key: rank first, then the number, then the text.
// Equal values are equal items.
struct TSortValue {
    int Rank = 1;
    qint64 Number = 0;
    TTextKey Text;
};

int CompareValues(const TSortValue& a, const TSortValue& b) {
    if (a.Rank != b.Rank)
        return a.Rank < b.Rank ? -1 : 1;
    if (a.Number != b.Number)
        return a.Number < b.Number ? -1 : 1;
    return CompareKeys(a.Text, b.Text);
}

TSortValue SortValueOf(const TFtpListRow& row, TListSortKey key) {
    TSortValue value;
    const bool parentDir = row.Data.IsParentDir();
    switch (key) {
    case skName:
        // A leading blank puts folders before files; only a-z are folded.
        value.Text = {row.Data.IsDirectory, &row.Caption, true};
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
        value.Text = row.HasSizeText ? TTextKey{false, &row.TypeText, false} : TTextKey{true, &row.Caption, false};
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
    const TListSortKey key = FKey;
    const bool descending = FDescending[key];
    const auto before = [&rows, key, descending](int a, int b) {
        const int ascending = CompareValues(SortValueOf(rows[size_t(a)], key), SortValueOf(rows[size_t(b)], key));
        return descending ? ascending > 0 : ascending < 0;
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

// The rows are moved along the cycles of the order, in place: a large listing is not held
// twice.
void TFtpListSort::SortRows(std::vector<TFtpListRow>& rows, const TFtpWaitHook* hook) const {
    std::vector<int> order = Order(rows, hook);
    for (size_t start = 0; start < order.size(); ++start) {
        if (order[start] < 0 || size_t(order[start]) == start)
            continue;
        TFtpListRow held = std::move(rows[start]);
        size_t place = start;
        for (;;) {
            const size_t from = size_t(order[place]);
            order[place] = -1;
            if (from == start) {
                rows[place] = std::move(held);
                break;
            }
            rows[place] = std::move(rows[from]);
            place = from;
        }
    }
}

TListSortKey TFtpListSort::KeyOfColumn(int column) {
    return ColumnKeys[column];
}

int TFtpListSort::ColumnOfKey(TListSortKey key) {
    return int(std::find(std::begin(ColumnKeys), std::end(ColumnKeys), key) - std::begin(ColumnKeys));
}
