#include "tests/support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

QMap<QString, QByteArray> Snapshot(const QString& root) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        entries.insert(relative, QFileInfo(path).isDir() ? QByteArray("<dir>") : ReadFile(path));
    }
    return entries;
}

QStringList FolderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QStringList WireCommands(const QStringList& commands, bool keepType) {
    static const QStringList setUp{QStringLiteral("EPSV"), QStringLiteral("PASV"), QStringLiteral("EPRT"),
                                   QStringLiteral("PORT")};
    QStringList result;
    for (const QString& line : commands) {
        const QString verb = line.section(u' ', 0, 0).toUpper();
        if (!setUp.contains(verb) && (keepType || verb != QStringLiteral("TYPE")))
            result << line;
    }
    return result;
}
