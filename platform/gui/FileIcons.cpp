#include "platform/gui/FileIcons.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QStyle>

#include "platform/FileTypes.h"

TFileIcons& TFileIcons::Instance() {
    static TFileIcons instance;
    return instance;
}

QIcon TFileIcons::Icon(int index) {
    if (index < 0 || index >= TFileTypes::Instance().IconCount())
        index = -1;
    const int slot = index + 1; // slot 0 holds the icon of unknown indexes
    if (slot >= FIcons.size())
        FIcons.resize(slot + 1);
    QIcon& icon = FIcons[slot];
    if (icon.isNull())
        icon = Load(index);
    return icon;
}

QIcon TFileIcons::Load(int index) const {
    const bool isFolder = index == TFileTypes::FolderIconIndex;
    QIcon source;
    const QString name = TFileTypes::Instance().IconName(index);
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        source = QIcon::fromTheme(name);
    const QString generic = TFileTypes::Instance().GenericIconName(index);
    if (source.isNull() && !generic.isEmpty() && QIcon::hasThemeIcon(generic))
        source = QIcon::fromTheme(generic);
    if (source.isNull()) {
        QFileIconProvider provider;
        source =
            provider.icon(isFolder ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
    }
    if (source.isNull() && qApp)
        source = QApplication::style()->standardIcon(isFolder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    // Render both sizes once, so painting never goes back to the theme lookup.
    QIcon rendered;
    for (int size : {SmallSize, LargeSize}) {
        const QPixmap pixmap = source.pixmap(size, size);
        if (!pixmap.isNull())
            rendered.addPixmap(pixmap);
    }
    return rendered.isNull() ? source : rendered;
}
