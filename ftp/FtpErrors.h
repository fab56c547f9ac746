#pragma once
#include <QString>

#include "ftp/FtpCertificateInfo.h"
#include "ftp/FtpReply.h"
#include "platform/MessageError.h"

// Base of every error the FTP client raises. The message names what failed and quotes the
// server's reply where there is one.
class EFtpError : public EMessageError {
public:
    using EMessageError::EMessageError;
};

// The server answered with a reply code the operation does not accept.
class EFtpReplyError : public EFtpError {
public:
    EFtpReplyError(const QString& message, const TFtpReply& reply);
    const TFtpReply& Reply() const { return FReply; }
    int Code() const { return FReply.Code; }

private:
    TFtpReply FReply;
};

// Raised when the server refuses to set up a data connection for now: a 4xx reply to EPSV,
// PASV, EPRT or PORT, or 425 ("Can't open data connection", RFC 959) to the transfer command
// before any data moved. Asking again may succeed.
class EFtpDataConnectionRefused : public EFtpReplyError {
public:
    using EFtpReplyError::EFtpReplyError;
};

// The server closed the control connection.
class EFtpConnectionClosed : public EFtpError {
public:
    using EFtpError::EFtpError;
};

// Connecting, a reply or the data flow took longer than the configured timeout.
class EFtpTimeout : public EFtpError {
public:
    using EFtpError::EFtpError;
};

// The server sent something that is not valid FTP (a malformed or oversized reply, an
// unusable passive address).
class EFtpProtocolError : public EFtpError {
public:
    using EFtpError::EFtpError;
};

// A socket-level failure: host not found, connection refused, data connection failure.
class EFtpNetworkError : public EFtpError {
public:
    using EFtpError::EFtpError;
};

// A data connection could not be set up (passive: the connect to the server's port failed;
// active: no port to listen on). Nothing of the transfer was sent yet: it may be tried again.
class EFtpDataConnectionError : public EFtpNetworkError {
public:
    using EFtpNetworkError::EFtpNetworkError;
};

// A local file could not be opened, read or written.
class EFtpLocalFileError : public EFtpError {
public:
    using EFtpError::EFtpError;
};

// The transfer was aborted on request (ABOR).
class EFtpAborted : public EFtpError {
public:
    using EFtpError::EFtpError;
};

// A resumed download whose data does not continue the local partial copy: the bytes sent
// again before the resume point differ, or the server sent the file from its start although
// it accepted REST.
class EFtpResumeMismatch : public EFtpError {
public:
    using EFtpError::EFtpError;
};

// A name or path that would change what a command does (CR, LF or NUL in it).
class EFtpInvalidArgument : public EFtpError {
public:
    using EFtpError::EFtpError;
};

// TLS could not protect a connection (RFC 4217): the handshake failed, or the server's
// certificate failed verification and was not trusted; Certificate() then describes it.
class EFtpTlsError : public EFtpError {
public:
    explicit EFtpTlsError(const QString& message, const TFtpCertificateInfo& certificate = {});
    // Empty (no fingerprint) when the failure was not about the certificate.
    const TFtpCertificateInfo& Certificate() const { return FCertificate; }

private:
    TFtpCertificateInfo FCertificate;
};
