#pragma once
#include <QHash>
#include <QMimeDatabase>
#include <QString>
#include <QStringList>

// File-type service: maps an entry name to an icon index and a type description by its
// name alone (shared-mime-info globs), never touching the disk. Icon indexes point into one
// process-wide list of icon names that the views turn into icons; index 0 is the folder.
class TFileTypes {
public:
    static TFileTypes& Instance();

    static constexpr int FolderIconIndex = 0;

    int IconIndex(const QString& name, bool isDirectory);
    // Freedesktop icon name of an index ("folder", "text-plain", ...); empty when out of range.
    QString IconName(int index) const;
    // Generic fallback icon name of an index ("text-x-generic", ...).
    QString GenericIconName(int index) const;
    int IconCount() const;
    // Human-readable type description of a file name; empty when the type is unknown.
    QString Description(const QString& name);

private:
    TFileTypes();
    QMimeType MimeTypeOf(const QString& name);
    int IndexOfIcon(const QString& iconName, const QString& genericName);

    QMimeDatabase FMimeDatabase;
    QStringList FIconNames;
    QStringList FGenericIconNames;
    QHash<QString, int> FIndexByIconName;
    QHash<QString, QMimeType> FTypeByKey;
};
