#pragma once
#include <QString>
#include <QtGlobal>

#include "ftp/FtpTypes.h"

// An ftp://[user[:password]@]host[:port]/path address with percent-escapes decoded to the
// name's bytes. As RFC 1738 3.2.2 has it, the path is relative to the login folder
// (ftp://host/pub/file is pub/file there); a path that begins with an escaped slash
// (ftp://host/%2Fetc/x), or with a second slash, is absolute. ftpes:// names the same with
// explicit FTP over TLS; sftp:// names the same over SFTP (port 22 unless given), where a path
// of "~" or beginning with "~/" (written as such, not escaped) names the login folder too.
struct TFtpUrl {
    QString User; // empty: anonymous (FTP), the local user's name (SFTP)
    QString Password;
    bool HasPassword = false;
    QString Host;      // a name, an IPv4 address or a bracketed IPv6 address
    quint16 Port = 21; // 22 for sftp:// without a port
    // The decoded path: relative to the login folder, or absolute ("/..."); empty for the
    // login folder itself. A trailing "/" is kept.
    QString Path;
    TFtpProtocol Protocol = fpFtp; // fpFtpTls for ftpes://, fpSftp for sftp://

    // Parses text; on failure returns false and says why in error (never quoting the
    // password).
    static bool Parse(const QString& text, TFtpUrl& url, QString& error);

    bool IsAbsolute() const { return Path.startsWith(u'/'); }
    // Makes a relative path absolute below loginDir (the PWD answer after login); the
    // login folder itself becomes loginDir with a trailing "/".
    void ResolveAgainst(const QString& loginDir);

    // The path without a trailing "/" (the root stays "/").
    QString CleanPath() const;
    // The directory that holds the path's last name ("/" for names in the root).
    QString ParentPath() const;
    // The path's last name; empty for the root.
    QString LastName() const;
};
