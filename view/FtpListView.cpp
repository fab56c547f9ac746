/*
 * Shows a remote listing in two alternative views, a details tree and an icon list, which sit in a
 * stack and share one model and one selection. Added entries first gather as rows in FPending;
 * Flush moves them to the model in the order FSort describes and then fits the columns. A flush
 * comes from a zero timer, from the end of an update, or from a call that goes through Items(), so
 * row numbers refer to the list with its waiting rows included. Mouse, keyboard, selection and
 * rename events leave through the On... callbacks, and a language change rewrites captions, menus
 * and type texts.
 */
#include "view/FtpListView.h"

#include <QMimeDatabase>

#include <QActionGroup>
#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QHelpEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "engine/FtpNames.h"
#include "ftp/FtpListText.h"
#include "ftp/FtpWaitHook.h"
#include "platform/FileTypes.h"
#include "platform/TextLookup.h"

namespace {

const QString ParentDirName = QStringLiteral("..");

// Wall-clock milliseconds after the date-time origin, 30 Dec 1899 00:00; NoDate when the
// listing gave no date or one at or before the origin.
qint64 DateMSecsOf(const QDateTime& modified) {
    if (!modified.isValid())
        return TFtpListRow::NoDate;
    // The Julian day of the origin is worked out once; subtracting it turns a date into whole days
    // since the origin.
    static const qint64 originDay = QDate(1899, 12, 30).toJulianDay();
    const qint64 days = modified.date().toJulianDay() - originDay;
    // Day 0 still counts when its time is past midnight: 30 Dec 1899 06:00 gives 21600000, while
    // 00:00 of that day gives NoDate.
    if (days <= 0 && (days < 0 || modified.time().msecsSinceStartOfDay() == 0))
        return TFtpListRow::NoDate;
    // The date and time are taken as they read, with no zone conversion. 1 Jan 1900 12:00 is day
    // 2, so 2 * 86400000 + 43200000 = 216000000. The product is 64-bit because days is.
    return days * 86400000 + modified.time().msecsSinceStartOfDay();
}

// The details view: type-ahead looks for names whatever cell was clicked last; Qt's own search
// looks in the current index's column (a Date or a Type).
class TDetailsTree : public QTreeView {
public:
    void keyboardSearch(const QString& search) override {
        const QModelIndex current = currentIndex();
        // NoUpdate moves the current index alone: the selected rows stay selected while the search
        // column becomes Name.
        if (current.isValid() && current.column() != TFtpListModel::NameColumn)
            selectionModel()->setCurrentIndex(current.siblingAtColumn(TFtpListModel::NameColumn),
                                              QItemSelectionModel::NoUpdate);
        QTreeView::keyboardSearch(search);
    }
};

// The icon styles: a name that the cell cuts short shows whole in a tooltip.
class TNameTipDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // The option arrives const and without the item's text, so a copy is filled in from the
        // index before anything is measured.
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QStyle* style = view->style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        // The text is measured as one line plus a margin on both sides. With a margin of 3, a text
        // 90 wide needs 96: a text rectangle of 96 shows no tip, one of 95 does.
        const int needed = item.fontMetrics.horizontalAdvance(item.text) + 2 * margin;
        if (needed > textRect.width()) {
            QToolTip::showText(event->globalPos(), item.text, view, textRect);
        } else {
            // A tip left over from a neighbouring item must not linger over a name that fits.
            QToolTip::hideText();
        }
        // The event counts as handled in both cases, so the base delegate does not go on to show a
        // tip of its own.
        return true;
    }
};

} // namespace

