#include "app/ConnectionSettings.h"

#include "app/IniFile.h"

namespace {
const QString ConnectionSection = QStringLiteral("CONNECTION");
const QString ServerNameKey = QStringLiteral("SERVERNAME");
const QString UserNameKey = QStringLiteral("USERNAME");
const QString HomeDirKey = QStringLiteral("HOMEDIR");
const QString PassiveKey = QStringLiteral("PASSIVE");
const QString TlsKey = QStringLiteral("TLS");
const QString ProtocolKey = QStringLiteral("PROTOCOL");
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
    const bool tls = ini.ReadBool(ConnectionSection, TlsKey, false);
    if (!ProtocolOfKeyValue(ini.ReadString(ConnectionSection, ProtocolKey, QString()), settings.Protocol))
        settings.Protocol = tls ? fpFtpTls : fpFtp;
    return settings;
}

QString ProtocolKeyValue(TFtpProtocol protocol) {
    switch (protocol) {
    case fpFtpTls:
        return QStringLiteral("FTPS");
    case fpSftp:
        return QStringLiteral("SFTP");
    case fpFtp:
        break;
    }
    return QStringLiteral("FTP");
}

bool ProtocolOfKeyValue(const QString& value, TFtpProtocol& protocol) {
    for (const TFtpProtocol known : {fpFtp, fpFtpTls, fpSftp})
        if (value.compare(ProtocolKeyValue(known), Qt::CaseInsensitive) == 0) {
            protocol = known;
            return true;
        }
    return false;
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
    ini.WriteBool(ConnectionSection, TlsKey, settings.Protocol == fpFtpTls);
    ini.WriteString(ConnectionSection, ProtocolKey, ProtocolKeyValue(settings.Protocol));
}

QString ReadDefaultSettingsFileName(const QString& defaultSettingsFile) {
    return TIniFile(defaultSettingsFile).ReadString(ConnectionsSection, DefaultKey, QString());
}

void WriteDefaultSettingsFileName(const QString& defaultSettingsFile, const QString& settingsFileName) {
    TIniFile(defaultSettingsFile).WriteString(ConnectionsSection, DefaultKey, settingsFileName);
}
