#pragma once
#include <QHash>
#include <QMimeDatabase>
#include <QString>
#include <QStringList>

// File-type service: maps an entry name to an icon index, a type description and the type
// text that lists show, by its name alone (shared-mime-info globs), never touching the disk.
// Icon indexes point into one process-wide list of icon names that the views turn into icons;
// index 0 is the folder. What the database answered is remembered here, in one memo, since it
// answers slowly (it checks its files and the user's languages on every question).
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
    // The type text of a listed entry: the description registered for folders, or for the
    // extension (the part from the last "." on); without one, the extension without its dot
    // in upper case followed by " File" ("TXT File"), or just "File" without an extension.
    QString TypeText(const QString& fileName, bool isFolder);
    // Drops the remembered type texts, so that they are made anew in a new language.
    void ForgetTypeTexts();

private:
    // What is known of one name key; filled in as it is asked for.
    struct TKnownType {
        QMimeType Type;
        int IconIndex = -1;
        bool HasDescription = false;
        QString Description;
        QString TypeText; // of a key made from an extension ("file.gz"); empty until asked for
    };

    TFileTypes();
    TKnownType& Known(const QString& key);
    const QString& DescriptionOf(TKnownType& known);
    // The description registered for folders, else the fallback text of the extension.
    static QString FolderTypeText();
    int IndexOfIcon(const QString& iconName, const QString& genericName);

    QMimeDatabase FMimeDatabase;
    QStringList FIconNames;
    QStringList FGenericIconNames;
    QHash<QString, int> FIndexByIconName;
    QHash<QString, TKnownType> FKnown;
};

// Turns the ASCII letters a-z to upper case and leaves every other character as it is, so
// that type texts and the name order do not depend on the locale.
QString AsciiUpper(QString text);