TFtpListView::TFtpListView(QWidget* owner) : QWidget(owner) {
    setObjectName(QStringLiteral("InternalListView"));
    FModel = new TFtpListModel(this);
    // A finished rename comes here from the model. With a handler set, the handler decides what
    // becomes of the text and nothing is stored here; without one the new caption goes straight
    // into the model.
    FModel->OnEdited = [this](int item, QString& text) {
        if (OnEdited)
            OnEdited(item, text);
        else
            FModel->SetCaption(item, text);
    };
    // One selection model serves both views, so the selected and the current item survive a change
    // of view style.
    FSelection = new QItemSelectionModel(FModel, this);
    connect(FSelection, &QItemSelectionModel::selectionChanged, this, [this] {
        if (OnItemStateChange)
            OnItemStateChange();
    });
    // The current item can move without the selection changing, for example with Ctrl and an arrow
    // key, so this signal is reported as well.
    connect(FSelection, &QItemSelectionModel::currentChanged, this, [this] {
        if (OnItemStateChange)
            OnItemStateChange();
    });

    FDetails = new TDetailsTree;
    FDetails->setRootIsDecorated(false);
    FDetails->setItemsExpandable(false);
    FDetails->setUniformRowHeights(true);
    FDetails->setAllColumnsShowFocus(true);
    FDetails->setIconSize(QSize(16, 16));
    FDetails->header()->setStretchLastSection(false);
    FDetails->header()->setSectionsClickable(true);
    FDetails->header()->setSectionsMovable(false);
    FDetails->header()->setSortIndicatorShown(true);
    ShowSortIndicator();
    connect(FDetails->header(), &QHeaderView::sectionClicked, this, &TFtpListView::ColumnClick);
    // Only widths the user drags are remembered. Code that resizes a column raises FSizingColumns
    // first, and the width test drops the zero that a section reports when it is hidden.
    connect(FDetails->header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (FSizingColumns == 0 && column >= 0 && column < TFtpListModel::ColumnCount && width > 0)
            FUserWidth[column] = width;
    });

    FIcons = new QListView;
    FIcons->setUniformItemSizes(true);
    FIcons->setResizeMode(QListView::Adjust);
    FIcons->setMovement(QListView::Static);
    FIcons->setLayoutMode(QListView::Batched);
    FIcons->setItemDelegate(new TNameTipDelegate(FIcons));

    SetUpView(FDetails);
    SetUpView(FIcons);
    // The event filter recognises mouse events by comparing with these two pointers.
    FDetailsViewport = FDetails->viewport();
    FIconsViewport = FIcons->viewport();

    // Adding the views to the stack makes it their owner, which is why the destructor has just the
    // stack to delete.
    FStack = new QStackedWidget(this);
    FStack->addWidget(FIcons);
    FStack->addWidget(FDetails);
    FStack->setCurrentWidget(FDetails);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FStack);

    // The list fills its parent.
    if (owner && owner->layout())
        owner->layout()->addWidget(this);
}

TFtpListView::~TFtpListView() {
    // Tearing down the views still sends events and selection signals. The flag makes eventFilter
    // return at once, and the callbacks are emptied before ClearItems so that it cannot call into
    // an owner that may itself be half destroyed. All this has to happen in the body, while the
    // members that eventFilter reads still exist.
    FDestroying = true;
    OnItemStateChange = nullptr;
    OnKeyDown = nullptr;
    ClearItems();
    delete FStack; // the views go before the model and the selection they show
}

// Gives either view the same model, selection, editing rules and event routes; whatever is set
// here must suit both the tree and the icon list.
void TFtpListView::SetUpView(QAbstractItemView* view) {
    // setModel creates a selection model for the view, and setSelectionModel replaces it without
    // deleting it. The old one is fetched between the two calls so that it can be freed. The order
    // matters too, since a view accepts only a selection model that works on its own model.
    QItemSelectionModel* ownSelection = nullptr;
    view->setModel(FModel);
    ownSelection = view->selectionModel();
    view->setSelectionModel(FSelection);
    delete ownSelection;
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Editing by mouse stays off until SetReadOnly(false) sets other triggers.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Keys are delivered to the view itself but mouse events to its viewport, so the filter has to
    // sit on both.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    view->viewport()->setMouseTracking(true); // OnMouseMove also without a held button
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint& position) { ShowPopup(view, position); });
    connect(view, &QAbstractItemView::doubleClicked, this, [this] {
        // The view reports double clicks of any button; opening is for the left one.
        if (FDoubleClickButton != Qt::LeftButton || !OnDoubleClick)
            return;
        // The first click on a selected item arms the view's delayed name editor, which the
        // view disarms only after this signal: while the command runs (a dialog's event loop
        // among it) the editor must not open on the item and turn typing into a rename.
        const QPointer<TFtpListModel> model = FModel;
        // The command may destroy this list. After OnDoubleClick returns, only the guarded local
        // pointer is touched, and the hold is released only if the model still exists.
        model->HoldEditing(true);
        OnDoubleClick();
        if (model)
            model->HoldEditing(false);
    });
    connect(view, &QAbstractItemView::clicked, this, [this] {
        if (OnClick)
            OnClick();
    });
}

void TFtpListView::ShowPopup(QAbstractItemView* view, const QPoint& position) {
    // The view gives the position in viewport coordinates, so the viewport does the mapping;
    // mapping from the view would be off by the header's height in the details style.
    if (FPopupMenu)
        FPopupMenu->popup(view->viewport()->mapToGlobal(position));
}

