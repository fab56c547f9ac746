#include "ftp/SshKnownHosts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// A known_hosts line longer than this is not an entry (the largest RSA keys need ~3 KiB).
constexpr qint64 MaxLineLength = 64 * 1024;

// Glob match of OpenSSH host patterns: "*" any run, "?" one character; letter case ignored.
bool MatchesPattern(const QString& name, const QString& pattern) {
    QString expression;
    for (const QChar character : pattern) {
        if (character == QLatin1Char('*'))
            expression += QLatin1String(".*");
        else if (character == QLatin1Char('?'))
            expression += QLatin1Char('.');
        else
            expression += QRegularExpression::escape(QString(character));
    }
    const QRegularExpression glob(QRegularExpression::anchoredPattern(expression),
                                  QRegularExpression::CaseInsensitiveOption);
    return glob.match(name).hasMatch();
}

bool MatchesHashed(const QString& name, const QString& hashed) {
    const QStringList parts = hashed.split(QLatin1Char('|'));
    if (parts.size() != 4 || !parts[0].isEmpty() || parts[1] != QLatin1String("1"))
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray digest = QByteArray::fromBase64(parts[3].toLatin1());
    if (salt.size() != 20 || digest.size() != 20)
        return false;
    return QMessageAuthenticationCode::hash(name.toUtf8(), salt, QCryptographicHash::Sha1) == digest;
}

// A host list matches when one of its patterns does and none of its negated ones.
bool HostListMatches(const QString& name, const QString& hosts) {
    if (hosts.startsWith(QLatin1Char('|')))
        return MatchesHashed(name, hosts);
    bool matched = false;
    for (const QString& pattern : hosts.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (pattern.startsWith(QLatin1Char('!'))) {
            if (MatchesPattern(name, pattern.mid(1)))
                return false;
        } else if (MatchesPattern(name, pattern)) {
            matched = true;
        }
    }
    return matched;
}

quint32 ReadUint32(const QByteArray& bytes, qsizetype at) {
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16) |
           (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
}

} // namespace

TSshKnownHosts::TSshKnownHosts(const QString& userFile, const QString& globalFile)
    : FUserFile(userFile), FGlobalFile(globalFile) {}

QString TSshKnownHosts::HostEntryName(const QString& host, quint16 port) {
    QString name = host.toLower();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    if (port == 22)
        return name;
    return QStringLiteral("[%1]:%2").arg(name).arg(port);
}

