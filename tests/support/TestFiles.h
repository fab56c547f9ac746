#pragma once
// Local files for the tests: writing and reading them, and a picture of a whole folder.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Writes a file, creating its folders; fails the test when it cannot.
void WriteFile(const QString& path, const QByteArray& bytes);
// The file's bytes, or "<missing>" when it cannot be read.
QByteArray ReadFile(const QString& path);
// Every entry below root: relative path -> content ("<dir>" for folders, hidden ones too).
QMap<QString, QByteArray> Snapshot(const QString& root);
// Names in a folder (hidden ones included), sorted.
QStringList FolderEntries(const QString& folder);

// A temporary folder for one test, removed with it.
class TTempFolder {
public:
    bool IsValid() const { return FDir.isValid(); }
    QString Root() const { return FDir.path(); }
    QString Path(const QString& relative) const { return FDir.filePath(relative); }
    void Write(const QString& relative, const QByteArray& bytes) const { WriteFile(Path(relative), bytes); }
    QByteArray Read(const QString& relative) const { return ReadFile(Path(relative)); }
    QMap<QString, QByteArray> Snapshot() const { return ::Snapshot(Root()); }

private:
    QTemporaryDir FDir;
};

// Commands of a server log without the data-connection set-up (EPSV, PASV, EPRT, PORT) and,
// unless keepType, without TYPE.
QStringList WireCommands(const QStringList& commands, bool keepType = false);