bool TFtpListView::eventFilter(QObject* watched, QEvent* event) {
    if (FDestroying)
        return false;
    // A key press is offered to OnKeyDown first; if it returns true the view never sees the key,
    // otherwise the view handles it as usual. Keys typed in the name editor are not offered.
    if (event->type() == QEvent::KeyPress && (watched == FDetails || watched == FIcons)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (OnKeyDown && !KeyFromNameEditor(static_cast<QAbstractItemView*>(watched)) &&
            OnKeyDown(key->key(), key->modifiers()))
            return true;
    } else if (event->type() == QEvent::KeyRelease && (watched == FDetails || watched == FIcons)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A held key sends repeated releases marked as auto-repeat; only the real one is reported.
        // Unlike a press, a release cannot be swallowed by the callback.
        if (!key->isAutoRepeat() && OnKeyUp && !KeyFromNameEditor(static_cast<QAbstractItemView*>(watched)))
            OnKeyUp(key->key(), key->modifiers());
    } else if (watched == FDetailsViewport || watched == FIconsViewport) {
        // The doubleClicked signal does not say which button was used. The filter runs before the
        // view handles the event, so the button is already stored when the signal arrives.
        if (event->type() == QEvent::MouseButtonDblClick)
            FDoubleClickButton = static_cast<QMouseEvent*>(event)->button();
        // The second press of a double click comes as MouseButtonDblClick, so OnMouseDown is not
        // called for it.
        const std::function<void(QMouseEvent*)>* hook = nullptr;
        if (event->type() == QEvent::MouseButtonPress)
            hook = &OnMouseDown;
        else if (event->type() == QEvent::MouseMove)
            hook = &OnMouseMove;
        else if (event->type() == QEvent::MouseButtonRelease)
            hook = &OnMouseUp;
        if (hook && *hook) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Callbacks get positions relative to this whole widget, not to the viewport,
            // whichever view is shown. The translated event lives on the stack and is valid only
            // during the call; the view still receives the original one.
            const QPointF position = mapFromGlobal(mouse->globalPosition());
            QMouseEvent local(mouse->type(), position, mouse->globalPosition(), mouse->button(),
                              mouse->buttons(), mouse->modifiers());
            (*hook)(&local);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A key released in the in-place name editor edits the name; should the editor leave it
// unhandled, it travels on to the view and must not reach the list's own keys.
bool TFtpListView::KeyFromNameEditor(QAbstractItemView* view) {
    // The editor is a child of the view, so focus on a descendant means a name is being edited,
    // while focus on the view itself does not.
    const QWidget* focus = QApplication::focusWidget();
    return focus && focus != view && view->isAncestorOf(focus);
}

QAbstractItemView* TFtpListView::CurrentView() const {
    return FViewStyle == vsReport ? static_cast<QAbstractItemView*>(FDetails) : FIcons;
}

// ---- items -------------------------------------------------------------------------------

void TFtpListView::ClearItems() {
    // Removing selected or focused items changes their state, so the flags must then stop
    // describing them; with nothing selected or focused no item's state changes, and the
    // flags keep their values (all false before the first change of selection).
    const bool stateChanges = FSelection->hasSelection() || FSelection->currentIndex().isValid();
    // Whether anything was selected or current had to be read before this point, because clearing
    // the model loses it. Waiting rows are dropped as well, or a flush already posted would bring
    // them back.
    FPending.clear();
    FPending.shrink_to_fit();
    FPendingInOrder = true;
    FModel->Clear();
    if (stateChanges)
        UpdateSelectionState();
}

void TFtpListView::ScheduleFlush() {
    // Many added rows share one posted flush. While an update is open none is posted, since
    // EndUpdate flushes when the outermost one closes.
    if (FUpdateCount > 0 || FFlushPosted)
        return;
    FFlushPosted = true;
    // The timer fires once control is back in the event loop, and not at all if this list is
    // destroyed first. If an update was opened in the meantime, the rows keep waiting for its end.
    QTimer::singleShot(0, this, [this] {
        FFlushPosted = false;
        if (FUpdateCount == 0)
            Flush();
    });
}

// Added rows reach the model in the current order, so the list always stands as the "Order"
// menu and the header say: a fresh listing is sorted before the model sees it (one reset and
// no reordering), rows added to a shown list are sorted in with it.
void TFtpListView::Flush() {
    if (FPending.empty())
        return;
    // The waiting rows are taken out before the model is touched. SortItems below calls Items(),
    // which calls Flush again; that inner call finds FPending empty and returns instead of
    // appending the rows twice.
    std::vector<TFtpListRow> rows;
    rows.swap(FPending);
    const bool fresh = FModel->Count() == 0;
    if (fresh && !FPendingInOrder)
        FSort.SortRows(rows);
    FPendingInOrder = true;
    FModel->Append(std::move(rows));
    // With rows already shown, the new ones are appended at the end and the whole model is sorted,
    // so existing rows can change their numbers.
    if (!fresh)
        SortItems();
    FitColumns();
}

void TFtpListView::ReserveItems(int count) {
    if (count > 0)
        FPending.reserve(FPending.size() + size_t(count));
}

// Updates nest. An open one holds back the posted flush only: a call that goes through Items()
// still hands the waiting rows to the model at once.
void TFtpListView::BeginUpdate() {
    ++FUpdateCount;
}

void TFtpListView::EndUpdate() {
    // A surplus EndUpdate is ignored, so the count never drops below zero.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Flush();
}

void TFtpListView::AddListingItem(const TFtpListItem& entry) {
    // The listing's own entries for the folder and its parent are dropped; the parent row is added
    // by AddParentDirItem.
    if (FtpListText::IsSelfOrParentName(entry.FileName))
        return;
    TFtpListRow row;
    {
        // The new object belongs to this block: its contents are moved into the row and the
        // emptied shell is freed at the closing brace.
        const std::unique_ptr<TExtraFileData> made(NewExtraFileData(entry));
        row.Data = std::move(*made);
    }
    row.Caption = entry.FileName;
    TExtraFileData& data = row.Data;
    if (data.IsDirectory) {
        ++FFolderCount;
        data.Size = -1; // folders precede every file in ascending size order
    } else {
        ++FFileCount;
        // A link's listed size is that of its target's name, never the file's.
        if (entry.SizeAvail && !data.IsLinkOfUnknownKind) {
            // A listed size of 0 still gets its text but adds nothing to the total. An entry
            // without a size gets neither.
            row.HasSizeText = true;
            if (data.Size > 0)
                FTotalSize = TFtpNames::AddSizes(FTotalSize, data.Size);
        }
    }
    row.DateMSecs = DateMSecsOf(entry.ModifiedDate);
    row.TypeText = data.IsLinkOfUnknownKind ? LinkTypeText() : GetFileTypeText(data.Name, data.IsDirectory);
    FPending.push_back(std::move(row));
    FPendingInOrder = false;
    ScheduleFlush();
}

void TFtpListView::AddListing(const TFtpListItems& entries, const TFtpWaitHook& hook) {
    ReserveItems(int(entries.size()));
    constexpr qsizetype SliceEntries = 1024;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        AddListingItem(entries[i]);
        // Ticks after each full slice: with 2500 entries after the 1024th and the 2048th, with
        // 1000 entries not at all.
        if (i % SliceEntries == SliceEntries - 1)
            hook.Tick();
    }
    // A fresh list is sorted here, in slices; rows for a list that is shown already are
    // sorted in with it when they reach the model.
    if (FModel->Count() == 0 && !FPendingInOrder) {
        FSort.SortRows(FPending, &hook);
        // Marks the rows as sorted so that Flush passes them on as they are instead of sorting
        // them a second time without ticks.
        FPendingInOrder = true;
    }
}

// Adds the ".." row. It is not counted as a folder, and its type text stays empty, by which
// RetranslateTypeTexts knows to leave it alone. It may be added at any time, as sorting brings it
// to the top.
void TFtpListView::AddParentDirItem() {
    TFtpListRow row;
    row.Data.Name = ParentDirName;
    row.Data.IsDirectory = true;
    row.Data.ImageIndex = TFileTypes::FolderIconIndex;
    row.Caption = ParentDirName;
    FPending.push_back(std::move(row));
    FPendingInOrder = false;
    ScheduleFlush();
}

TFtpListModel& TFtpListView::Items() {
    // Rows still waiting are merged in first. A row number obtained before rows were added may
    // therefore name another row after this call.
    Flush();
    return *FModel;
}

int TFtpListView::ItemCount() {
    return Items().Count();
}

QString TFtpListView::ItemCaption(int item) {
    return Items().Row(item).Caption;
}

TExtraFileData* TFtpListView::ItemData(int item) {
    // This points into the model's own row, not to a copy, so use it before rows are added,
    // removed or reordered.
    return &Items().Row(item).Data;
}

QString TFtpListView::SubItemText(int item, int subIndex) {
    return Items().SubText(item, subIndex);
}

void TFtpListView::SetItemCaption(int item, const QString& caption) {
    Items().SetCaption(item, caption);
}

void TFtpListView::SetItemTypeText(int item, const QString& text) {
    Items().SetTypeText(item, text);
}

void TFtpListView::DeleteItem(int item) {
    Items().RemoveRow(item);
}

void TFtpListView::SetItemImageIndex(int item, int imageIndex) {
    Items().SetImageIndex(item, imageIndex);
}

QString TFtpListView::LinkTypeText() {
    // Looked up on first use and kept for the rest of the run; "Link" serves when the MIME
    // database has no description.
    static const QString text = [] {
        const QString comment = QMimeDatabase().mimeTypeForName(QStringLiteral("inode/symlink")).comment();
        return comment.isEmpty() ? QStringLiteral("Link") : comment;
    }();
    return text;
}

QString TFtpListView::GetFileTypeText(const QString& fileName, bool isFolder) {
    return TFileTypes::Instance().TypeText(fileName, isFolder);
}

// ---- columns, styles, menus --------------------------------------------------------------

void TFtpListView::ApplyColumnWidth(int column, int width, bool autoWidth, bool connected) {
    // Marks the resizing below as the program's own, so that it is not stored as a user's width.
    // It is a counter because FitColumns raises it again inside this call, and the local object
    // lowers it on the early return as well.
    ++FSizingColumns;
    struct TSized {
        int& Count;
        ~TSized() { --Count; }
    } sized{FSizingColumns};
    // The column has to be visible before FitColumns runs, because that skips hidden ones.
    FDetails->setColumnHidden(column, false);
    if (!autoWidth) {
        FColumnFit[column] = cfFixed;
        // A width the user has dragged wins over the default: with a default of 150 and a stored
        // 220 the column gets 220, with a stored 0 it gets 150.
        FDetails->header()->resizeSection(column, FUserWidth[column] > 0 ? FUserWidth[column] : width);
        return;
    }
    // Without a connection there are no contents worth measuring, so the column takes the width of
    // its header.
    FColumnFit[column] = connected ? cfContents : cfHeader;
    FitColumns();
}

void TFtpListView::FitColumns() {
    ++FSizingColumns;
    struct TSized {
        int& Count;
        ~TSized() { --Count; }
    } sized{FSizingColumns};
    for (int column = 0; column < TFtpListModel::ColumnCount; ++column) {
        if (FDetails->isColumnHidden(column))
            continue;
        // Fixed columns match neither case and keep their width, which lets Flush call this after
        // every batch of rows.
        if (FColumnFit[column] == cfContents)
            FDetails->resizeColumnToContents(column);
        else if (FColumnFit[column] == cfHeader)
            FDetails->header()->resizeSection(column, FDetails->header()->sectionSizeHint(column));
    }
}

namespace {

TTextId ColumnCaptionId(int column) {
    switch (column) {
    case TFtpListModel::SizeColumn:
        return TFernviewText::Id("Size");
    case TFtpListModel::DateColumn:
        return TFernviewText::Id("Date");
    case TFtpListModel::TypeColumn:
        return TFernviewText::Id("Type");
    default:
        return TFernviewText::Id("Name");
    }
}

} // namespace

void TFtpListView::ApplyViewOptions(bool connected, const TOptionsView& options) {
    Flush(); // widths that fit the contents measure every added entry
    const bool autoWidth = options.AutoWidth;
    const auto setCaption = [this](int column) {
        FModel->SetColumnCaption(column, FernviewText(ColumnCaptionId(column)));
    };
    setCaption(TFtpListModel::NameColumn);
    ApplyColumnWidth(TFtpListModel::NameColumn, 150, autoWidth, connected);

    // An optional column gets its caption when it is first shown. RetranslateColumnCaptions relies
    // on this, taking an empty caption as never shown.
    if (options.VisibleColumns.Contains(vcSize)) {
        FModel->SetColumnAlignment(TFtpListModel::SizeColumn, Qt::AlignRight);
        setCaption(TFtpListModel::SizeColumn);
        // Size passes false for autoWidth, so it keeps a fixed or user-given width even when the
        // other columns fit themselves.
        ApplyColumnWidth(TFtpListModel::SizeColumn, 100, false, connected);
    } else {
        FDetails->setColumnHidden(TFtpListModel::SizeColumn, true);
    }
    if (options.VisibleColumns.Contains(vcDate)) {
        setCaption(TFtpListModel::DateColumn);
        // The default is never below 100: samples that need 118 give 118, samples that need 80
        // give 100. It matters only when automatic width is off and the user has set none.
        ApplyColumnWidth(TFtpListModel::DateColumn, qMax(100, DateColumnWidth()), autoWidth, connected);
    } else {
        FDetails->setColumnHidden(TFtpListModel::DateColumn, true);
    }
    if (options.VisibleColumns.Contains(vcType)) {
        setCaption(TFtpListModel::TypeColumn);
        ApplyColumnWidth(TFtpListModel::TypeColumn, 250, autoWidth, connected);
    } else {
        FDetails->setColumnHidden(TFtpListModel::TypeColumn, true);
    }
}

// Captions given so far take the new language; a column never shown keeps none.
void TFtpListView::RetranslateColumnCaptions() {
    for (int column = 0; column < TFtpListModel::ColumnCount; ++column)
        if (!FModel->ColumnCaption(column).isEmpty())
            FModel->SetColumnCaption(column, FernviewText(ColumnCaptionId(column)));
}

// Type texts without a registered description ("TXT File") are the program's own. Rows
// still waiting to be shown are given the new texts too; a list in type order is sorted
// anew, unless it is being filled, which sorts it when it ends.
void TFtpListView::RetranslateTypeTexts() {
    // This comes before the loops because they ask TFileTypes for each text again.
    TFileTypes::Instance().ForgetTypeTexts();
    const auto typeText = [](const TFtpListRow& row) {
        return row.Data.IsLinkOfUnknownKind ? LinkTypeText() : GetFileTypeText(row.Data.Name, row.Data.IsDirectory);
    };
    for (TFtpListRow& row : FPending)
        if (!row.TypeText.isEmpty())
            row.TypeText = typeText(row);
    FModel->SetTypeTexts(typeText);
    if (SortKey() != skType)
        return;
    // Waiting rows may have been sorted by their old type texts, so they must be sorted again
    // before they reach the model.
    if (!FPending.empty())
        FPendingInOrder = false;
    if (FUpdateCount == 0 && FModel->Count() > 1)
        SortItems();
}

void TFtpListView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        FModel->TakeLocale();
        RetranslateColumnCaptions();
        RetranslateChoiceMenus();
        RetranslateTypeTexts();
    }
    QWidget::changeEvent(event);
}

