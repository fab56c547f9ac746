#pragma once
#include <QString>

#include "ftp/FtpTypes.h"

// The connection data that a settings file keeps: everything of the connection boxes but the
// password, which is never read from or written to any file.
struct TConnectionSettings {
    QString ServerName;
    QString UserName;
    QString HomeDir;
    bool Passive = true;
    TFtpProtocol Protocol = fpFtp;

    bool operator==(const TConnectionSettings&) const = default;
};

// The server name used when a settings file names none: the loopback address's host name.
inline const QString DefaultServerName = QStringLiteral("localhost");
// The login used when a settings file names none.
inline const QString DefaultUserName = QStringLiteral("anonymous");

// Reads section "CONNECTION" of a settings file; what is missing takes its default, so a
// missing or empty file gives the defaults. The protocol is PROTOCOL ("FTP", "FTPS" for
// explicit FTP over TLS, "SFTP", in any case); a file without it, or with a value not among
// these, keeps the older Boolean TLS (FTP over TLS when set, FTP otherwise).
TConnectionSettings LoadConnectionSettings(const QString& fileName);
// Writes SERVERNAME, USERNAME, HOMEDIR, PASSIVE, TLS and PROTOCOL in that order (TLS set
// exactly for FTP over TLS, for programs that know only that key); raises EIniFileError at the
// first key that cannot be written, leaving the later keys unwritten. A value holding a line
// break is refused (EIniFileError naming its key) before anything is written.
void SaveConnectionSettings(const QString& fileName, const TConnectionSettings& settings);

// The PROTOCOL value of a protocol, and the protocol of a value (false for an unknown one).
QString ProtocolKeyValue(TFtpProtocol protocol);
[[nodiscard]] bool ProtocolOfKeyValue(const QString& value, TFtpProtocol& protocol);

// The settings file named by "DEFAULT" in section "CONNECTIONS" of the default settings file;
// empty when missing.
QString ReadDefaultSettingsFileName(const QString& defaultSettingsFile);
void WriteDefaultSettingsFileName(const QString& defaultSettingsFile, const QString& settingsFileName);
