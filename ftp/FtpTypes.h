#pragma once
#include <QString>

// Direction of a data transfer, as reported by the work notifications.
enum TWorkMode { wmRead, wmWrite };

// Representation type of data transfers (RFC 959 3.1.1): ASCII converts line ends.
enum TFtpTransferType { ftASCII, ftBinary };

// Text encoding of a command line: the client's default encoding or UTF-8.
enum TFtpEncoding { feDefault, feUtf8 };

// What the client announces with CLNT when the server offers it.
struct TFtpClientInfo {
    QString ClientName;
    QString ClientVersion;
    QString PlatformDescription;
};