// What a Date cell needs to show a date with its time whole, in the list's font: the widest
// sample text and the margins the style puts around an item's text.
int TFtpListView::DateColumnWidth() const {
    const QFontMetrics metrics(FDetails->font());
    int widest = 0;
    for (const QString& text : FModel->DateTextSamples())
        widest = qMax(widest, metrics.horizontalAdvance(text));
    const int margin = FDetails->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, FDetails) + 1;
    // With a widest sample of 104 and a margin of 3 this gives 104 + 6 + 2 = 112.
    return widest + 2 * margin + 2;
}

QList<int> TFtpListView::UserColumnWidths() const {
    return QList<int>(std::begin(FUserWidth), std::end(FUserWidth));
}

void TFtpListView::SetUserColumnWidths(const QList<int>& widths) {
    // A list of any length is accepted: missing columns and widths of zero or less leave the
    // present value, and extra entries are ignored.
    for (int column = 0; column < TFtpListModel::ColumnCount && column < widths.size(); ++column) {
        if (widths[column] <= 0)
            continue;
        FUserWidth[column] = widths[column];
        // A hidden or self-fitting column just stores the width; ApplyColumnWidth uses it once the
        // column is shown with a fixed width.
        if (FColumnFit[column] == cfFixed && !FDetails->isColumnHidden(column)) {
            ++FSizingColumns;
            FDetails->header()->resizeSection(column, widths[column]);
            --FSizingColumns;
        }
    }
}

