#include "app/ConnectionSettings.h"

#include "app/IniFile.h"

namespace {
const QString ConnectionSection = QStringLiteral("CONNECTION");
const QString ServerNameKey = QStringLiteral("SERVERNAME");
const QString UserNameKey = QStringLiteral("USERNAME");
const QString HomeDirKey = QStringLiteral("HOMEDIR");
const QString PassiveKey = QStringLiteral("PASSIVE");
const QString TlsKey = QStringLiteral("TLS");
const QString ConnectionsSection = QStringLiteral("CONNECTIONS");
const QString DefaultKey = QStringLiteral("DEFAULT");
} // namespace

TConnectionSettings LoadConnectionSettings(const QString& fileName) {
    const TIniFile ini(fileName);
    TConnectionSettings settings;
    settings.ServerName = ini.ReadString(ConnectionSection, ServerNameKey, DefaultServerName);
    settings.UserName = ini.ReadString(ConnectionSection, UserNameKey, DefaultUserName);
    settings.HomeDir = ini.ReadString(ConnectionSection, HomeDirKey, QString());
    settings.Passive = ini.ReadBool(ConnectionSection, PassiveKey, true);
    settings.Tls = ini.ReadBool(ConnectionSection, TlsKey, false);
    return settings;
}

void SaveConnectionSettings(const QString& fileName, const TConnectionSettings& settings) {
    // Every value is checked before the first is written: a refused one leaves the file as it was.
    TIniFile::CheckValue(ServerNameKey, settings.ServerName);
    TIniFile::CheckValue(UserNameKey, settings.UserName);
    TIniFile::CheckValue(HomeDirKey, settings.HomeDir);
    TIniFile ini(fileName);
    ini.WriteString(ConnectionSection, ServerNameKey, settings.ServerName);
    ini.WriteString(ConnectionSection, UserNameKey, settings.UserName);
    ini.WriteString(ConnectionSection, HomeDirKey, settings.HomeDir);
    ini.WriteBool(ConnectionSection, PassiveKey, settings.Passive);
    ini.WriteBool(ConnectionSection, TlsKey, settings.Tls);
}

QString ReadDefaultSettingsFileName(const QString& defaultSettingsFile) {
    return TIniFile(defaultSettingsFile).ReadString(ConnectionsSection, DefaultKey, QString());
}

void WriteDefaultSettingsFileName(const QString& defaultSettingsFile, const QString& settingsFileName) {
    TIniFile(defaultSettingsFile).WriteString(ConnectionsSection, DefaultKey, settingsFileName);
}
