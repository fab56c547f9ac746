#include <gtest/gtest.h>

#include <limits>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolTip>
#include <QHelpEvent>
#include <QTreeView>
#include <QWindow>

#include "view/FtpListView.h"

namespace {

TFtpListItem File(const QString& name, qint64 size, const QDateTime& date = QDateTime()) {
    TFtpListItem item;
    item.FileName = name;
    item.ItemType = litFile;
    item.Size = size;
    item.SizeAvail = true;
    item.ModifiedDate = date;
    return item;
}

TFtpListItem SizelessFile(const QString& name) {
    TFtpListItem item;
    item.FileName = name;
    return item;
}

TFtpListItem Folder(const QString& name, const QDateTime& date = QDateTime()) {
    TFtpListItem item;
    item.FileName = name;
    item.ItemType = litDirectory;
    item.ModifiedDate = date;
    return item;
}

QDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

class ListViewTest : public ::testing::Test {
protected:
    void Fill(const QList<TFtpListItem>& entries) {
        for (const TFtpListItem& entry : entries)
            FList.AddListingItem(entry);
    }
    QStringList Captions() {
        QStringList captions;
        for (int i = 0; i < FList.ItemCount(); ++i)
            captions.append(FList.ItemCaption(i));
        return captions;
    }
    int Find(const QString& caption) { return int(Captions().indexOf(caption)); }
    void Select(const QStringList& captions) {
        FList.ClearSelection();
        for (const QString& caption : captions)
            FList.SetItemSelected(Find(caption), true);
        FList.UpdateSelectionState();
    }
    QAction* OrderAction(int i) { return FList.OrderMenu()->actions().at(i); }
    // Shows the list in an active window with the details view focused, so that keys can go
    // to QApplication::focusWidget() as a user's keyboard sends them.
    void ShowActive() {
        FParent.resize(400, 300);
        FParent.show();
        FParent.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FParent));
        FList.DetailsView()->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), FList.DetailsView());
    }
    QPoint CenterOf(int item) {
        return FList.DetailsView()->visualRect(FList.Model()->index(item, 0)).center();
    }

    QWidget FParent;
    TFtpListView FList{&FParent};
};

QString FolderText() {
    return QMimeDatabase().mimeTypeForName("inode/directory").comment();
}

} // namespace

TEST_F(ListViewTest, StartsEmptyInDetailsStyleWithAllFlagsFalse) {
    EXPECT_EQ(FList.objectName(), "InternalListView");
    EXPECT_EQ(FList.ViewStyle(), TFtpListView::vsReport);
    EXPECT_EQ(FList.SortKey(), TFtpListView::skName);
    EXPECT_EQ(FList.ItemCount(), 0);
    EXPECT_FALSE(FList.AnySelected() || FList.OneSelected() || FList.FileSelected() ||
                 FList.FolderSelected() || FList.CanRename() || FList.NameDescending() ||
                 FList.SizeDescending());
}

