#pragma once
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "component/FtpOptions.h"
#include "ftp/FtpListItem.h"
#include "platform/TextLookup.h"
#include "view/FtpListModel.h"
#include "view/FtpListSort.h"
#include "view/FtpSelectionState.h"

class QAbstractItemView;
class QActionGroup;
class QItemSelectionModel;
class QListView;
class QMouseEvent;
class QStackedWidget;
class QTreeView;
class TFtpWaitHook;

// The list of the current remote directory in the browser component: one item per entry with
// its entry data, four view styles over one model and one selection, sorting by name, size,
// date or type, the "View" and "Order" menus, counters of what was listed and the selection
// flags that decide which commands are available. It never talks to the server itself.
class TFtpListView : public QWidget {
    Q_OBJECT
public:
    using TListSortKey = ::TListSortKey;
    using enum ::TListSortKey;
    enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

    explicit TFtpListView(QWidget* owner = nullptr);
    ~TFtpListView() override;

    // Items
    void ClearItems();
    // Adds one entry of a directory listing; "." and ".." are skipped. Added entries take
    // their places in the current order when they reach the model.
    void AddListingItem(const TFtpListItem& entry);
    // Adds a whole listing and puts the rows in the current order before they reach the
    // model. hook.Tick() runs between slices of the work, so that a window waiting for a
    // large listing keeps painting (the owner holds input back meanwhile).
    void AddListing(const TFtpListItems& entries, const TFtpWaitHook& hook);
    // Adds the entry that stands for the parent directory: "..", a folder, no sub-texts.
    void AddParentDirItem();
    int ItemCount();
    QString ItemCaption(int item);
    // The entry data of an item; valid until the items are cleared, sorted or added to.
    TExtraFileData* ItemData(int item);
    // Sub-text 0 (size), 1 (date) or 2 (type).
    QString SubItemText(int item, int subIndex);
    void SetItemCaption(int item, const QString& caption);
    void SetItemTypeText(int item, const QString& text);
    void SetItemImageIndex(int item, int imageIndex);
    // Takes one item out; the others keep their order.
    void DeleteItem(int item);
    // Makes room for that many more entries at once (a listing's size is known before it is
    // added), so a large listing is stored without regrowing.
    void ReserveItems(int count);
    // Between the two, added entries are collected and shown together at EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // Columns, styles and menus
    void ApplyViewOptions(bool connected, const TOptionsView& options);
    QMenu* CreateViewMenu(QWidget* owner);
    QMenu* CreateOrderMenu();
    QMenu* ViewMenu() const { return FViewMenu; }
    QMenu* OrderMenu() const { return FOrderMenu; }
    TViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyle style);
    int ColumnWidth(int column) const;
    // The widths the user gave the columns (by dragging a header edge, or kept from the last
    // run), 0 for a column the user left alone. A fixed width of the view options gives way to
    // them; automatic widths stay automatic.
    QList<int> UserColumnWidths() const;
    void SetUserColumnWidths(const QList<int>& widths);
    QString ColumnCaption(int column) const { return FModel->ColumnCaption(column); }
    Qt::Alignment ColumnAlignment(int column) const { return FModel->ColumnAlignment(column); }
    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }

    // Sorting
    const TFtpListSort& Sort() const { return FSort; }
    TListSortKey SortKey() const { return FSort.Key(); }
    bool NameDescending() const { return FSort.Descending(skName); }
    bool DateDescending() const { return FSort.Descending(skDate); }
    bool SizeDescending() const { return FSort.Descending(skSize); }
    bool TypeDescending() const { return FSort.Descending(skType); }
    // Negative, zero or positive as item1 comes before, with or after item2 in the current order.
    int CompareItems(int item1, int item2);
    // The header click on a column: the same key flips its direction, another key keeps its own.
    void ColumnClick(int column);
    void SortItems();
    // Takes a kept order (key and each key's direction) and sorts by it; the "Order" menu
    // checks the key.
    void SetSortState(TListSortKey key, const bool (&descending)[skType + 1]);

    // Selection
    bool IsItemSelected(int item);
    void SetItemSelected(int item, bool selected);
    void ClearSelection();
    // The first selected item in display order, -1 when none.
    int SelectedItem();
    void GetSelectedNames(QString& folders, QString& files, qint64& sizeKB);
    // Recomputes the selection flags from the selected items.
    void UpdateSelectionState();
    const TFtpSelectionState& SelectionState() const { return FSelectionState; }
    bool AnySelected() const { return FSelectionState.AnySelected; }
    bool OneSelected() const { return FSelectionState.OneSelected; }
    bool CanDelete() const { return FSelectionState.CanDelete; }
    bool CanDownload() const { return FSelectionState.CanDownload; }
    bool FileSelected() const { return FSelectionState.FileSelected; }
    bool FolderSelected() const { return FSelectionState.FolderSelected; }
    bool CanRename() const { return FSelectionState.CanRename; }

    // In-place editing of captions
    bool ReadOnly() const { return !FModel->Editable(); }
    void SetReadOnly(bool readOnly);
    // Starts editing an item's caption; false when the list is read-only or the item is "..".
    bool EditItem(int item);

    // Counters of the current listing
    qint64 TotalSize() const { return FTotalSize; }
    void SetTotalSize(qint64 value) { FTotalSize = value; }
    qint32 FileCount() const { return FFileCount; }
    void SetFileCount(qint32 value) { FFileCount = value; }
    qint32 FolderCount() const { return FFolderCount; }
    void SetFolderCount(qint32 value) { FFolderCount = value; }

    // Type description of a name: the registered description, else "<EXT> File".
    static QString GetFileTypeText(const QString& fileName, bool isFolder);
    // The type text of a link whose kind the listing does not tell (the desktop's own name).
    static QString LinkTypeText();

    QTreeView* DetailsView() const { return FDetails; }
    QListView* IconView() const { return FIcons; }
    QAbstractItemView* CurrentView() const;
    // The model as the views show it: added entries reach it in batches (see BeginUpdate).
    TFtpListModel* Model() const { return FModel; }

    // Hooks for the owner
    std::function<void()> OnItemStateChange; // selection or current item changed
    std::function<void(int key, Qt::KeyboardModifiers modifiers)> OnKeyUp;
    // A key pressed in the list (not in the name editor); true when the owner took it, which
    // keeps it from the view.
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> OnKeyDown;
    std::function<void(int item, QString& text)> OnEdited; // end of an in-place caption edit
    std::function<void()> OnDoubleClick;
    std::function<void()> OnClick;
    // Mouse events over the items area, in the coordinates of the list view itself.
    std::function<void(QMouseEvent* event)> OnMouseDown;
    std::function<void(QMouseEvent* event)> OnMouseMove;
    std::function<void(QMouseEvent* event)> OnMouseUp;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A new language: column captions, the "View" and "Order" menus and the type texts of
    // the listed entries (re-sorted when the list is in type order) take it at once.
    void changeEvent(QEvent* event) override;