int TFtpListView::ColumnWidth(int column) const {
    return FDetails->isColumnHidden(column) ? 0 : FDetails->header()->sectionSize(column);
}

void TFtpListView::SetViewStyle(TViewStyle style) {
    // Set first, because CurrentView() below chooses the view by it.
    FViewStyle = style;
    switch (style) {
    case vsIcon:
        FIcons->setViewMode(QListView::IconMode);
        FIcons->setIconSize(QSize(32, 32));
        FIcons->setGridSize(QSize(96, 64));
        FIcons->setWordWrap(true);
        break;
    case vsSmallIcon:
    case vsList:
        // Small icons run in rows, the list style in columns.
        FIcons->setViewMode(QListView::ListMode);
        // An empty size turns off the grid that the large icon style turned on.
        FIcons->setGridSize(QSize());
        FIcons->setFlow(style == vsSmallIcon ? QListView::LeftToRight : QListView::TopToBottom);
        FIcons->setWrapping(true);
        FIcons->setWordWrap(false);
        FIcons->setIconSize(QSize(16, 16));
        break;
    case vsReport:
        break;
    }
    FIcons->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Keeps the menu in step when the style is set from code. setChecked does not emit triggered,
    // so this does not call SetViewStyle again.
    if (FViewMenu)
        for (QAction* action : FViewMenu->actions())
            if (action->data().toInt() == int(style))
                action->setChecked(true);
    // Focus is read before the switch, as the page that gets hidden loses it; without this the
    // keyboard would stop working in the list after a change of style.
    const bool hadFocus = FStack->currentWidget() && FStack->currentWidget()->hasFocus();
    FStack->setCurrentWidget(CurrentView());
    if (hadFocus)
        CurrentView()->setFocus();
}

