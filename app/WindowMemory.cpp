#include "app/WindowMemory.h"

#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>

#include "app/MainFrm.h"
#include "component/Fernview.h"
#include "view/FtpListView.h"

namespace {

const QString GeometryKey = QStringLiteral("window/geometry");
const QString SplitterKey = QStringLiteral("window/splitter");
const QString ColumnsKey = QStringLiteral("list/columnWidths");
const QString ViewStyleKey = QStringLiteral("list/viewStyle");
const QString SortKeyKey = QStringLiteral("list/sortKey");
const QString DescendingKey = QStringLiteral("list/descending");

constexpr int SortKeyCount = TFtpListView::skType + 1;

} // namespace

QString TWindowMemory::FileName() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/window.ini");
}

void TWindowMemory::Restore(TMainForm& form) {
    const QString fileName = FileName();
    if (fileName.isEmpty())
        return;
    const QSettings settings(fileName, QSettings::IniFormat);
    if (settings.contains(GeometryKey))
        form.restoreGeometry(settings.value(GeometryKey).toByteArray());
    TMwFernview& component = *form.FtpComponent();
    if (settings.contains(SplitterKey))
        component.Splitter()->restoreState(settings.value(SplitterKey).toByteArray());
    TFtpListView& list = *component.ListView();
    QList<int> widths;
    for (const QVariant& width : settings.value(ColumnsKey).toList())
        widths << qBound(0, width.toInt(), 4000);
    list.SetUserColumnWidths(widths);
    bool styleKnown = false;
    const int style = settings.value(ViewStyleKey).toInt(&styleKnown);
    if (styleKnown && style >= TFtpListView::vsIcon && style <= TFtpListView::vsReport)
        list.SetViewStyle(TFtpListView::TViewStyle(style));
    bool keyKnown = false;
    const int key = settings.value(SortKeyKey).toInt(&keyKnown);
    if (keyKnown && key >= 0 && key < SortKeyCount) {
        bool descending[SortKeyCount] = {};
        const QVariantList stored = settings.value(DescendingKey).toList();
        for (int k = 0; k < SortKeyCount && k < stored.size(); ++k)
            descending[k] = stored[k].toBool();
        list.SetSortState(TFtpListView::TListSortKey(key), descending);
    }
}

void TWindowMemory::Save(const TMainForm& form) {
    const QString fileName = FileName();
    if (fileName.isEmpty())
        return;
    QSettings settings(fileName, QSettings::IniFormat);
    settings.setValue(GeometryKey, form.saveGeometry());
    const TMwFernview& component = *form.FtpComponent();
    settings.setValue(SplitterKey, component.Splitter()->saveState());
    const TFtpListView& list = *component.ListView();
    QVariantList widths;
    for (int width : list.UserColumnWidths())
        widths << width;
    settings.setValue(ColumnsKey, widths);
    settings.setValue(ViewStyleKey, int(list.ViewStyle()));
    settings.setValue(SortKeyKey, int(list.SortKey()));
    QVariantList descending;
    for (int k = 0; k < SortKeyCount; ++k)
        descending << list.Sort().Descending(TFtpListView::TListSortKey(k));
    settings.setValue(DescendingKey, descending);
    settings.sync();
}
