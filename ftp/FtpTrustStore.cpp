#include "ftp/FtpTrustStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "ftp/FtpCertificateInfo.h"

namespace {

// A host as the file keys it: letter case ignored; no spaces, so one line stays one entry.
QString HostKey(const QString& host) {
    return host.trimmed().toLower();
}

// Creates the file's folder, and any missing folder above it, readable by the owner only; a
// folder that exists stays as it is.
bool MakePrivateFolder(const QString& filePath, QString& error) {
    const QString folder = QFileInfo(filePath).absolutePath();
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        error = QStringLiteral("Could not write %1: the folder %2 cannot be created").arg(filePath, folder);
        return false;
    }
    return true;
}

} // namespace

TFtpTrustStore::TFtpTrustStore(const QString& filePath) : FFilePath(filePath) {
    Load();
}

void TFtpTrustStore::Load() {
    FEntries.clear();
    QFile file(FFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        if (line.startsWith(QLatin1Char('#')) || space < 0)
            continue;
        const QString fingerprint = TFtpCertificateInfo::NormalizedFingerprint(line.left(space));
        const QString host = HostKey(line.mid(space + 1));
        if (!fingerprint.isEmpty() && !host.isEmpty() && !host.contains(QLatin1Char(' ')))
            FEntries.append({host, fingerprint});
    }
}

QStringList TFtpTrustStore::Fingerprints(const QString& host) const {
    QStringList found;
    const QString key = HostKey(host);
    for (const auto& [entryHost, fingerprint] : FEntries)
        if (entryHost == key)
            found.append(fingerprint);
    return found;
}

bool TFtpTrustStore::Add(const QString& host, const QString& fingerprint, QString& error) {
    const QString normalized = TFtpCertificateInfo::NormalizedFingerprint(fingerprint);
    const QString key = HostKey(host);
    if (normalized.isEmpty() || key.isEmpty() || key.contains(QLatin1Char(' ')) ||
        key.contains(QLatin1Char('\n')) || key.contains(QLatin1Char('\r'))) {
        error = QStringLiteral("\"%1\" for \"%2\" is not a certificate fingerprint for a host")
                    .arg(fingerprint, host);
        return false;
    }
    Load(); // keep what another session added meanwhile
    if (Fingerprints(key).contains(normalized))
        return true;
    // The file is extended, never rewritten from what was understood of it: comments and
    // lines this version does not read stay as they are.
    QByteArray text;
    QFile current(FFilePath);
    if (current.exists() && !current.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Could not read %1: %2").arg(FFilePath, current.errorString());
        return false;
    }
    if (current.isOpen())
        text = current.readAll();
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    text += normalized.toLatin1() + ' ' + key.toUtf8() + '\n';
    if (!MakePrivateFolder(FFilePath, error))
        return false;
    QSaveFile file(FFilePath);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Could not write %1: %2").arg(FFilePath, file.errorString());
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(text) != text.size() || !file.commit()) {
        error = QStringLiteral("Could not write %1: %2").arg(FFilePath, file.errorString());
        return false;
    }
    FEntries.append({key, normalized});
    return true;
}
