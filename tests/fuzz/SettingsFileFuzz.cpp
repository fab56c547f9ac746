// The settings-file reader (skerry.ini and the connection files) on arbitrary file contents:
// no crash, values within the 2,047-character limit, and writing a key keeps what the file
// says of every other key.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/ConnectionSettings.h"
#include "app/IniFile.h"
#include "app/SkerryErrors.h"

namespace {

// Names the property that failed before aborting.
void Check(bool condition, const char* property) {
    if (condition)
        return;
    std::fprintf(stderr, "SettingsFileFuzz: %s\n", property);
    std::abort();
}

QString MakeScratchPath() {
    const QString folder =
        QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return QDir(folder).filePath(
        QStringLiteral("skerry-settings-fuzz-%1.ini").arg(QCoreApplication::applicationPid()));
}

// One scratch file per process, written afresh for every input and removed when the process
// exits; in memory where the system offers it, since every write is synced to disk.
QString ScratchFile() {
    static const QString path = [] {
        std::atexit([] { QFile::remove(MakeScratchPath()); });
        return MakeScratchPath();
    }();
    return path;
}

bool WriteScratch(const QByteArray& content) {
    QFile file(ScratchFile());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!WriteScratch(content))
        return 0;
    const QString file = ScratchFile();
    const TConnectionSettings settings = LoadConnectionSettings(file);
    for (const QString& value : {settings.ServerName, settings.UserName, settings.HomeDir})
        Check(value.size() <= TIniFile::MaxValueLength, "a value longer than the limit");
    const QString defaultFile = ReadDefaultSettingsFileName(file);
    Check(defaultFile.size() <= TIniFile::MaxValueLength, "a file name longer than the limit");

    // Writing one key leaves the others as they read before.
    TIniFile ini(file);
    const QString before =
        ini.ReadString(QStringLiteral("CONNECTION"), QStringLiteral("USERNAME"), QString());
    try {
        ini.WriteString(QStringLiteral("CONNECTION"), QStringLiteral("SERVERNAME"),
                        QStringLiteral("fuzz.example"));
    } catch (const EIniFileError&) {
        return 0;
    }
    Check(ini.ReadString(QStringLiteral("CONNECTION"), QStringLiteral("SERVERNAME"), QString()) ==
              QStringLiteral("fuzz.example"),
          "the written value does not read back");
    Check(ini.ReadString(QStringLiteral("CONNECTION"), QStringLiteral("USERNAME"), QString()) == before,
          "writing one key changed another");
    return 0;
}
