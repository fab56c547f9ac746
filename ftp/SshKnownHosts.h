#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// How a server's host key compares with what the known-hosts files say about that host.
enum TSshHostKeyStatus {
    hkUnknown, // no entry for this host with this key type (other types may be known)
    hkTrusted, // an entry for this host holds exactly this key
    hkChanged, // an entry for this host holds another key of the same type
    hkRevoked, // the key is marked @revoked
};

// What a person needs to decide about a host key, and where an old key stands.
// An SFTP session's accepted host key and the way it logged in, for the log.
struct TSshSessionFacts {
    QString KeyType;     // "ssh-ed25519"
    QString Fingerprint; // "SHA256:..."
    QString LoginMethod; // "publickey", "password", "keyboard-interactive", "none"
};

struct TSshHostKeyCheck {
    TSshHostKeyStatus Status = hkUnknown;
    QString Host;        // the host as written in known_hosts: "name", or "[name]:port" off port 22
    QString KeyType;     // the server key's type ("ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa")
    QString Fingerprint; // the server key's fingerprint ("SHA256:" and base64 without padding)
    // hkChanged: the key recorded before, and the file and line (from 1) that hold it.
    QString OldFingerprint;
    QString OldFile;
    int OldLine = 0;
    // hkUnknown: the key types recorded for this host (another type than the server's).
    QStringList KnownKeyTypes;
};

// A reader and writer of OpenSSH's known_hosts files: "[marker] hosts keytype base64 [comment]"
// lines, where hosts is a comma list of names or patterns ("*", "?", "!" negates, "[name]:port"
// off port 22) or one hashed name ("|1|" base64 salt "|" base64 HMAC-SHA1 of the name). Lines it
// cannot read are skipped; @cert-authority lines are not used. The user file is where new keys
// go; the global file is only read.
class TSshKnownHosts {
public:
    TSshKnownHosts(const QString& userFile, const QString& globalFile);

    // "name" on port 22, "[name]:port" otherwise; names in lower case.
    static QString HostEntryName(const QString& host, quint16 port);
    // "SHA256:" and the unpadded base64 SHA-256 of the key blob, as OpenSSH shows it.
    static QString Fingerprint(const QByteArray& keyBlob);
    // The type named at the start of a key blob; empty when the blob is malformed.
    static QString KeyTypeOfBlob(const QByteArray& keyBlob);

    // Compares the server's key (its public key blob) with both files.
    TSshHostKeyCheck Check(const QString& host, quint16 port, const QByteArray& keyBlob) const;
    // The key types known for the host, in file order, for the key exchange to prefer.
    QStringList KnownKeyTypes(const QString& host, quint16 port) const;
    // Appends a hashed entry for the host to the user file, creating it (and its folder,
    // readable by the user alone) when missing. False, with the reason in error, on failure.
    [[nodiscard]] bool Add(const QString& host, quint16 port, const QByteArray& keyBlob,
                           QString& error) const;

private:
    struct TEntry {
        QString File;
        int Line = 0;
        bool Revoked = false;
        QString KeyType;
        QByteArray KeyBlob;
    };
    QList<TEntry> EntriesFor(const QString& entryName) const;
    static void ReadFile(const QString& path, const QString& entryName, QList<TEntry>& entries);

    QString FUserFile;
    QString FGlobalFile;
};
