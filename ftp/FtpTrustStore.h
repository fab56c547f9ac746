#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The server certificates a user chose to trust always, by host: a small text file, one
// "<fingerprint> <host>" line per certificate (see TFtpCertificateInfo for the fingerprint
// form). It holds no secret; it is still written readable by its owner only (its folder too,
// when the store creates it), since it tells which servers the user visits. Lines that are
// not entries are ignored on reading and kept on writing.
class TFtpTrustStore {
public:
    explicit TFtpTrustStore(const QString& filePath);

    QString FilePath() const { return FFilePath; }
    // Reads the file again; a missing file is an empty store.
    void Load();
    // The fingerprints trusted for host (host names compared without regard to letter case).
    QStringList Fingerprints(const QString& host) const;
    // Adds the fingerprint for host and saves the file; false, with the reason in error, when
    // the fingerprint is malformed or the file cannot be written.
    [[nodiscard]] bool Add(const QString& host, const QString& fingerprint, QString& error);

private:
    QString FFilePath;
    QList<QPair<QString, QString>> FEntries; // host (lower case), fingerprint
};
