#pragma once
// The loopback SFTP servers of the tests: OpenSSH's sshd as an ordinary process with its own
// configuration, host keys and authorized_keys, and the scripted asyncssh server
// (tests/servers/scripted_sftp_server.py) for password logins and faults. Both start in the
// constructor and fail the test (throwing) when they cannot; both stop in the destructor.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "ftp/SftpClient.h"

// Makes a key pair with ssh-keygen (type "ed25519", "ecdsa", "rsa") at path and path.pub;
// returns the public line ("type base64 comment"). Fails the test when it cannot.
QString MakeSshKey(const QString& path, const QString& type, const QString& passphrase = {});
// "type base64" of a public key file.
QString PublicKeyOf(const QString& publicKeyFile);
// The local user's name, the one sshd lets log in.
QString CurrentUserName();

class TSshdTestServer {
public:
    // hostKeyTypes: the host keys sshd offers; authorizedKeys: public key lines it accepts.
    TSshdTestServer(const QStringList& hostKeyTypes, const QStringList& authorizedKeys);
    ~TSshdTestServer();
    quint16 Port() const { return FPort; }
    QString Root() const { return FFiles.path(); } // a folder for the test's files (absolute paths)
    // The public host key of a type given to the constructor ("type base64").
    QString HostKey(const QString& type) const;

private:
    QTemporaryDir FConfigDir;
    QTemporaryDir FFiles;
    QProcess FProcess;
    quint16 FPort = 0;
};

struct TScriptedSftpOptions {
    QString Fault; // see the script
    bool Kbdint = false;
    bool NoPassword = false;
    QStringList HostKeyTypes = {QStringLiteral("ed25519")};
    bool Ipv6 = false;                   // listen on ::1 instead of 127.0.0.1
    bool OfferCheckFile = false;         // the check-file extension, with CheckFileHashes in VERSION
    QString CheckFileHashes = QString(); // a comma list; empty names none
    double StallSeconds = 0;             // how long the stall-* faults hold; 0: the script's hour
};

class TScriptedSftpServer {
public:
    explicit TScriptedSftpServer(const TScriptedSftpOptions& options = {});
    ~TScriptedSftpServer();
    quint16 Port() const { return FPort; }
    QString Root() const { return FFiles.path(); } // served as "/"
    QString HostKey(const QString& type) const;
    static QString Username() { return QStringLiteral("user"); }
    static QString Password() { return QStringLiteral("secret"); }

private:
    QTemporaryDir FConfigDir;
    QTemporaryDir FFiles;
    QProcess FProcess;
    quint16 FPort = 0;
};

// A client folder (SSH folder, known_hosts) and settings that touch nothing of the user's:
// no agent, no default keys, no ssh_config; short timeouts.
class TSftpClientHome {
public:
    TSftpClientHome();
    QString SshDir() const { return FDir.path(); }
    QString KnownHosts() const { return FDir.filePath(QStringLiteral("known_hosts")); }
    // Appends a known_hosts line for 127.0.0.1 on port.
    void Trust(quint16 port, const QString& publicKey) const;
    void AppendLine(const QString& line) const;
    TSftpSettings Settings(quint16 port, const QString& username) const;

private:
    QTemporaryDir FDir;
};
