#pragma once
#include <QObject>
#include <QString>
#include <memory>

#include "engine/FtpConnection.h"
#include "engine/FtpSimpleLogger.h"
#include "ftp/FtpClient.h"
#include "tools/FtpUrl.h"
#include "tools/SkerryFtpArguments.h"

class IFtpFileCollector;

// Runs one skerry-ftp command over the engine: engine log lines go to stderr as the logger
// delivers them, results to stdout. Run gives the exit status: 0 done, 1 failed.
class TSkerryFtp : public QObject {
    Q_OBJECT
public:
    TSkerryFtp(const TSkerryFtpArguments& arguments, const TFtpUrl& url, const QString& password);
    int Run();

private:
    bool RunCommand();
    bool List();
    bool Get();
    bool Put();
    bool Download();
    bool Upload();
    bool Remove();
    bool MakeDir();
    bool Move();

    void NegotiateUtf8();
    // Collects the URL's last name in its parent folder (which becomes the current one).
    std::shared_ptr<IFtpFileCollector> CollectSelection();
    void Fail(const QString& message);
    void PrintJson(double seconds);

    TSkerryFtpArguments FArguments;
    TFtpUrl FUrl;
    TLogger* FLogger;
    TFtpClient* FFtp;
    std::shared_ptr<TFtpConnection> FConnection;
    qint64 FBytes = 0;
    qint64 FTransferBytes = 0;
    qint64 FFiles = 0;
    qint64 FDirectories = 0;
    QString FRefusedFingerprint; // of a certificate that failed verification
};