private:
    enum TColumnFit { cfFixed, cfContents, cfHeader };

    void SetUpView(QAbstractItemView* view);
    static bool KeyFromNameEditor(QAbstractItemView* view);
    // The items with every added entry in them: the one way to the rows.
    TFtpListModel& Items();
    void ScheduleFlush();
    void Flush();
    std::vector<int> SelectedRows();
    void ApplyColumnWidth(int column, int width, bool autoWidth, bool connected);
    void FitColumns();
    int DateColumnWidth() const;
    void ChooseOrder(TListSortKey key);
    // The header's arrow on the column of the current key, in its direction.
    void ShowSortIndicator();
    void ShowPopup(QAbstractItemView* view, const QPoint& position);
    // A menu of checkable items, one checked at a time; each item's data is its value.
    QMenu* NewChoiceMenu(TTextId title, QWidget* owner, const std::vector<std::pair<TTextId, int>>& items,
                         int checked, std::function<void(int value)> chosen);
    void RetranslateChoiceMenus();
    void RetranslateColumnCaptions();
    void RetranslateTypeTexts();

    TFtpListModel* FModel;
    QItemSelectionModel* FSelection;
    QStackedWidget* FStack;
    QTreeView* FDetails;
    QListView* FIcons;
    QWidget* FDetailsViewport; // compared only: events may come while the views are destroyed
    QWidget* FIconsViewport;
    bool FDestroying = false;
    Qt::MouseButton FDoubleClickButton = Qt::NoButton; // of the double click being handled
    QPointer<QMenu> FPopupMenu;
    QPointer<QMenu> FViewMenu; // owned by the caller's owner
    QPointer<QMenu> FOrderMenu;
    // The texts of the choice menus, to take a new language: title, then item by item.
    struct TChoiceMenuTexts {
        QPointer<QMenu> Menu;
        TTextId Title;
        std::vector<TTextId> Items;
    };
    std::vector<TChoiceMenuTexts> FChoiceMenuTexts;

    std::vector<TFtpListRow> FPending;
    bool FPendingInOrder = true; // the pending rows stand in the current order already
    int FUpdateCount = 0;
    bool FFlushPosted = false;
    TColumnFit FColumnFit[TFtpListModel::ColumnCount] = {cfFixed, cfFixed, cfFixed, cfFixed};
    int FUserWidth[TFtpListModel::ColumnCount] = {};
    int FSizingColumns = 0; // the list itself sizes columns: no user width

    TFtpListSort FSort;
    qint64 FTotalSize = 0;
    TFtpSelectionState FSelectionState;
    qint32 FFolderCount = 0;
    qint32 FFileCount = 0;
    TViewStyle FViewStyle = vsReport;
};