TEST_F(ListViewTest, SkipsDotEntriesAndCountsTheRest) {
    FList.AddParentDirItem();
    Fill({Folder("."), Folder(".."), Folder("pub"), File("a.txt", 10), SizelessFile("b"), File("..", 3)});
    EXPECT_EQ(Captions(), (QStringList{"..", "pub", "a.txt", "b"}));
    EXPECT_EQ(FList.FolderCount(), 1);
    EXPECT_EQ(FList.FileCount(), 2);
    EXPECT_EQ(FList.TotalSize(), 10); // the size-less file adds nothing
    // The own ".." entry: a folder of size 0 with the folder icon and no sub-texts.
    const TExtraFileData* parent = FList.ItemData(0);
    EXPECT_TRUE(parent->IsParentDir());
    EXPECT_EQ(parent->Size, 0);
    EXPECT_EQ(parent->ImageIndex, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(FList.SubItemText(0, i).isEmpty());
}

TEST_F(ListViewTest, SizeTexts) {
    const struct {
        qint64 Bytes;
        const char* Text;
    } cases[] = {{0, "0 KB"},           {1, "1 KB"},
                 {1024, "1 KB"},        {1025, "2 KB"},
                 {1048576, "1,024 KB"}, {5LL * 1024 * 1024 * 1024 * 1024, "5,368,709,120 KB"}};
    for (const auto& c : cases)
        FList.AddListingItem(File(QString::number(c.Bytes), c.Bytes));
    FList.AddListingItem(Folder("dir"));
    FList.AddListingItem(SizelessFile("nosize"));
    for (const auto& c : cases)
        EXPECT_EQ(FList.SubItemText(Find(QString::number(c.Bytes)), 0), c.Text) << c.Bytes;
    EXPECT_EQ(FList.SubItemText(Find("dir"), 0), "");
    EXPECT_EQ(FList.ItemData(Find("dir"))->Size, -1);
    EXPECT_EQ(FList.SubItemText(Find("nosize"), 0), "");
    EXPECT_EQ(FList.ItemData(Find("nosize"))->Size, 0);
}

TEST_F(ListViewTest, TotalSizeAboveFourGiBIsExact) {
    const qint64 big = 3LL * 1024 * 1024 * 1024 + 7;
    Fill({File("a", big), File("b", big), File("c", 1), Folder("d")});
    EXPECT_EQ(FList.TotalSize(), 2 * big + 1);
    FList.SetTotalSize(std::numeric_limits<qint64>::max() - 5);
    FList.AddListingItem(File("huge", big)); // a hostile size never wraps the total
    EXPECT_EQ(FList.TotalSize(), std::numeric_limits<qint64>::max());
}

TEST_F(ListViewTest, DateTexts) {
    Fill({File("later", 1, At(2024, 3, 5, 14, 7, 9)), File("midnight", 1, At(2024, 3, 5)),
          File("origin", 1, At(1899, 12, 30)), File("before", 1, At(1800, 1, 1, 12)),
          File("justafter", 1, At(1899, 12, 30, 0, 0, 1)), File("none", 1)});
    EXPECT_EQ(FList.SubItemText(Find("later"), 1), "3/5/24 2:07:09 PM");
    EXPECT_EQ(FList.SubItemText(Find("midnight"), 1), "3/5/24");
    EXPECT_EQ(FList.SubItemText(Find("origin"), 1), "");
    EXPECT_EQ(FList.SubItemText(Find("before"), 1), "");
    EXPECT_EQ(FList.SubItemText(Find("justafter"), 1), "12/30/99 12:00:01 AM");
    EXPECT_EQ(FList.SubItemText(Find("none"), 1), "");
}

TEST_F(ListViewTest, DatesAreShownAsTheServerGivesThem) {
    FList.AddListingItem(File("utc", 1, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)));
    EXPECT_EQ(FList.SubItemText(0, 1), "1/2/24 3:04:05 AM");
}

TEST_F(ListViewTest, ItemsCarryTypeTextsAndIcons) {
    Fill({File("a.zzq", 1), Folder("d.zzq"), File("b.zzq", 1)});
    EXPECT_EQ(FList.SubItemText(Find("a.zzq"), 2), "ZZQ File");
    EXPECT_EQ(FList.SubItemText(Find("d.zzq"), 2), FolderText());
    EXPECT_EQ(FList.SubItemText(Find("b.zzq"), 2), "ZZQ File");
    EXPECT_EQ(FList.ItemData(Find("d.zzq"))->ImageIndex, 0);
    const QVariant icon = FList.Model()->data(FList.Model()->index(Find("a.zzq"), 0), Qt::DecorationRole);
    EXPECT_FALSE(icon.value<QIcon>().isNull());
}

// The list stands in the order that the "Order" menu and the header show from the first
// listing on, and a new listing comes in the order chosen for the last one.
TEST_F(ListViewTest, FillingSortsByTheCurrentOrder) {
    FList.CreateOrderMenu();
    const QHeaderView* header = FList.DetailsView()->header();
    FList.BeginUpdate();
    FList.AddParentDirItem();
    Fill({File("b", 1), File("a", 30), Folder("z"), File("C", 2)});
    FList.EndUpdate();
    EXPECT_EQ(Captions(), (QStringList{"..", "z", "a", "b", "C"}));
    EXPECT_TRUE(OrderAction(0)->isChecked());
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    FList.ColumnClick(1);
    FList.ColumnClick(1); // size descending
    FList.ClearItems();
    Fill({File("small", 1), Folder("dir"), File("big", 5000), File("mid", 2000)});
    EXPECT_EQ(Captions(), (QStringList{"dir", "big", "mid", "small"})); // folders stay first
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // Entries added to a list that is shown already are sorted in with it.
    FList.AddListingItem(File("huge", 9000));
    FList.AddListingItem(File("tiny", 0));
    EXPECT_EQ(Captions(), (QStringList{"dir", "huge", "big", "mid", "small", "tiny"}));
}

// The order a person expects in every direction: ".." first, the folders before the files,
// names in natural order with letter case folded.
struct TOrderCase {
    const char* Id;
    int Column;         // the header clicked
    int Clicks;         // 1 ascending (2 for the name column, which starts ascending), 2 descending
    QStringList Shown;  // the captions in the order shown
};

