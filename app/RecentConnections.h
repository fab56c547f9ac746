#pragma once
#include <QString>
#include <QStringList>

// The settings files loaded or saved last, newest first, that the "File" menu offers again.
// Kept in section "RECENT" of the default settings file as "FILE1" to "FILE8"; an empty or
// missing key ends nothing, it is just skipped.
class TRecentConnections {
public:
    static constexpr int MaxCount = 8;

    static QStringList Read(const QString& defaultSettingsFile);
    // Writes all eight keys, empty ones after the list; raises EIniFileError when the file
    // cannot be written.
    static void Write(const QString& defaultSettingsFile, const QStringList& files);

    // The list with file first: an entry naming the same file (as an absolute path) moves to
    // the top, and what passes the eighth place goes.
    static QStringList WithFile(const QStringList& files, const QString& file);
    static QStringList WithoutFile(const QStringList& files, const QString& file);
    static bool SameFile(const QString& a, const QString& b);
};
