#pragma once
#include <QString>
#include <QStringList>

#include "engine/FtpSimpleLogger.h"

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
    TLogLevel LogLevel = logInfo;
    int Parallel = 4; // connections a download or upload uses at once, 1 to 10

    // Fills arguments from argv (without the program name); false with a reason on bad usage.
    static bool Parse(const QStringList& argv, TSkerryFtpArguments& arguments, QString& error);
    static QString Usage();
};
