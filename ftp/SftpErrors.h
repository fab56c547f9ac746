#pragma once
#include <QString>
#include <QStringList>

#include "ftp/FtpErrors.h"
#include "ftp/SshKnownHosts.h"

// The SFTP server refused a request with a status (draft-ietf-secsh-filexfer-02 7): the
// message names the request, the path and the server's status text. It is a refusal like an
// FTP server's: Reply() holds the nearest FTP reply code (550 for a missing file or a denied or
// failed request, 502 for an unsupported one, 501 for a malformed one, 451 otherwise) and the
// server's text, so that callers tell a refusal from a broken connection the same way for both.
class ESftpStatusError : public EFtpReplyError {
public:
    ESftpStatusError(const QString& message, quint32 status, const QString& serverText);
    quint32 Status() const { return FStatus; } // SSH_FX_* code
    QString ServerText() const { return FServerText; }

private:
    quint32 FStatus;
    QString FServerText;
};

// The server's host key was refused: changed or revoked, unknown and declined, or unreadable.
// Like a certificate that fails, it means the connection could not be protected.
class ESshHostKeyError : public EFtpTlsError {
public:
    ESshHostKeyError(const QString& message, const TSshHostKeyCheck& check);
    const TSshHostKeyCheck& Check() const { return FCheck; }

private:
    TSshHostKeyCheck FCheck;
};

// No login method succeeded; the message names the methods offered and those tried. A refused
// login as an FTP server's 530 is: the same account would be refused again.
class ESshAuthError : public EFtpReplyError {
public:
    ESshAuthError(const QString& message, const QStringList& offered, const QStringList& tried);
    QStringList Offered() const { return FOffered; }
    QStringList Tried() const { return FTried; }

private:
    QStringList FOffered;
    QStringList FTried;
};

// A rename or other request would replace something that already stands under the name: a
// refusal with the reply code 553 (name not allowed).
class EFtpTargetExists : public EFtpReplyError {
public:
    explicit EFtpTargetExists(const QString& message);
};
