#pragma once
#include <QString>
#include <QStringList>

#include "engine/FtpSimpleLogger.h"
#include "ftp/FtpTypes.h"

// The command line of skerry-ftp: options anywhere before "--", then the command and its
// operands.
struct TSkerryFtpArguments {
    QString Command; // ls, get, put, download, upload, rm, mkdir, mv
    QStringList Operands;
    bool PasswordStdin = false;
    bool Active = false;
    bool Ascii = false;
    bool Json = false;
    bool Quiet = false;              // no progress display, log lines from errors up
    bool Tls = false;                // explicit FTP over TLS, as with an ftpes:// address
    bool Continue = false;           // get, download, put: continue partial transfers
    bool Force = false;              // get, put, mv: replace an existing file
    QStringList TrustedFingerprints; // certificates accepted although unverified
    QStringList TrustedHostKeys;     // SFTP: unknown host keys accepted for this run ("SHA256:...")
    QString Identity;                // SFTP: a private key tried before the user's own ones
    TLogLevel LogLevel = logInfo;
    int Parallel = 4; // connections a download or upload uses at once, 1 to 10

    // Fills arguments from argv (without the program name); false with a reason on bad usage.
    static bool Parse(const QStringList& argv, TSkerryFtpArguments& arguments, QString& error);
    // False with a reason when an option given has no meaning for the address's protocol
    // (--tls or --active over SFTP, --identity over FTP and the like).
    bool FitProtocol(TFtpProtocol protocol, QString& error) const;
    // "SHA256:" and the unpadded base64 of a 32-byte digest, as OpenSSH shows a key's
    // fingerprint (padding and the prefix's letter case are forgiven); empty when text is none.
    static QString NormalizedHostKeyFingerprint(const QString& text);
    static QString Usage();
};
