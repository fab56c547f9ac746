#pragma once
#include <QCollator>
#include <QtGlobal>
#include <span>
#include <vector>

struct TFtpListRow;
class TFtpListModel;
class TFtpWaitHook;

enum TListSortKey : quint8 { skName, skDate, skSize, skType };

// The order of the remote file list: the current key, a direction for each key, and the
// comparison of two items under them. Whatever the key and direction, ".." stands first and the
// folders before the files; names compare as the desktop sorts them (the language's collation,
// letter case folded, digits as numbers: "file_2" before "file_10"). Each key keeps its own direction when another key is
// chosen, so returning to a key sorts the way it was last shown.
class TFtpListSort {
public:
    TListSortKey Key() const { return FKey; }
    bool Descending(TListSortKey key) const { return FDescending[key]; }

    // An order picked from the menu: the key changes, every direction stays.
    void Choose(TListSortKey key) { FKey = key; }
    // A header click: the current key flips its direction; another key becomes current with
    // the direction it had.
    void Click(TListSortKey key);

    // Negative, zero or positive as a comes before, with or after b in the current order.
    int Compare(const TFtpListRow& a, const TFtpListRow& b) const;
    // The rows in the current order: element i is the row that goes to place i. Items that
    // compare equal keep their relative order.
    // With a hook, the work is cut into slices with hook->Tick() between them, so that a
    // large list can be sorted while the window keeps painting.
    std::vector<int> Order(std::span<const TFtpListRow> rows, const TFtpWaitHook* hook = nullptr) const;
    std::vector<int> Order(const TFtpListModel& model) const;
    // Puts rows that have not reached a model yet into the current order.
    void SortRows(std::vector<TFtpListRow>& rows, const TFtpWaitHook* hook = nullptr) const;

    // The key of each column of the details style, and the column that shows a key.
    static TListSortKey KeyOfColumn(int column);
    static int ColumnOfKey(TListSortKey key);
    // The collation of names in the current language.
    static QCollator NameCollator();

    // The whole state, to be kept between runs.
    void SetState(TListSortKey key, const bool (&descending)[skType + 1]);

private:
    static constexpr int KeyCount = skType + 1;
    // Rows sorted between two ticks of a hook: a few milliseconds of work.
    static constexpr size_t SliceRows = 4096;

    TListSortKey FKey = skName;
    bool FDescending[KeyCount] = {};
};
