#pragma once
#include <QString>

#include "ftp/FtpTypes.h"

// What the Server box holds: a plain host ("example.org", "example.org:2121", "[::1]:2121"),
// taken as it is, or an address with a protocol in front that also chooses the protocol, the
// port and optionally the login and the start folder:
//   ftp://[user[:password]@]host[:port][/path]           FTP
//   ftpes://... or ftps://...                             explicit FTP over TLS
//   sftp://[user[:password]@]host[:port][/path]           SFTP
// As for skerry-ftp's addresses (RFC 1738 3.2.2), the path is relative to the login folder;
// one that begins with an escaped slash ("%2F") or a second slash is absolute.
struct TServerAddress {
    enum TForm { saPlain, saAddress, saInvalid };

    TForm Form = saPlain;
    // The host as the client takes it: a name or address, "[v6]" in brackets, ":port" only
    // when the address names one.
    QString Host;
    TFtpProtocol Protocol = fpFtp;
    QString User;     // empty when the address names none
    QString Password; // empty when the address names none
    QString Path;     // the start folder; empty when the address names none
    QString Error;    // saInvalid: what is wrong, never quoting a password

    static TServerAddress Parse(const QString& text);
    // 22 for SFTP, 21 otherwise.
    static quint16 DefaultPort(TFtpProtocol protocol);
};
