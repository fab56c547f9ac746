#pragma once
#include <QString>

// The connection data that a settings file keeps: everything of the connection boxes but the
// password, which is never read from or written to any file.
struct TConnectionSettings {
    QString ServerName;
    QString UserName;
    QString HomeDir;
    bool Passive = true;
    bool Tls = false; // explicit FTP over TLS

    bool operator==(const TConnectionSettings&) const = default;
};

// The server name used when a settings file names none: the loopback address's host name.
inline const QString DefaultServerName = QStringLiteral("localhost");
// The login used when a settings file names none.
inline const QString DefaultUserName = QStringLiteral("anonymous");

// Reads section "CONNECTION" of a settings file; what is missing takes its default, so a
// missing or empty file gives the defaults.
TConnectionSettings LoadConnectionSettings(const QString& fileName);
// Writes SERVERNAME, USERNAME, HOMEDIR, PASSIVE and TLS in that order; raises EIniFileError at the
// first key that cannot be written, leaving the later keys unwritten. A value holding a line
// break is refused (EIniFileError naming its key) before anything is written.
void SaveConnectionSettings(const QString& fileName, const TConnectionSettings& settings);

// The settings file named by "DEFAULT" in section "CONNECTIONS" of the default settings file;
// empty when missing.
QString ReadDefaultSettingsFileName(const QString& defaultSettingsFile);
void WriteDefaultSettingsFileName(const QString& defaultSettingsFile, const QString& settingsFileName);
