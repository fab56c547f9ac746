#pragma once
#include <QString>
#include <QtGlobal>

// An ftp://[user[:password]@]host[:port]/path address with percent-escapes. The path is
// absolute on the server; an address without a path names "/". ftpes:// names the same with
// explicit FTP over TLS.
struct TFtpUrl {
    QString User; // empty: anonymous
    QString Password;
    bool HasPassword = false;
    QString Host; // a name, an IPv4 address or a bracketed IPv6 address
    quint16 Port = 21;
    QString Path = QStringLiteral("/");
    bool Tls = false; // ftpes://

    // Parses text; on failure returns false and says why in error (never quoting the
    // password).
    static bool Parse(const QString& text, TFtpUrl& url, QString& error);

    // The path without a trailing "/" (the root stays "/").
    QString CleanPath() const;
    // The directory that holds the path's last name ("/" for names in the root).
    QString ParentPath() const;
    // The path's last name; empty for the root.
    QString LastName() const;
};