QMenu* TFtpListView::NewChoiceMenu(TTextId title, QWidget* owner,
                                   const std::vector<std::pair<TTextId, int>>& items, int checked,
                                   std::function<void(int value)> chosen) {
    auto* menu = new QMenu(FernviewText(title), owner);
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    // The text ids are stored in the order of the actions, and RetranslateChoiceMenus pairs them
    // by position. Insert no action between them later.
    TChoiceMenuTexts texts{menu, title, {}};
    for (const auto& [caption, value] : items) {
        QAction* action = menu->addAction(FernviewText(caption));
        texts.Items.push_back(caption);
        action->setCheckable(true);
        action->setChecked(value == checked);
        // The value travels in the action's data, where the handler below and the loops that check
        // the current entry read it.
        action->setData(value);
        group->addAction(action);
    }
    connect(group, &QActionGroup::triggered, this, [chosen = std::move(chosen)](QAction* action) {
        action->setChecked(true);
        chosen(action->data().toInt());
    });
    FChoiceMenuTexts.push_back(std::move(texts));
    return menu;
}

void TFtpListView::RetranslateChoiceMenus() {
    for (const TChoiceMenuTexts& texts : FChoiceMenuTexts) {
        if (!texts.Menu)
            continue;
        texts.Menu->setTitle(FernviewText(texts.Title));
        const QList<QAction*> actions = texts.Menu->actions();
        // Stops at the shorter of the two lists, so actions appended to the menu after its
        // creation keep their own text.
        for (size_t item = 0; item < texts.Items.size() && item < size_t(actions.size()); ++item)
            actions[qsizetype(item)]->setText(FernviewText(texts.Items[item]));
    }
}

