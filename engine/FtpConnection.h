#pragma once
#include <QPointer>
#include <QString>
#include <functional>

#include "engine/FtpFailure.h"
#include "engine/FtpInterfaces.h"
#include "engine/FtpSimpleLogger.h"
#include "ftp/FtpClient.h"

class TFtpDownloadResume;
class TFtpDownloadCopy;

// The session facade over TFtpClient. Operations on the server return a success flag and
// leave the server's reply (or the reason) in the log; they never raise, except CurrentDir and
// Connect once its login went through.
// Neither the client nor the logger is owned; both may go away, which unsets them.
class TFtpConnection : public IFtpConnection {
public:
    TFtpConnection() = default;

    void SetFtp(TFtpClient* ftp) override { FFtp = ftp; }
    TFtpClient* GetFtp() const override { return FFtp.data(); }
    TLogger* GetLogger() const override { return FLogger.data(); }
    void SetLogger(TLogger* logger) override { FLogger = logger; }
    void SetUseUTF8(bool useUtf8) override { FUseUTF8 = useUtf8; }
    [[nodiscard]] bool GetUseUTF8() const override { return FUseUTF8; }
    void SetResumePartials(bool resume) override { FResumePartials = resume; }
    [[nodiscard]] bool GetResumePartials() const override { return FResumePartials; }
    void SetResumeUploads(bool resume) override { FResumeUploads = resume; }
    [[nodiscard]] bool GetResumeUploads() const override { return FResumeUploads; }
    void SetContinueOwnUploads(bool resume) override { FContinueOwnUploads = resume; }
    [[nodiscard]] bool GetContinueOwnUploads() const override { return FContinueOwnUploads; }

    [[nodiscard]] bool Connect(const QString& initialDir) override;
    [[nodiscard]] bool IsConnected() override;
    void Disconnect() override;
    [[nodiscard]] bool SupportsVerification() override;
    [[nodiscard]] bool ChangeDir(const QString& dir) override;
    QString CurrentDir() override;
    void Abort() override;
    [[nodiscard]] bool PutFile(const QString& localFile, const QString& remoteFile) override;
    using IFtpConnection::GetFile;
    [[nodiscard]] bool GetFile(const QString& remoteFile, const QString& localFile,
                               TFtpExistingLocalFile existing) override;
    [[nodiscard]] bool GetListedFile(const QString& remoteFile, const QString& localFile,
                                     TFtpExistingLocalFile existing, const TFtpListedFacts& listed) override;
    [[nodiscard]] bool DeleteFile(const QString& remoteFile) override;
    [[nodiscard]] bool MakeDir(const QString& remoteDir) override;
    [[nodiscard]] bool RemoveDir(const QString& remoteDir) override;
    [[nodiscard]] bool Rename(const QString& oldName, const QString& newName) override;
    void LogLastReply() override;
    // Whether anything stands at path on the server (TFtpNameProbe, with the names' agreed
    // encoding): exists holds the answer; false when it could not be told (the reason
    // recorded).
    [[nodiscard]] bool NameExists(const QString& path, bool& exists);
    void SetStopCheck(const std::function<bool()>& stopRequested) override { FStopCheck = stopRequested; }

    // Why the last operation that failed did so; kept until the next failure or Clear.
    const TFtpFailure& LastFailure() const override { return FLastFailure; }
    QString LastDownloadName() const override { return FLastDownloadName; }
    void ClearLastFailure() override { FLastFailure = TFtpFailure(); }
    // Records a failure found by work that runs beside the facade (a download in ranges).
    void NoteFailure(const TFtpFailure& failure) { FLastFailure = failure; }

private:
    // What the integrity check of a transfer found.
    enum TCheckResult {
        crVerified,   // the server named the same digest
        crNotOffered, // the server cannot check: no checksum command, or it refused this one
        crDifferent,  // the server named another digest: the copies differ
        crNotMade,    // the check could not be made (no answer, lost connection)
        crStopped,    // a stop came before or during the check: no check at all
    };

    void Log(TLogLevel level, const QString& message);
    void LogText(TTextId pattern, const QStringList& args = {});
    // Text from the server or from an error, with the client's password masked.
    QString Masked(const QString& text) const;
    // Logs why a name cannot be sent and returns false when it holds CR, LF or NUL.
    bool CheckSendable(const QString& name);
    // Runs one server operation; any error is logged (the server's reply for a refused
    // command, the error's own text otherwise) and gives false.
    bool Guarded(const std::function<void()>& operation);
    // Logs what the client overcame on its own during the last operation.
    void LogNotices();
    void LogFailure(const std::exception& error);
    void RecordFailure(const std::exception& error);
    void RecordFailure(TFtpFailureKind kind, const QString& text, const TFtpReply& reply = {});
    // Checks a completed transfer when the server can, and logs what it found: a different
    // digest and a check that could not be made at logWarn, naming both digests.
    TCheckResult VerifyTransfer(const QString& remoteFile, const QString& localFile);
    TCheckResult CompareSizes(const QString& remoteFile, const QString& localFile);
    // Gives a complete download its final name (or a free one beside it) and says so.
    bool KeepDownload(TFtpDownloadCopy& copy, const QString& remoteFile, bool replace);
    bool GetResumable(TFtpDownloadResume& resume, TFtpDownloadCopy& copy, const QString& remoteFile,
                      bool replace);
    bool StopRequested() const { return FStopCheck && FStopCheck(); }
    // The integrity check of a download that arrived whole, unless a stop came first.
    TCheckResult CheckDownload(const QString& remoteFile, const QString& localFile);
    // Where an upload onto remoteFile continues: the server's size when it is shorter than
    // the local file (binary type only), 0 for a whole upload. Logs which it is.
    qint64 UploadResumePoint(const QString& localFile, const QString& remoteFile);
    // Where a retried upload continues this facade's own interrupted one: the server's size
    // when the last try of this very file ended after that many bytes or more, else 0 (whole).
    qint64 OwnUploadResumePoint(const QString& localFile, const QString& remoteFile);

    // The last upload that ended early: which file went where, and how far its data reached
    // (offset plus bytes sent); Reached 0 when none of ours stands on the server.
    struct TUploadTrail {
        QString LocalFile;
        QString RemoteFile;
        qint64 Reached = 0;
    };

    QPointer<TFtpClient> FFtp;
    QPointer<TLogger> FLogger;
    bool FUseUTF8 = false;
    bool FResumePartials = true;
    bool FResumeUploads = false;
    bool FContinueOwnUploads = false;
    TUploadTrail FUploadTrail;
    std::function<bool()> FStopCheck;
    TFtpFailure FLastFailure;
    QString FLastDownloadName;
};
