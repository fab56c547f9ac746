#pragma once
#include <QString>

// Which protocol a session speaks: FTP, explicit FTP over TLS (RFC 4217), or SFTP (version 3
// over SSH).
enum TFtpProtocol { fpFtp, fpFtpTls, fpSftp };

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

// How a transferred file compared with the server's checksum of it.
enum TFtpVerifyOutcome {
    voSame,       // the server named the local file's digest
    voDifferent,  // the server named another digest: the two copies differ
    voNotChecked, // no checksum command offered, or the server gave no digest (a refusal)
};

// The result of one integrity check, with what a log line needs to explain it.
struct TFtpVerification {
    TFtpVerifyOutcome Outcome = voNotChecked;
    QString Command;      // the checksum command used ("XSHA512" ...); empty when none is offered
    QString LocalDigest;  // lower-case hex digest of the local file
    QString ServerDigest; // the digest the server named; empty when it named none
    QString ServerReply;  // the server's answer: code and text
};