class ListOrder : public ListViewTest, public ::testing::WithParamInterface<TOrderCase> {};

TEST_P(ListOrder, ParentFirstFoldersBeforeFilesNamesNatural) {
    const TOrderCase c = GetParam();
    FList.CreateOrderMenu();
    FList.AddParentDirItem();
    Fill({File("file_10", 30, At(2021, 1, 1)), Folder("Zeta"), Folder("!x"), File("file_2", 10, At(2023, 1, 1)),
          File("Beta.txt", 20, At(2022, 1, 1)), Folder("alpha"), File("äpfel", 5, At(2020, 1, 1)),
          SizelessFile("ohne")});
    for (int click = 0; click < c.Clicks; ++click)
        FList.ColumnClick(c.Column);
    EXPECT_EQ(Captions(), c.Shown) << c.Id;
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ListOrder,
    ::testing::Values(
        TOrderCase{"name_ascending", 0, 2,
                   {"..", "!x", "alpha", "Zeta", "äpfel", "Beta.txt", "file_2", "file_10", "ohne"}},
        TOrderCase{"name_descending", 0, 1,
                   {"..", "Zeta", "alpha", "!x", "ohne", "file_10", "file_2", "Beta.txt", "äpfel"}},
        TOrderCase{"size_ascending", 1, 1,
                   {"..", "!x", "alpha", "Zeta", "ohne", "äpfel", "file_2", "Beta.txt", "file_10"}},
        TOrderCase{"size_descending", 1, 2,
                   {"..", "!x", "alpha", "Zeta", "file_10", "Beta.txt", "file_2", "äpfel", "ohne"}},
        TOrderCase{"date_ascending", 2, 1,
                   {"..", "!x", "alpha", "Zeta", "ohne", "äpfel", "file_10", "Beta.txt", "file_2"}},
        TOrderCase{"date_descending", 2, 2,
                   {"..", "!x", "alpha", "Zeta", "file_2", "Beta.txt", "file_10", "äpfel", "ohne"}}),
    [](const ::testing::TestParamInfo<TOrderCase>& info) { return std::string(info.param.Id); });

TEST_F(ListViewTest, NamesCompareNaturallyWithCaseFolded) {
    Fill({File("ABC", 1), File("abc", 1), File("file_2", 1), File("file_10", 1), File("beta", 1), File("Äa", 1)});
    EXPECT_EQ(FList.CompareItems(Find("ABC"), Find("abc")), 0);
    EXPECT_LT(FList.CompareItems(Find("file_2"), Find("file_10")), 0);
    EXPECT_LT(FList.CompareItems(Find("Äa"), Find("beta")), 0); // folded as the desktop does
}