QMenu* TFtpListView::CreateViewMenu(QWidget* owner) {
    FViewMenu = NewChoiceMenu(TFernviewText::Id("View"), owner,
                              {{TFernviewText::Id("Large icons"), vsIcon},
                               {TFernviewText::Id("Small icons"), vsSmallIcon},
                               {TFernviewText::Id("List"), vsList},
                               {TFernviewText::Id("Details"), vsReport}},
                              vsReport, [this](int style) { SetViewStyle(TViewStyle(style)); });
    return FViewMenu;
}

QMenu* TFtpListView::CreateOrderMenu() {
    // The entries stand in a different sequence from the enum, Size before Date; that is harmless
    // because each carries its key as a value.
    FOrderMenu = NewChoiceMenu(TFernviewText::Id("Order"), this,
                               {{TFernviewText::Id("by Name"), skName},
                                {TFernviewText::Id("by Size"), skSize},
                                {TFernviewText::Id("by Date"), skDate},
                                {TFernviewText::Id("by Type"), skType}},
                               skName, [this](int key) { ChooseOrder(TListSortKey(key)); });
    return FOrderMenu;
}

// ---- sorting -----------------------------------------------------------------------------

int TFtpListView::CompareItems(int item1, int item2) {
    TFtpListModel& items = Items();
    return FSort.Compare(items.Row(item1), items.Row(item2));
}

void TFtpListView::SortItems() {
    TFtpListModel& items = Items();
    // Element i of the order is the row that goes to place i: names b, c, a in ascending order
    // give 2, 0, 1. The order is computed after Items() has flushed, so it covers every row the
    // model holds.
    items.Reorder(FSort.Order(items));
    ShowSortIndicator();
}

