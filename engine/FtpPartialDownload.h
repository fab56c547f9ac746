#pragma once
#include <QDateTime>
#include <QString>
#include <QtGlobal>

// What identifies a remote file for resuming its download: where it is, its size and its
// modification time. A partial copy continues only a file whose three are unchanged.
struct TFtpRemoteIdentity {
    QString Source; // "ftp://user@host:port/path": server, account and path
    qint64 Size = -1;
    QDateTime Modified; // UTC

    bool IsComplete() const { return !Source.isEmpty() && Size >= 0 && Modified.isValid(); }
    bool operator==(const TFtpRemoteIdentity& other) const {
        return Source == other.Source && Size == other.Size && Modified == other.Modified;
    }
};

// The partial copy of a download that ended early, kept beside its target for the next try.
// The data is in "name.ext.skerry-part"; what identifies the remote file is in a small
// sidecar "name.ext.skerry-part.info" (a text file, so that it survives copies and file
// systems without extended attributes). The suffix keeps a partial copy from ever standing
// under the target's name or being taken for a complete file.
class TFtpPartialDownload {
public:
    enum TDecision {
        pdFresh,  // start from the first byte
        pdResume, // continue at the partial copy's size
    };

    explicit TFtpPartialDownload(const QString& localFile);

    QString DataFile() const { return FDataFile; }
    QString InfoFile() const { return FInfoFile; }
    // The size of the partial copy; 0 when there is none (or it is not a plain file).
    qint64 Size() const;
    // Reads the sidecar; false when it is missing or damaged (any line missing or unusable).
    bool ReadIdentity(TFtpRemoteIdentity& identity) const;
    // Writes the sidecar (atomically, through a temporary name); false with the reason in error.
    bool WriteIdentity(const TFtpRemoteIdentity& identity, QString& error) const;
    // Removes the partial copy and its sidecar.
    void Remove() const;
    void RemoveInfo() const;

    // Whether a download of the remote file "now" may continue the partial copy. Without a
    // partial copy the answer is pdFresh with an empty reason; otherwise a pdFresh answer comes
    // with the reason, for the log.
    static TDecision Decide(qint64 partialSize, bool hasStoredIdentity, const TFtpRemoteIdentity& stored,
                            const TFtpRemoteIdentity& now, bool restartOffered, bool binary, QString& reason);

    // The suffixes of the two files.
    static QString DataSuffix();
    static QString InfoSuffix();
    // True for the name of a partial copy or its sidecar.
    static bool IsPartialName(const QString& name);

private:
    QString FDataFile;
    QString FInfoFile;
};