TEST_F(ListViewTest, SizeHeaderClicksFlipDirection) {
    Fill({File("big", 5000), Folder("dir"), File("small", 10), SizelessFile("unknown")});
    FList.ColumnClick(1);
    EXPECT_EQ(FList.SortKey(), TFtpListView::skSize);
    EXPECT_FALSE(FList.SizeDescending());
    EXPECT_EQ(Captions(), (QStringList{"dir", "unknown", "small", "big"}));
    FList.DetailsView()->header()->sectionClicked(1); // the header itself drives the same hook
    EXPECT_TRUE(FList.SizeDescending());
    EXPECT_EQ(Captions(), (QStringList{"dir", "big", "small", "unknown"})); // folders stay first
    EXPECT_EQ(FList.DetailsView()->header()->sortIndicatorSection(), 1);
    EXPECT_EQ(FList.DetailsView()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(ListViewTest, OrderMenuKeepsEachKeysDirection) {
    FList.CreateOrderMenu();
    Fill({File("b", 1, At(2020, 1, 1)), File("a", 1, At(2021, 1, 1)), File("c", 1)});
    FList.ColumnClick(0); // name was the key: now descending
    EXPECT_TRUE(FList.NameDescending());
    EXPECT_EQ(Captions(), (QStringList{"c", "b", "a"}));

    OrderAction(2)->trigger(); // "by Date"
    EXPECT_EQ(FList.SortKey(), TFtpListView::skDate);
    EXPECT_FALSE(FList.DateDescending());
    EXPECT_TRUE(FList.NameDescending());
    EXPECT_EQ(Captions(), (QStringList{"c", "b", "a"})); // undated first
    EXPECT_TRUE(OrderAction(2)->isChecked());
    EXPECT_FALSE(OrderAction(0)->isChecked());

    FList.ColumnClick(0); // back to name: its descending direction was kept
    EXPECT_EQ(Captions(), (QStringList{"c", "b", "a"}));
    EXPECT_TRUE(OrderAction(2)->isChecked()); // a header click leaves the check mark
    QStringList names;
    for (QAction* action : FList.OrderMenu()->actions())
        names.append(action->text());
    EXPECT_EQ(names, (QStringList{"by Name", "by Size", "by Date", "by Type"}));
}

TEST_F(ListViewTest, DateOrderComparesAtTheShownPrecision) {
    Fill({File("b", 1, QDateTime(QDate(2024, 1, 1), QTime(10, 0, 0, 900))),
          File("a", 1, QDateTime(QDate(2024, 1, 1), QTime(10, 0, 0, 100))), File("c", 1, At(2023, 1, 1))});
    FList.ColumnClick(2);
    // The same shown time: the names decide.
    EXPECT_LT(FList.CompareItems(Find("a"), Find("b")), 0);
    EXPECT_EQ(Captions(), (QStringList{"c", "a", "b"}));
}

TEST_F(ListViewTest, ParentEntryRanksFirstUnderDateAndTypeOrders) {
    Fill({File("x.zzq", 1, At(1999, 1, 1)), Folder("aaa"), SizelessFile(" "), File("y.aaq", 2)});
    FList.AddParentDirItem(); // added last on purpose
    FList.ColumnClick(2);     // date ascending
    EXPECT_EQ(FList.ItemCaption(0), "..");
    FList.ColumnClick(2); // date descending: ".." stays first
    EXPECT_EQ(FList.ItemCaption(0), "..");
    FList.ColumnClick(3); // type ascending: folders, then files without a size, then by type
    EXPECT_EQ(Captions(), (QStringList{"..", "aaa", " ", "y.aaq", "x.zzq"}));
}

TEST_F(ListViewTest, EverySortIsAStrictWeakOrder) {
    FList.AddParentDirItem();
    Fill({File("a.zzq", 3, At(2000, 1, 1)), File("A.zzq", 3, At(2000, 1, 1)), Folder("A"), Folder("a"),
          SizelessFile("a"), File("b.aaq", 0), Folder("..x"), File("..y", 1)});
    for (int column = 0; column < 4; ++column) {
        for (int flip = 0; flip < 2; ++flip) {
            FList.ColumnClick(column);
            const int n = FList.ItemCount();
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(FList.CompareItems(i, i), 0);
                for (int j = 0; j < n; ++j) {
                    EXPECT_EQ(FList.CompareItems(i, j), -FList.CompareItems(j, i));
                    if (i < j) {
                        EXPECT_LE(FList.CompareItems(i, j), 0) << column << flip << i << j; // sorted
                    }
                    for (int k = 0; k < n; ++k) {
                        if (FList.CompareItems(i, j) <= 0 && FList.CompareItems(j, k) <= 0) {
                            EXPECT_LE(FList.CompareItems(i, k), 0);
                        }
                    }
                }
            }
        }
    }
}

TEST_F(ListViewTest, SortKeepsTheSelectionOnItsItems) {
    Fill({File("c", 1), File("a", 2), File("b", 3)});
    FList.SetItemSelected(Find("c"), true);
    FList.ColumnClick(0); // name descending
    EXPECT_EQ(Captions(), (QStringList{"c", "b", "a"}));
    EXPECT_TRUE(FList.IsItemSelected(0));
    FList.ColumnClick(0); // name ascending
    EXPECT_EQ(Captions(), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(FList.IsItemSelected(2));
    EXPECT_FALSE(FList.IsItemSelected(0));
}

TEST_F(ListViewTest, SelectionFlags) {
    FList.AddParentDirItem();
    Fill({Folder("dir"), File("f1", 100), File("f2", 2048)});
    const struct {
        QStringList Selected;
        bool Any, One, Delete, Download, File, Folder, Rename;
    } cases[] = {
        {{}, false, false, true, true, false, false, false},
        {{".."}, true, true, false, false, false, false, false},
        {{"f1"}, true, true, true, false, true, false, true},
        {{"dir"}, true, true, true, true, false, true, true},
        {{"f1", "f2"}, true, false, true, true, false, false, false},
        {{"dir", "f1"}, true, false, true, true, false, false, false},
        {{"..", "f1"}, true, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        Select(c.Selected);
        const QString at = c.Selected.join(',');
        EXPECT_EQ(FList.AnySelected(), c.Any) << qPrintable(at);
        EXPECT_EQ(FList.OneSelected(), c.One) << qPrintable(at);
        EXPECT_EQ(FList.CanDelete(), c.Delete) << qPrintable(at);
        EXPECT_EQ(FList.CanDownload(), c.Download) << qPrintable(at);
        EXPECT_EQ(FList.FileSelected(), c.File) << qPrintable(at);
        EXPECT_EQ(FList.FolderSelected(), c.Folder) << qPrintable(at);
        EXPECT_EQ(FList.CanRename(), c.Rename) << qPrintable(at);
    }
    // Clearing the items clears what the flags describe.
    Select({"f1"});
    FList.ClearItems();
    EXPECT_FALSE(FList.AnySelected() || FList.OneSelected() || FList.CanRename() || FList.FileSelected());
}

// Emptying a list in which nothing is selected or focused changes no item's state: the flags
// keep their values, all false before the first change of selection.
TEST_F(ListViewTest, ClearingWithoutSelectionKeepsTheFlags) {
    FList.ClearItems();
    Fill({Folder("dir"), File("f1", 100)});
    EXPECT_FALSE(FList.CanDelete() || FList.CanDownload() || FList.AnySelected());

    Select({}); // a change of selection that leaves nothing selected
    FList.ClearItems();
    Fill({Folder("dir"), File("f1", 100)});
    EXPECT_TRUE(FList.CanDelete());
    EXPECT_TRUE(FList.CanDownload());

    // A focused item that goes counts as a change as well.
    Select({"f1"});
    FList.ClearSelection();
    FList.CurrentView()->selectionModel()->setCurrentIndex(FList.Model()->index(Find("dir"), 0),
                                                           QItemSelectionModel::NoUpdate);
    FList.ClearItems();
    EXPECT_FALSE(FList.FileSelected() || FList.CanRename());
}

TEST_F(ListViewTest, SelectedNamesInDisplayOrder) {
    FList.AddParentDirItem();
    Fill({File("b", 1025), Folder("sub"), File("a", 1), File("skip", 5000)});
    Select({"a", "b"});
    QString folders, files;
    qint64 sizeKB = -1;
    FList.GetSelectedNames(folders, files, sizeKB);
    EXPECT_EQ(files, "a\r\nb\r\n");
    EXPECT_EQ(folders, "");
    EXPECT_EQ(sizeKB, 3);

    Select({"..", "sub", "a", "b"});
    FList.ColumnClick(0); // name descending: the display order decides (".." stays first)
    FList.GetSelectedNames(folders, files, sizeKB);
    EXPECT_EQ(folders, "..\r\nsub\r\n");
    EXPECT_EQ(files, "b\r\na\r\n");
    Select({"..", "sub"});
    FList.GetSelectedNames(folders, files, sizeKB);
    EXPECT_EQ(files, "");
    EXPECT_EQ(sizeKB, 0); // a folder's -1 counts as nothing

    Select({});
    FList.GetSelectedNames(folders, files, sizeKB);
    EXPECT_TRUE(folders.isEmpty() && files.isEmpty());
    EXPECT_EQ(sizeKB, 0);
}

TEST_F(ListViewTest, ColumnsFollowTheViewOptions) {
    TOptionsView options;
    FList.ApplyViewOptions(false, options);
    EXPECT_EQ(FList.ColumnWidth(0), 150);
    EXPECT_EQ(FList.ColumnWidth(1), 100);
    EXPECT_GE(FList.ColumnWidth(2), 100); // as wide as a date with its time needs (below)
    EXPECT_EQ(FList.ColumnWidth(3), 250);
    EXPECT_TRUE(FList.ColumnAlignment(1) & Qt::AlignRight);
    EXPECT_EQ(FList.ColumnCaption(0), "Name");
    EXPECT_EQ(FList.ColumnCaption(1), "Size");
    EXPECT_EQ(FList.ColumnCaption(2), "Date");
    EXPECT_EQ(FList.ColumnCaption(3), "Type");

    options.VisibleColumns = TVisibleColumns{vcType};
    FList.ApplyViewOptions(true, options);
    EXPECT_EQ(FList.ColumnWidth(1), 0);
    EXPECT_EQ(FList.ColumnWidth(2), 0);
    EXPECT_EQ(FList.ColumnCaption(2), "Date"); // a hidden column keeps its caption
    EXPECT_EQ(FList.ColumnWidth(3), 250);
}

// Dates with the widest month and weekday names, both halves of the day and two-digit hours
// show whole in the Date column, measured as the view itself measures a cell, in the list's
// font and in a larger one.
TEST_F(ListViewTest, DateColumnShowsWholeDatesWithTheirTimes) {
    FParent.resize(900, 300);
    FList.resize(900, 300);
    QTest::qWait(20); // laid out anew
    FParent.show();
    for (const int pointSize : {9, 14}) {
        QFont font = FList.font();
        font.setPointSize(pointSize);
        FList.DetailsView()->setFont(font);
        FList.ClearItems();
        for (int month = 1; month <= 12; ++month)
            for (int hour : {1, 10, 12, 23})
                FList.AddListingItem(File(QStringLiteral("f%1-%2").arg(month).arg(hour), 1,
                                          At(2026, month, 20 + month % 9, hour, 58, 58)));
        FList.ApplyViewOptions(true, TOptionsView());
        ASSERT_EQ(FList.ItemCount(), 48);
        QTreeView* view = FList.DetailsView();
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.font = view->font();
        option.fontMetrics = QFontMetrics(view->font());
        option.features = QStyleOptionViewItem::HasDisplay;
        int needed = 0;
        for (int item = 0; item < FList.ItemCount(); ++item)
            needed =
                qMax(needed, view->itemDelegate()->sizeHint(option, FList.Model()->index(item, 2)).width());
        EXPECT_GE(FList.ColumnWidth(2), needed) << pointSize;
        EXPECT_EQ(FList.ColumnWidth(0), 150);
        EXPECT_EQ(FList.ColumnWidth(1), 100);
        EXPECT_EQ(FList.ColumnWidth(3), 250);
    }
}

TEST_F(ListViewTest, AutomaticWidthsFitHeaderOrContents) {
    TOptionsView options;
    options.AutoWidth = true;
    FList.ApplyViewOptions(false, options);
    const QHeaderView* header = FList.DetailsView()->header();
    EXPECT_EQ(FList.ColumnWidth(2), header->sectionSizeHint(2)); // fits "Date"
    EXPECT_LT(FList.ColumnWidth(2), 100);
    EXPECT_EQ(FList.ColumnWidth(1), 100); // the size column never fits automatically

    FList.ApplyViewOptions(true, options);
    const QString longName(120, QChar(u'n'));
    FList.AddListingItem(File(longName, 1));
    FList.ItemCount();
    EXPECT_GT(FList.ColumnWidth(0), QFontMetrics(FList.DetailsView()->font()).horizontalAdvance(longName));
}

TEST_F(ListViewTest, ViewMenuSwitchesStyles) {
    QMenu* menu = FList.CreateViewMenu(&FParent);
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_EQ(menu->title(), "View");
    EXPECT_TRUE(menu->actions().at(3)->isChecked());
    const TFtpListView::TViewStyle styles[] = {TFtpListView::vsIcon, TFtpListView::vsSmallIcon,
                                               TFtpListView::vsList, TFtpListView::vsReport};
    Fill({File("a", 1), File("b", 1)});
    FList.SetItemSelected(1, true);
    for (int i = 0; i < 4; ++i) {
        menu->actions().at(i)->trigger();
        EXPECT_EQ(FList.ViewStyle(), styles[i]);
        EXPECT_TRUE(menu->actions().at(i)->isChecked());
        EXPECT_EQ(FList.CurrentView()->selectionModel(), FList.DetailsView()->selectionModel());
        EXPECT_TRUE(FList.IsItemSelected(1)); // one selection across styles
    }
    EXPECT_EQ(FList.IconView()->iconSize(), QSize(16, 16)); // "List" before "Details"
    menu->actions().at(0)->trigger();
    EXPECT_EQ(FList.IconView()->viewMode(), QListView::IconMode);
    EXPECT_EQ(FList.IconView()->iconSize(), QSize(32, 32));
    FList.SetViewStyle(TFtpListView::vsList); // a style set in code moves the check mark too
    EXPECT_TRUE(menu->actions().at(2)->isChecked());
    EXPECT_FALSE(menu->actions().at(0)->isChecked());
}

TEST_F(ListViewTest, RefillReleasesEverything) {
    for (int round = 0; round < 3; ++round) {
        FList.ClearItems();
        FList.SetFileCount(0);
        for (int i = 0; i < 100; ++i)
            FList.AddListingItem(File(QString::number(i), i));
        EXPECT_EQ(FList.ItemCount(), 100);
        EXPECT_EQ(FList.Model()->rowCount(), 100);
    }
    FList.ClearItems();
    EXPECT_EQ(FList.ItemCount(), 0);
}

TEST_F(ListViewTest, BatchedItemsAppearTogether) {
    FList.BeginUpdate();
    Fill({File("a", 1), File("b", 1)});
    EXPECT_EQ(FList.Model()->rowCount(), 0);
    FList.EndUpdate();
    EXPECT_EQ(FList.Model()->rowCount(), 2);
    // Outside a batch, the items show up at the next turn of the event loop.
    FList.AddListingItem(File("c", 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(FList.Model()->rowCount(), 3);
}

TEST_F(ListViewTest, InPlaceEditingHandsTheTextToTheHook) {
    Fill({File("old.txt", 1)});
    EXPECT_TRUE(FList.ReadOnly());
    EXPECT_FALSE(FList.EditItem(0));
    EXPECT_FALSE(FList.Model()->flags(FList.Model()->index(0, 0)) & Qt::ItemIsEditable);

    FList.SetReadOnly(false);
    int editedItem = -1;
    QString typed;
    FList.OnEdited = [&](int item, QString& text) {
        editedItem = item;
        typed = text;
    };
    FParent.resize(400, 300);
    FParent.show();
    ASSERT_TRUE(FList.EditItem(0));
    auto* editor = FList.DetailsView()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("new.txt");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits on the next turn
    EXPECT_EQ(editedItem, 0);
    EXPECT_EQ(typed, "new.txt");
    // The owner renames on the server and then sets the caption; the edit alone does not.
    EXPECT_EQ(FList.ItemCaption(0), "old.txt");
}

TEST_F(ListViewTest, HooksForKeysAndDoubleClicks) {
    Fill({File("a", 1)});
    FParent.resize(400, 300);
    FParent.show();
    int released = 0;
    FList.OnKeyUp = [&](int key, Qt::KeyboardModifiers) { released = key; };
    QTest::keyRelease(FList.DetailsView(), Qt::Key_F5);
    EXPECT_EQ(released, Qt::Key_F5);

    int doubleClicks = 0, stateChanges = 0;
    FList.OnDoubleClick = [&] { ++doubleClicks; };
    FList.OnItemStateChange = [&] { ++stateChanges; };
    FList.SetItemSelected(0, true);
    EXPECT_GT(stateChanges, 0);
    QTreeView* view = FList.DetailsView();
    const QRect rect = view->visualRect(FList.Model()->index(0, 0));
    QList<QPointF> downs;
    FList.OnMouseDown = [&](QMouseEvent* event) { downs.append(event->position()); };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(doubleClicks, 1);
    ASSERT_FALSE(downs.isEmpty());
    EXPECT_EQ(downs.first().toPoint(), view->viewport()->mapTo(&FList, rect.center()));
}

TEST_F(ListViewTest, KeysReleasedInTheNameEditorStayThere) {
    Fill({File("old.txt", 1)});
    FList.SetReadOnly(false);
    ShowActive();
    FList.SetViewStyle(TFtpListView::vsList);
    ASSERT_EQ(QApplication::focusWidget(), FList.IconView());
    QList<int> released;
    FList.OnKeyUp = [&](int key, Qt::KeyboardModifiers) { released.append(key); };
    ASSERT_TRUE(FList.EditItem(0));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->text(), "old.txt");
    for (Qt::Key key : {Qt::Key_F2, Qt::Key_F5, Qt::Key_Delete})
        QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_TRUE(released.isEmpty());
    EXPECT_EQ(editor->text(), ""); // Delete removed the selected text, nothing else happened

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // ends the edit
    ASSERT_EQ(QApplication::focusWidget(), FList.IconView());
    released.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    EXPECT_EQ(released, (QList<int>{Qt::Key_F5}));
}

TEST_F(ListViewTest, DoubleClickOpensWithTheLeftButtonOnly) {
    Fill({File("a", 1)});
    ShowActive();
    int doubleClicks = 0;
    FList.OnDoubleClick = [&] { ++doubleClicks; };
    QWidget* viewport = FList.DetailsView()->viewport();
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton, Qt::LeftButton}) {
        QTest::mouseDClick(viewport, button, {}, CenterOf(0));
        QTest::mouseRelease(viewport, button, {}, CenterOf(0));
        EXPECT_EQ(doubleClicks, button == Qt::LeftButton ? 1 : 0) << int(button);
    }
}

// A double click on a selected item: its first click arms the delayed name editor, and a
// command that runs an event loop (a file dialog) must not find the editor open on the item
// when it ends, where typing would rename the file. Clicks go to the window, as a user's do.
TEST_F(ListViewTest, ADoubleClickOnASelectedItemOpensNoNameEditor) {
    Fill({File("a.bin", 1)});
    FList.SetReadOnly(false);
    ShowActive();
    FList.SetItemSelected(0, true);
    QTreeView* view = FList.DetailsView();
    view->setCurrentIndex(FList.Model()->index(0, 0));
    const auto editing = [view] {
        for (const QLineEdit* editor : view->findChildren<QLineEdit*>())
            if (editor->isVisible())
                return true;
        return false;
    };
    bool editingDuringTheCommand = false;
    int doubleClicks = 0;
    FList.OnDoubleClick = [&] {
        ++doubleClicks;
        QTest::qWait(QApplication::doubleClickInterval() + 200);
        editingDuringTheCommand = editing();
    };
    QWindow* window = FParent.windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint at = view->viewport()->mapTo(&FParent, CenterOf(0));
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_FALSE(editingDuringTheCommand);
    EXPECT_FALSE(editing());
    // The hold ends with the command: a slow second click still edits the name.
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    EXPECT_TRUE(QTest::qWaitFor(editing, QApplication::doubleClickInterval() + 1000));
}

TEST_F(ListViewTest, MouseMovesWithoutAHeldButtonReachTheHook) {
    Fill({File("a", 1), File("b", 1)});
    ShowActive();
    QList<Qt::MouseButtons> moves;
    FList.OnMouseMove = [&](QMouseEvent* event) { moves.append(event->buttons()); };
    QWidget* viewport = FList.DetailsView()->viewport();
    QTest::mouseMove(viewport, CenterOf(0));
    QTest::mouseMove(viewport, CenterOf(1));
    ASSERT_FALSE(moves.isEmpty());
    EXPECT_EQ(moves.last(), Qt::NoButton);
}

TEST_F(ListViewTest, SelectedKBSumSaturates) {
    // Listed sizes are untrusted: 1,100 files of the largest size overflow any 64-bit sum.
    const qint64 largest = std::numeric_limits<qint64>::max();
    FList.BeginUpdate();
    for (int i = 0; i < 1100; ++i)
        FList.AddListingItem(File(QString::number(i), largest));
    FList.EndUpdate();
    FList.DetailsView()->selectAll();
    QString folders, files;
    qint64 sizeKB = 0;
    FList.GetSelectedNames(folders, files, sizeKB);
    EXPECT_EQ(sizeKB, largest);
    EXPECT_EQ(files.count(QStringLiteral("\r\n")), 1100);
}

// Typing a name's beginning selects it, whatever cell was clicked before; the keys come to the
// window as a window system delivers them.
TEST_F(ListViewTest, TypeAheadFindsNamesFromAnyColumn) {
    Fill({File("alpha.txt", 1, At(2024, 1, 1)), File("big.bin", 2, At(2024, 2, 1)),
          File("beta.txt", 3, At(2024, 3, 1))});
    ShowActive();
    FParent.resize(900, 300);
    FList.resize(900, 300);
    QTest::qWait(20); // laid out anew
    for (int column : {TFtpListModel::DateColumn, TFtpListModel::TypeColumn, TFtpListModel::SizeColumn}) {
        QTreeView* view = FList.DetailsView();
        const QRect cell = view->visualRect(FList.Model()->index(Find("alpha.txt"), column));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_EQ(view->currentIndex().column(), column);
        QTest::qWait(QApplication::keyboardInputInterval() + 50); // a new search
        for (const char c : {'b', 'i', 'g', '.', 'b'})
            QTest::keyClick(FParent.windowHandle(), c);
        FList.UpdateSelectionState();
        EXPECT_EQ(FList.SelectedItem(), Find("big.bin")) << column;
        EXPECT_TRUE(FList.FileSelected()) << column;
    }
}

// In the icon styles a name the cell cuts short shows whole in a tooltip; one that fits shows none.
TEST_F(ListViewTest, IconStylesShowCutNamesWholeInATooltip) {
    const QString longName = QStringLiteral("a-very-long-name-that-no-icon-cell-can-hold-whole.tar.gz");
    Fill({File(longName, 1), File("a", 1)});
    FList.CreateViewMenu(&FParent);
    FList.SetViewStyle(TFtpListView::vsIcon);
    FParent.resize(400, 300);
    FParent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FParent));
    QTest::qWait(20); // the icons laid out
    QListView* icons = FList.IconView();
    const auto tipAt = [&](int item) {
        QToolTip::hideText();
        const QPoint at = icons->visualRect(FList.Model()->index(item, 0)).center();
        QHelpEvent event(QEvent::ToolTip, at, icons->viewport()->mapToGlobal(at));
        QApplication::sendEvent(icons->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(Find("a")), QString());
    EXPECT_EQ(tipAt(Find(longName)), longName);
    QToolTip::hideText();
}

// Sizes a server made up, at the ends of the range, still order (no overflow in the comparison).
TEST_F(ListViewTest, ExtremeSizesOrder) {
    Fill({File("max", std::numeric_limits<qint64>::max()), File("min", std::numeric_limits<qint64>::min() + 1),
          File("zero", 0)});
    FList.ColumnClick(TFtpListModel::SizeColumn);
    EXPECT_EQ(Captions(), (QStringList{"min", "zero", "max"}));
}