void TFtpListView::ShowSortIndicator() {
    const TListSortKey key = FSort.Key();
    // This only draws the arrow. The tree's own sorting is not enabled, so the rows move through
    // SortItems alone.
    FDetails->header()->setSortIndicator(TFtpListSort::ColumnOfKey(key),
                                         FSort.Descending(key) ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TFtpListView::SetSortState(TListSortKey key, const bool (&descending)[skType + 1]) {
    FSort.SetState(key, descending);
    if (FOrderMenu)
        for (QAction* action : FOrderMenu->actions())
            if (action->data().toInt() == int(key))
                action->setChecked(true);
    SortItems();
}

void TFtpListView::ChooseOrder(TListSortKey key) {
    // Rows waiting under the former key need no special care: SortItems first flushes them and
    // then sorts the whole model by the new one.
    FSort.Choose(key);
    SortItems();
}

void TFtpListView::ColumnClick(int column) {
    // The column indexes the key table, so numbers outside the known columns are turned away
    // first.
    if (column < 0 || column >= TFtpListModel::ColumnCount)
        return;
    FSort.Click(TFtpListSort::KeyOfColumn(column));
    SortItems();
}

// ---- selection ---------------------------------------------------------------------------

std::vector<int> TFtpListView::SelectedRows() {
    Items(); // a selection indexes rows: pending ones first become rows
    std::vector<int> rows;
    for (const QItemSelectionRange& range : FSelection->selection()) {
        // A range counts only if it covers the Name column, the same cell that IsItemSelected asks
        // about.
        if (range.left() > TFtpListModel::NameColumn || range.right() < TFtpListModel::NameColumn)
            continue;
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    }
    // Ranges come in no particular order and may overlap. Ranges 7 to 8 and 2 to 3 yield 2, 3, 7,
    // 8, each row once and in list order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

bool TFtpListView::IsItemSelected(int item) {
    return FSelection->isSelected(Items().index(item, TFtpListModel::NameColumn));
}

void TFtpListView::SetItemSelected(int item, bool selected) {
    // The Rows flag widens the change to all columns, so the details view marks the full line.
    FSelection->select(Items().index(item, TFtpListModel::NameColumn),
                       (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                           QItemSelectionModel::Rows);
}

void TFtpListView::ClearSelection() {
    // The current item stays where it is; only the selection goes.
    FSelection->clearSelection();
}

int TFtpListView::SelectedItem() {
    const std::vector<int> rows = SelectedRows();
    // The rows are ascending, so this is the topmost selected one, or -1 when nothing is selected.
    return rows.empty() ? -1 : rows.front();
}

void TFtpListView::GetSelectedNames(QString& folders, QString& files, qint64& sizeKB) {
    folders.clear();
    files.clear();
    sizeKB = 0;
    static const QString lineEnd = QStringLiteral("\r\n");
    // Each name is followed by a line end, the last one too: a.txt and b.txt give
    // "a.txt\r\nb.txt\r\n". All three results are reset first, so an empty selection returns empty
    // texts and 0.
    for (int row : SelectedRows()) {
        const TExtraFileData& data = Items().Row(row).Data;
        (data.IsDirectory ? folders : files) += data.Name + lineEnd;
        sizeKB = TFtpNames::AddSizes(sizeKB, data.SizeInKB()); // listed sizes are untrusted
    }
}

void TFtpListView::UpdateSelectionState() {
    // The pointers refer to rows inside the model. SelectedRows has already flushed, so the later
    // Items() calls move nothing while they are collected.
    std::vector<const TExtraFileData*> selected;
    for (int row : SelectedRows())
        selected.push_back(&Items().Row(row).Data);
    FSelectionState = TFtpSelectionState::Of(selected);
}

// ---- editing -----------------------------------------------------------------------------

void TFtpListView::SetReadOnly(bool readOnly) {
    // Two settings work together: the model's flag decides whether a name may be edited, which
    // EditItem checks too, and the triggers decide whether a click on an already selected item
    // starts the editor.
    FModel->SetEditable(!readOnly);
    const auto triggers = readOnly ? QAbstractItemView::NoEditTriggers : QAbstractItemView::SelectedClicked;
    FDetails->setEditTriggers(triggers);
    FIcons->setEditTriggers(triggers);
}

bool TFtpListView::EditItem(int item) {
    TFtpListModel& items = Items();
    if (ReadOnly() || item < 0 || item >= items.Count())
        return false;
    const QModelIndex index = items.index(item, TFtpListModel::NameColumn);
    if (!items.IsEditable(index))
        return false;
    // Makes the item current without changing what is selected.
    FSelection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    // Opens the editor in the visible view and returns at once; true means that editing was
    // requested, and the new name arrives later through the model's OnEdited.
    CurrentView()->edit(index);
    return true;
}
