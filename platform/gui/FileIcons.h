#pragma once
#include <QIcon>
#include <QVector>

// Icons for the icon indexes of TFileTypes, loaded once per index and shared by every view:
// the desktop theme's icon for the MIME icon name, else the theme's generic icon, else the
// style's folder or file icon (a desktop without an icon theme still shows both kinds).
class TFileIcons {
public:
    static constexpr int LargeSize = 32;
    static constexpr int SmallSize = 16;

    static TFileIcons& Instance();

    // The icon of an index, holding a LargeSize and a SmallSize pixmap; the file icon for an
    // unknown index.
    QIcon Icon(int index);
    QIcon Large(int index) { return QIcon(Icon(index).pixmap(LargeSize)); }
    QIcon Small(int index) { return QIcon(Icon(index).pixmap(SmallSize)); }

private:
    TFileIcons() = default;
    QIcon Load(int index) const;

    QVector<QIcon> FIcons; // by index; null until first asked for
};
