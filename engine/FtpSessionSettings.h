#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

#include "ftp/FtpTypes.h"

class TFtpClient;

// Everything a connection was opened with, as a value that another thread may copy: an extra
// connection made from it logs in exactly as the session's own did (server, login, TLS with
// the same trust decision, passive or active, UTF-8, transfer type, client identification).
// A certificate the session accepted, by verification or by the user's decision, is trusted
// by its fingerprint; nobody is asked about any other.
struct TFtpSessionSettings {
    QString Host;
    quint16 Port = 21;
    QString Username;
    QString Password;
    bool Passive = true;
    TFtpTransferType TransferType = ftBinary;
    TFtpClientInfo ClientInfo;
    int ConnectTimeout = 20;
    int ReadTimeout = 60;
    qint64 VerifyRate = 0;
    TFtpEncoding DefaultEncoding = feUtf8;
    bool UseTLS = false;
    // The protocol (UseTLS is fpFtpTls) and, for SFTP, the key, the SSH folder and the host
    // keys taken without asking: the one the session accepted among them.
    TFtpProtocol Protocol = fpFtp;
    QString IdentityFile;
    QString SshDir;
    QStringList TrustedHostKeys;
    QHash<QString, QString> KeyPassphrases; // in memory only, like Password
    QStringList TrustedFingerprints;
    QString CaCertificatesFile;
    // The session facade's choice: names go UTF-8 encoded after "OPTS UTF8 ON".
    bool UseUTF8 = false;
    // The facts MLSD is asked to send ("OPTS MLST", RFC 3659 7.9); empty: the server's choice.
    QString MlstFacts;
    // The facade's choice: downloads continue partial copies left by earlier tries.
    bool ResumePartials = true;
    bool ResumeUploads = false;

    // The settings of a connected client and of its facade.
    static TFtpSessionSettings Of(const TFtpClient& ftp, bool useUtf8);
    // Gives a client these settings; its certificate question stays unset.
    void ApplyTo(TFtpClient& ftp) const;
};
