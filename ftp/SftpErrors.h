#pragma once
#include <QString>
#include <QStringList>

#include "ftp/FtpErrors.h"
#include "ftp/SshKnownHosts.h"

// The SFTP server refused a request with a status (draft-ietf-secsh-filexfer-02 7): the
// message names the request, the path and the server's status text.
class ESftpStatusError : public EFtpError {
public:
    ESftpStatusError(const QString& message, quint32 status, const QString& serverText);
    quint32 Status() const { return FStatus; } // SSH_FX_* code
    QString ServerText() const { return FServerText; }

private:
    quint32 FStatus;
    QString FServerText;
};

// The server's host key was refused: changed or revoked, unknown and declined, or unreadable.
class ESshHostKeyError : public EFtpError {
public:
    ESshHostKeyError(const QString& message, const TSshHostKeyCheck& check);
    const TSshHostKeyCheck& Check() const { return FCheck; }

private:
    TSshHostKeyCheck FCheck;
};

// No login method succeeded; the message names the methods offered and those tried.
class ESshAuthError : public EFtpError {
public:
    ESshAuthError(const QString& message, const QStringList& offered, const QStringList& tried);
    QStringList Offered() const { return FOffered; }
    QStringList Tried() const { return FTried; }

private:
    QStringList FOffered;
    QStringList FTried;
};

// A rename or other request would replace something that already stands under the name.
class EFtpTargetExists : public EFtpError {
public:
    using EFtpError::EFtpError;
};
