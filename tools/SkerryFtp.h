#pragma once
#include <QObject>
#include <QString>
#include <memory>

#include "engine/FtpConnection.h"
#include "engine/FtpFileTransporter.h"
#include "engine/FtpSimpleLogger.h"
#include "ftp/FtpClient.h"
#include "tools/FtpUrl.h"
#include "tools/SkerryFtpArguments.h"
#include "tools/SkerryFtpOutcome.h"
#include "tools/SkerryFtpProgress.h"
#include "tools/SkerryFtpSsh.h"

class IFtpFileCollector;

// Runs one skerry-ftp command over the engine: engine log lines go to stderr as the logger
// delivers them, results to stdout. Run gives the exit status (TSkerryFtpExit); a failure
// ends with one error line that says what failed and carries the server's reply.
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

    // Makes the address's path absolute: a relative one lies below the login folder.
    void ResolvePath();
    // Raises unless the address names an entry (not the login folder or the root).
    void RequireNamedEntry() const;
    // Changes to the parent folder of the URL's last name, which becomes the selection (a
    // line); isDir tells whether the server lets us enter it.
    bool EnterSelectionFolder(QString& selection, bool& isDir);
    // Collects the selection for a delete: links are not followed.
    std::shared_ptr<IFtpFileCollector> CollectForDelete();
    void Fail(const QString& message);
    void WriteLogLine(const QString& line);
    void ReleaseHeldLine();
    // The error line and exit status of a failed connect: a refused login is told apart from
    // a connection that could not be made.
    TSkerryFtpExit ReportConnectFailure();
    bool LoginWasRefused(const TFtpFailure& failure) const;
    // Connects; over SFTP, asks for a password and tries once more where the server refused
    // the keys but takes passwords and none was given.
    bool ConnectSession();
    // The exit status of the command, with its error line when it failed; raised is the
    // error that ended it, if one did.
    TSkerryFtpExit ReportCommandOutcome(bool done, const TFtpFailure& raised);
    // "cannot get /path" and the like: what the command could not do.
    QString CommandFailureText() const;
    bool IsTransferCommand() const;
    void AttachProgress();
    // Runs a batch (download, upload) with the progress line over all its connections and
    // keeps the files that failed; quiet, the engine's error lines of the batch wait, since
    // the tool names each failed file itself.
    bool RunBatch(TFtpFileTransporter& transporter, qint64 totalBytes, qint64 files,
                  const std::function<bool()>& run);
    // One error line per failed file of the batch, in the order they failed; the exit status
    // is the kind of the first.
    TSkerryFtpExit ReportBatchFailures();
    void PrintJson(TSkerryFtpExit status, double seconds);

    TSkerryFtpArguments FArguments;
    TFtpUrl FUrl;
    TLogger* FLogger;
    TFtpClient* FFtp;
    std::shared_ptr<TFtpConnection> FConnection;
    TSkerryFtpSsh FSsh;
    qint64 FBytes = 0;
    qint64 FTransferBytes = 0;
    qint64 FFiles = 0;
    qint64 FDirectories = 0;
    QString FRefusedFingerprint; // of a certificate that failed verification
    TSkerryFtpProgress FProgress;
    bool FFailReported = false;
    bool FNamesLoginFolder = false; // the address's path was empty
    QString FHeldLine;              // --quiet: the latest engine error line, not yet written
    bool FInBatch = false;
    QStringList FBatchHeldLines; // --quiet: the engine's error lines of the running batch
    QList<TFtpFileFailure> FBatchFailures;
    QStringList FFailures;          // the tool's own error lines, in order
};
