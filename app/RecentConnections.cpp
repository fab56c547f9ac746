#include "app/RecentConnections.h"

#include <QFileInfo>

#include "app/IniFile.h"

namespace {
const QString RecentSection = QStringLiteral("RECENT");

QString KeyOf(int place) {
    return QStringLiteral("FILE%1").arg(place + 1);
}
} // namespace

QStringList TRecentConnections::Read(const QString& defaultSettingsFile) {
    const TIniFile ini(defaultSettingsFile);
    QStringList files;
    for (int place = 0; place < MaxCount; ++place) {
        const QString file = ini.ReadString(RecentSection, KeyOf(place), QString());
        if (!file.isEmpty())
            files = WithoutFile(files, file) << file;
    }
    return files;
}

void TRecentConnections::Write(const QString& defaultSettingsFile, const QStringList& files) {
    TIniFile ini(defaultSettingsFile);
    for (int place = 0; place < MaxCount; ++place)
        ini.WriteString(RecentSection, KeyOf(place), files.value(place));
}

bool TRecentConnections::SameFile(const QString& a, const QString& b) {
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

QStringList TRecentConnections::WithoutFile(const QStringList& files, const QString& file) {
    QStringList rest;
    for (const QString& entry : files)
        if (!SameFile(entry, file))
            rest << entry;
    return rest;
}

QStringList TRecentConnections::WithFile(const QStringList& files, const QString& file) {
    QStringList result = WithoutFile(files, file);
    result.prepend(file);
    while (result.size() > MaxCount)
        result.removeLast();
    return result;
}
