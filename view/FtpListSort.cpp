#include "view/FtpListSort.h"

#include <QLocale>
#include <algorithm>
#include <numeric>

#include "ftp/FtpWaitHook.h"
#include "view/FtpListModel.h"

namespace {

// The key of each column, in column order (name, size, date, type).
constexpr TListSortKey ColumnKeys[] = {skName, skSize, skDate, skType};
static_assert(std::size(ColumnKeys) == TFtpListModel::ColumnCount);

// Negative, zero or positive as a is less than, equal to or greater than b; no subtraction, which
// could overflow for sizes a server made up.
int ThreeWay(qint64 a, qint64 b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The code-unit comparison of two texts, used for type texts.
int CompareCodeUnits(const QString& a, const QString& b) {
    return ThreeWay(QStringView(a).compare(QStringView(b), Qt::CaseSensitive), 0);
}

// The group an item stands in whatever the order: ".." first, then the folders, then the files.
int GroupOf(const TFtpListRow& row) {
    if (row.Data.IsParentDir())
        return 0;
    return row.Data.IsDirectory ? 1 : 2;
}

// The ascending comparison of two items of one group under one key, before the tie-break by
// name. Under the type order, files without a listed size come before the typed ones.
int CompareByKey(const TFtpListRow& a, const TFtpListRow& b, TListSortKey key) {
    switch (key) {
    case skName:
        return 0;
    case skSize:
        return ThreeWay(a.Data.Size, b.Data.Size);
    case skDate: {
        // Compared at the precision of the Date text: whole seconds; no date before any date.
        const auto seconds = [](const TFtpListRow& row) {
            return row.DateMSecs == TFtpListRow::NoDate ? TFtpListRow::NoDate : row.DateMSecs / 1000;
        };
        return ThreeWay(seconds(a), seconds(b));
    }
    case skType:
        if (a.HasSizeText != b.HasSizeText)
            return a.HasSizeText ? 1 : -1;
        return a.HasSizeText ? CompareCodeUnits(a.TypeText, b.TypeText) : 0;
    }
    return 0;
}

// The whole comparison: the group never turns with the direction; within it the key in the
// chosen direction, then the name (natural order) in the key's direction for the name key,
// ascending for the others.
template <class TNameCompare>
int CompareRows(const TFtpListRow& a, const TFtpListRow& b, TListSortKey key, bool descending,
                const TNameCompare& compareNames) {
    const int groupA = GroupOf(a);
    const int groupB = GroupOf(b);
    if (groupA != groupB)
        return groupA < groupB ? -1 : 1;
    if (groupA == 0)
        return 0;
    const int byKey = CompareByKey(a, b, key);
    if (byKey != 0)
        return descending ? -byKey : byKey;
    const int byName = compareNames();
    return key == skName && descending ? -byName : byName;
}

} // namespace

void TFtpListSort::Click(TListSortKey key) {
    if (key == FKey)
        FDescending[key] = !FDescending[key];
    else
        FKey = key;
}

QCollator TFtpListSort::NameCollator() {
    QCollator collator{QLocale()};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setIgnorePunctuation(false);
    return collator;
}

int TFtpListSort::Compare(const TFtpListRow& a, const TFtpListRow& b) const {
    const QCollator collator = NameCollator();
    return CompareRows(a, b, FKey, FDescending[FKey],
                       [&] { return ThreeWay(collator.compare(a.Caption, b.Caption), 0); });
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
    // The collation keys of the names, made once: comparing two of them is a byte comparison,
    // where the collator would analyse both names again for every pair.
    const QCollator collator = NameCollator();
    std::vector<QCollatorSortKey> names;
    names.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        names.push_back(collator.sortKey(rows[i].Caption));
        if (i % SliceRows == SliceRows - 1)
            tick();
    }
    const auto before = [&rows, &names, key, descending](int a, int b) {
        return CompareRows(rows[size_t(a)], rows[size_t(b)], key, descending,
                           [&] { return ThreeWay(names[size_t(a)].compare(names[size_t(b)]), 0); }) < 0;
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

void TFtpListSort::SetState(TListSortKey key, const bool (&descending)[skType + 1]) {
    FKey = key;
    std::copy(std::begin(descending), std::end(descending), std::begin(FDescending));
}