QString TSshKnownHosts::Fingerprint(const QByteArray& keyBlob) {
    const QByteArray digest = QCryptographicHash::hash(keyBlob, QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(digest.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

QString TSshKnownHosts::KeyTypeOfBlob(const QByteArray& keyBlob) {
    if (keyBlob.size() < 4)
        return {};
    const quint32 length = ReadUint32(keyBlob, 0);
    if (length == 0 || length > 64 || length > quint32(keyBlob.size() - 4))
        return {};
    return QString::fromLatin1(keyBlob.mid(4, length));
}

void TSshKnownHosts::ReadFile(const QString& path, const QString& entryName, QList<TEntry>& entries) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QByteArray raw = file.readLine(MaxLineLength);
        ++lineNumber;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList fields = line.split(QRegularExpression(QStringLiteral("[ \t]+")), Qt::SkipEmptyParts);
        bool revoked = false;
        if (fields.first().startsWith(QLatin1Char('@'))) {
            if (fields.first() != QLatin1String("@revoked"))
                continue; // @cert-authority: certificates are not used here
            revoked = true;
            fields.removeFirst();
        }
        if (fields.size() < 3 || !HostListMatches(entryName, fields[0]))
            continue;
        TEntry entry;
        entry.File = path;
        entry.Line = lineNumber;
        entry.Revoked = revoked;
        entry.KeyBlob = QByteArray::fromBase64(fields[2].toLatin1());
        entry.KeyType = KeyTypeOfBlob(entry.KeyBlob);
        if (entry.KeyType.isEmpty() || entry.KeyType != fields[1])
            continue; // not a key of the type the line names
        entries.append(entry);
    }
}

QList<TSshKnownHosts::TEntry> TSshKnownHosts::EntriesFor(const QString& entryName) const {
    QList<TEntry> entries;
    ReadFile(FUserFile, entryName, entries);
    ReadFile(FGlobalFile, entryName, entries);
    return entries;
}

QStringList TSshKnownHosts::KnownKeyTypes(const QString& host, quint16 port) const {
    QStringList types;
    for (const TEntry& entry : EntriesFor(HostEntryName(host, port))) {
        if (!entry.Revoked && !types.contains(entry.KeyType))
            types.append(entry.KeyType);
    }
    return types;
}

TSshHostKeyCheck TSshKnownHosts::Check(const QString& host, quint16 port, const QByteArray& keyBlob) const {
    TSshHostKeyCheck check;
    check.Host = HostEntryName(host, port);
    check.KeyType = KeyTypeOfBlob(keyBlob);
    check.Fingerprint = Fingerprint(keyBlob);
    const QList<TEntry> entries = EntriesFor(check.Host);
    for (const TEntry& entry : entries) {
        if (entry.Revoked && entry.KeyBlob == keyBlob) {
            check.Status = hkRevoked;
            check.OldFile = entry.File;
            check.OldLine = entry.Line;
            return check;
        }
    }
    const TEntry* changed = nullptr;
    for (const TEntry& entry : entries) {
        if (entry.Revoked)
            continue;
        if (entry.KeyBlob == keyBlob) {
            check.Status = hkTrusted;
            return check;
        }
        if (entry.KeyType == check.KeyType) {
            if (!changed)
                changed = &entry;
        } else if (!check.KnownKeyTypes.contains(entry.KeyType)) {
            check.KnownKeyTypes.append(entry.KeyType);
        }
    }
    if (changed) {
        check.Status = hkChanged;
        check.OldFingerprint = Fingerprint(changed->KeyBlob);
        check.OldFile = changed->File;
        check.OldLine = changed->Line;
        check.KnownKeyTypes.clear();
    }
    return check;
}

bool TSshKnownHosts::Add(const QString& host, quint16 port, const QByteArray& keyBlob, QString& error) const {
    const QString keyType = KeyTypeOfBlob(keyBlob);
    if (keyType.isEmpty() || FUserFile.isEmpty()) {
        error = QStringLiteral("no key or no known-hosts file to write");
        return false;
    }
    const QFileInfo info(FUserFile);
    QDir folder = info.absoluteDir();
    if (!folder.exists()) {
        if (!folder.mkpath(QStringLiteral("."))) {
            error = QStringLiteral("cannot create the folder %1").arg(folder.path());
            return false;
        }
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QByteArray salt(20, Qt::Uninitialized);
    for (char& byte : salt)
        byte = char(QRandomGenerator::system()->bounded(256));
    const QByteArray digest =
        QMessageAuthenticationCode::hash(HostEntryName(host, port).toUtf8(), salt, QCryptographicHash::Sha1);
    const QByteArray line = "|1|" + salt.toBase64() + '|' + digest.toBase64() + ' ' + keyType.toLatin1() +
                            ' ' + keyBlob.toBase64() + '\n';
    QFile file(FUserFile);
    const bool existed = file.exists();
    if (!file.open(QIODevice::ReadWrite)) {
        error = QStringLiteral("cannot open %1: %2").arg(FUserFile, file.errorString());
        return false;
    }
    // A last line without its line end would run into the new entry.
    QByteArray prefix;
    if (file.size() > 0 && file.seek(file.size() - 1) && file.read(1) != "\n")
        prefix = "\n";
    if (!file.seek(file.size()) || file.write(prefix + line) != prefix.size() + line.size() ||
        !file.flush()) {
        error = QStringLiteral("cannot write %1: %2").arg(FUserFile, file.errorString());
        return false;
    }
    if (!existed)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return true;
}
