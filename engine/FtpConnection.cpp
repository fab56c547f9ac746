#include "engine/FtpConnection.h"

#include <QFileInfo>

#include "engine/FtpDownloadCopy.h"
#include "engine/FtpDownloadResume.h"
#include "engine/FtpNameProbe.h"
#include "engine/FtpNames.h"
#include "engine/FtpSessionOpener.h"
#include "ftp/FtpListText.h"
#include "ftp/FtpLocalFile.h"
#include "ftp/FtpText.h"
#include "platform/TextFormat.h"
#include "platform/TextLookup.h"

namespace {
// A reply's text lines joined by CR LF, each with its control characters made visible: the
// server's bytes must not forge log lines or reach a terminal as escape sequences.
QString VisibleText(const TFtpReply& reply) {
    QStringList lines;
    for (const QString& line : reply.Text)
        lines << FtpText::Printable(line);
    return lines.join(QStringLiteral("\r\n"));
}

QString ReplyLine(const TFtpReply& reply) {
    return QString::number(reply.Code) + QStringLiteral(" ") + VisibleText(reply).trimmed();
}

// True when the file holds a line feed: the ASCII type may have changed it on the way.
bool HoldsLineEnd(const QString& fileName) {
    QFile file;
    try {
        TFtpLocalFile::OpenForReading(file, fileName, QStringLiteral("a look at its line ends"));
    } catch (const EFtpLocalFileError&) {
        return false;
    }
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read <= 0)
            return false;
        if (QByteArrayView(chunk.constData(), read).contains('\n'))
            return true;
    }
}

QString ErrorText(const std::exception& error) {
    const auto* ftpError = dynamic_cast<const EFtpError*>(&error);
    return ftpError ? ftpError->Message() : QString::fromLocal8Bit(error.what());
}
} // namespace

void TFtpConnection::Log(TLogLevel level, const QString& message) {
    if (FLogger)
        FLogger->Log(level, message);
}

void TFtpConnection::LogText(TTextId pattern, const QStringList& args) {
    ::LogText(FLogger.data(), logInfo, pattern, args);
}

QString TFtpConnection::Masked(const QString& text) const {
    return FFtp ? FtpText::MaskPassword(text, FFtp->Password()) : text;
}

bool TFtpConnection::CheckSendable(const QString& name) {
    if (!FtpText::HasLineBreakOrNul(name))
        return true;
    LogText(TFernviewText::Id("Not sent: \"%s\" contains a line break or NUL character"),
            {FtpText::Printable(name)});
    RecordFailure(
        fkUnsendable,
        QStringLiteral("\"%1\" contains a line break or NUL character").arg(FtpText::Printable(name)));
    return false;
}

void TFtpConnection::RecordFailure(const std::exception& error) {
    TFtpFailure failure = TFtpFailure::Of(error);
    // 421 closes the session (RFC 959 4.2): that reply is the failure.
    if (failure.Kind == fkClosed && FFtp && FFtp->LastReply().Code == 421)
        failure.Reply = FFtp->LastReply();
    RecordFailure(failure.Kind, failure.Text, failure.Reply);
    FLastFailure.HostKey = failure.HostKey;
}

void TFtpConnection::RecordFailure(TFtpFailureKind kind, const QString& text, const TFtpReply& reply) {
    FLastFailure.Kind = kind;
    FLastFailure.Text = Masked(text).trimmed();
    FLastFailure.Reply = reply;
    FLastFailure.HostKey = TSshHostKeyCheck();
}

void TFtpConnection::LogFailure(const std::exception& error) {
    RecordFailure(error);
    // A refused command is explained by the server's own words; any other failure (lost
    // connection, timeout, local file) by the error, since the last reply predates it.
    if (dynamic_cast<const EFtpReplyError*>(&error)) {
        LogLastReply();
        return;
    }
    // A stopped operation is told by what was stopped: the server's answers to it (to ABOR)
    // are read before the next command, after this line.
    Log(logInfo, Masked(ErrorText(error)).trimmed());
}

bool TFtpConnection::Guarded(const std::function<void()>& operation) {
    if (!FFtp)
        return false;
    try {
        operation();
        LogNotices();
        return true;
    } catch (const std::exception& error) {
        LogNotices();
        LogFailure(error);
        return false;
    }
}

void TFtpConnection::LogNotices() {
    if (!FFtp)
        return;
    for (const QString& notice : FFtp->TakeNotices())
        Log(logWarn, Masked(FtpText::Printable(notice)));
}

// The session opener's steps; the greeting and login replies are logged right after the
// login, and the initial folder is entered as ChangeDir does (its line logged, a refusal no
// failure of the connect). A failure up to the login, or any after a stop, is this call's
// false result; a connection lost in a later step raises, as the session's other commands of
// a published function do.
bool TFtpConnection::Connect(const QString& initialDir) {
    if (!FFtp)
        return false;
    TFtpSessionOpener::TOptions options;
    options.InitialDir = initialDir;
    options.LoggedIn = [this] {
        // The greeting came before the password was sent: it cannot echo it, and a word of
        // it that equals the password stays as the server wrote it.
        if (FFtp->TakesFtpCommands()) {
            Log(logInfo, ReplyLine(FFtp->GreetingReply()));
            Log(logInfo, Masked(ReplyLine(FFtp->LoginReply())));
        } else if (const std::optional<TSshSessionFacts> facts = FFtp->SshSessionFacts()) {
            LogText(TFernviewText::Id("SSH host key %0:s %1:s, logged in by %2:s"),
                    {FtpText::Printable(facts->KeyType), FtpText::Printable(facts->Fingerprint),
                     FtpText::Printable(facts->LoginMethod)});
        }
    };
    options.EnterFolder = [this](const QString& dir) {
        (void)ChangeDir(dir); // its result is not the connect's: the line is logged
    };
    bool loggedIn = false;
    // A stop that ends the connection while it opens is the stop's result, not an error.
    const auto raises = [&] { return loggedIn && !StopRequested(); };
    try {
        TFtpSessionOpener::Open(*FFtp, *this, options, loggedIn);
        return true;
    } catch (const EFtpConnectionClosed& error) {
        if (raises())
            throw;
        RecordFailure(error);
        return false;
    } catch (const EFtpError& error) {
        if (raises())
            throw;
        RecordFailure(error);
        Log(logError, Masked(error.Message()));
        return false;
    } catch (const std::exception& error) {
        if (raises())
            throw;
        RecordFailure(error);
        Log(logError, Masked(QString::fromLocal8Bit(error.what())));
        return false;
    }
}

bool TFtpConnection::IsConnected() {
    if (!FFtp)
        return false;
    try {
        return FFtp->Connected();
    } catch (const std::exception&) {
        return false;
    }
}

void TFtpConnection::Disconnect() {
    if (!IsConnected())
        return;
    try {
        FFtp->Disconnect();
    } catch (const EFtpError& error) {
        Log(logWarn, Masked(error.Message()));
    } catch (const std::exception& error) {
        Log(logWarn, Masked(QString::fromLocal8Bit(error.what())));
    }
}

bool TFtpConnection::SupportsVerification() {
    if (!FFtp)
        return false;
    return FFtp->SupportsVerification();
}

bool TFtpConnection::ChangeDir(const QString& dir) {
    if (FtpListText::IsParentName(dir))
        LogText(TFernviewText::Id("Returning to parent directory"));
    else
        LogText(TFernviewText::Id("Setting working directory to %0:s"), {FtpText::Printable(dir)});
    if (!CheckSendable(dir))
        return false;
    // "CWD .." rather than CDUP (RFC 959 4.1.1): the same path form for every change.
    return Guarded([&] { FFtp->ChangeDir(dir); });
}

QString TFtpConnection::CurrentDir() {
    if (!FFtp)
        return QString();
    return FFtp->RetrieveCurrentDir();
}

void TFtpConnection::Abort() {
    if (!IsConnected())
        return;
    Log(logInfo, QStringLiteral("Trying to abort current transfer..."));
    Guarded([&] { FFtp->Abort(); });
    Log(logInfo, QStringLiteral("Ready."));
}

bool TFtpConnection::PutFile(const QString& localFile, const QString& remoteFile) {
    if (!CheckSendable(remoteFile))
        return false;
    qint64 offset = 0;
    // A continue the user asked for takes the server's shorter file as the start of this one;
    // a retry after a reconnect only continues what this facade itself sent of the file.
    if (FResumeUploads) {
        if (!Guarded([&] { offset = UploadResumePoint(localFile, remoteFile); }))
            return false;
    } else if (FContinueOwnUploads) {
        if (!Guarded([&] { offset = OwnUploadResumePoint(localFile, remoteFile); }))
            return false;
    }
    const bool put = Guarded([&] { FFtp->PutFrom(localFile, remoteFile, offset); });
    const qint64 reached = offset + (FFtp ? FFtp->LastSentBytes() : 0);
    FUploadTrail = put ? TUploadTrail() : TUploadTrail{localFile, remoteFile, reached};
    if (!put)
        return false;
    TCheckResult check = VerifyTransfer(remoteFile, localFile);
    if (offset > 0 && check == crDifferent) {
        // The server's part was not the start of this file: the whole file goes once more.
        LogText(TFernviewText::Id("The continued upload of \"%0:s\" failed the check; sending the whole file"),
                {FtpText::Printable(remoteFile)});
        if (!Guarded([&] { FFtp->Put(localFile, remoteFile); }))
            return false;
        check = VerifyTransfer(remoteFile, localFile);
    }
    return check == crVerified || check == crNotOffered;
}

qint64 TFtpConnection::UploadResumePoint(const QString& localFile, const QString& remoteFile) {
    const QString shown = FtpText::Printable(remoteFile);
    if (FFtp->TransferType() != ftBinary) {
        LogText(TFernviewText::Id("Sending \"%0:s\" whole: an upload continues in binary type only"), {shown});
        return 0;
    }
    qint64 remoteSize = -1;
    if (!FFtp->RetrieveSize(remoteFile, remoteSize) || remoteSize <= 0)
        return 0; // no part on the server (or no way to tell): the whole file
    const qint64 localSize = TFtpLocalFile::Size(localFile);
    if (remoteSize >= localSize) {
        LogText(
            TFernviewText::Id("Sending \"%0:s\" whole: the server's copy (%1:s bytes) is not shorter than the "
                           "local file (%2:s bytes)"),
            {shown, QString::number(remoteSize), QString::number(localSize)});
        return 0;
    }
    LogText(TFernviewText::Id("Resuming %0:s at %1:s bytes"), {shown, QString::number(remoteSize)});
    return remoteSize;
}

qint64 TFtpConnection::OwnUploadResumePoint(const QString& localFile, const QString& remoteFile) {
    const QString shown = FtpText::Printable(remoteFile);
    const bool ours = FUploadTrail.Reached > 0 && FUploadTrail.LocalFile == localFile &&
                      FUploadTrail.RemoteFile == remoteFile;
    if (!ours) {
        LogText(
            TFernviewText::Id("Sending \"%0:s\" whole: none of it was sent before the connection was lost"),
            {shown});
        return 0;
    }
    if (FFtp->TransferType() != ftBinary) {
        LogText(TFernviewText::Id("Sending \"%0:s\" whole: an upload continues in binary type only"),
                {shown});
        return 0;
    }
    qint64 remoteSize = -1;
    if (!FFtp->RetrieveSize(remoteFile, remoteSize) || remoteSize <= 0)
        return 0;
    // The server may hold less than was sent, never more: more is not our data.
    if (remoteSize > FUploadTrail.Reached || remoteSize >= TFtpLocalFile::Size(localFile)) {
        LogText(TFernviewText::Id("Sending \"%0:s\" whole: the server's copy (%1:s bytes) is not the part "
                                  "sent before (%2:s bytes)"),
                {shown, QString::number(remoteSize), QString::number(FUploadTrail.Reached)});
        return 0;
    }
    LogText(TFernviewText::Id("Resuming %0:s at %1:s bytes"), {shown, QString::number(remoteSize)});
    return remoteSize;
}

// A download is written under a temporary name beside its target and takes the final name
// only once complete and, where the server can check it, verified: a failed, stopped or
// damaged transfer never leaves a partial file that a later batch would skip as already
// present, nor touches a file it was to replace. A copy that arrived whole but could not be
// checked is kept; it replaces nothing.
bool TFtpConnection::GetFile(const QString& remoteFile, const QString& localFile,
                             TFtpExistingLocalFile existing) {
    return GetListedFile(remoteFile, localFile, existing, {});
}

bool TFtpConnection::GetListedFile(const QString& remoteFile, const QString& localFile,
                                   TFtpExistingLocalFile existing, const TFtpListedFacts& listed) {
    LogText(TFernviewText::Id("Get %s"), {FtpText::Printable(remoteFile)});
    LogText(TFernviewText::Id("-> %s"), {FtpText::Printable(localFile)});
    FLastDownloadName.clear();
    TFtpDownloadCopy copy(localFile);
    if (copy.State() == TFtpDownloadTarget::tsFolder) {
        LogText(TFernviewText::Id("Not fetched: a local folder \"%0:s\" is in the way of \"%1:s\""),
                {FtpText::Printable(localFile), FtpText::Printable(remoteFile)});
        RecordFailure(fkLocal, QStringLiteral("a local folder \"%1\" is in the way").arg(localFile));
        return false;
    }
    const bool replacing = copy.State() == TFtpDownloadTarget::tsFile;
    if (replacing && existing == elSkip) {
        LogText(TFernviewText::Id("Skipping \"%s\" (file already exists)"), {FtpText::Printable(remoteFile)});
        return true;
    }
    if (!CheckSendable(remoteFile))
        return false;
    // The data goes into the partial copy beside the target, locked for this download; in
    // binary type, with the file's size and time known, a later try can continue it. Where
    // no partial copy can be kept, into a fresh copy.
    TFtpDownloadResume resume(*FFtp, FLogger.data(), remoteFile, copy, listed);
    TFtpDownloadResume::TPrepared prepared = TFtpDownloadResume::prPlain;
    if (!Guarded([&] { prepared = resume.Prepare(FResumePartials); }))
        return false;
    if (prepared == TFtpDownloadResume::prBusy) {
        // Waiting could hold the batch behind a download that a person left stopped in
        // another window: this file fails, and fetching it again later continues the copy.
        const QString partial = FtpText::Printable(resume.PartialFile());
        LogText(TFernviewText::Id("Not fetched: another download is writing its partial copy \"%0:s\" of "
                                  "\"%1:s\""),
                {partial, FtpText::Printable(remoteFile)});
        RecordFailure(fkLocal,
                      QStringLiteral("another download is writing the partial copy \"%1\"").arg(partial));
        return false;
    }
    if (prepared == TFtpDownloadResume::prPartial)
        return GetResumable(resume, copy, remoteFile, replacing && existing == elReplace);
    QString error;
    if (!copy.OpenFresh(error)) {
        const QString folder = FtpText::Printable(QFileInfo(localFile).absolutePath());
        LogText(TFernviewText::Id("Cannot create a file in \"%0:s\": %1:s"), {folder, error});
        RecordFailure(fkLocal, QStringLiteral("cannot create a file in \"%1\": %2").arg(folder, error));
        return false;
    }
    if (!Guarded([&] { FFtp->Get(remoteFile, copy.File()); }))
        return false; // the copy removes its fresh file
    const TCheckResult check = CheckDownload(remoteFile, copy.File());
    if (check == crStopped) {
        // Only where no partial copy could be kept: the unchecked copy goes with the stop.
        LogText(TFernviewText::Id("The copy of \"%0:s\" was not kept: its check was stopped"),
                {FtpText::Printable(remoteFile)});
        return false;
    }
    if (check == crDifferent) {
        LogText(TFernviewText::Id("The damaged copy of \"%0:s\" was not kept"),
                {FtpText::Printable(remoteFile)});
        return false;
    }
    const bool checked = check == crVerified || check == crNotOffered;
    return KeepDownload(copy, remoteFile, replacing && existing == elReplace && checked) && checked;
}

TFtpConnection::TCheckResult TFtpConnection::CheckDownload(const QString& remoteFile,
                                                           const QString& localFile) {
    if (StopRequested()) {
        ::LogText(FLogger.data(), logWarn,
                  TFernviewText::Id("Transfer integrity could not be verified: stopped before the check"));
        RecordFailure(fkUnverified,
                      QStringLiteral("the integrity of %1 could not be verified: stopped before the check")
                          .arg(FtpText::Printable(remoteFile)));
        return crStopped;
    }
    return VerifyTransfer(remoteFile, localFile);
}

// The partial copy is the file the data goes into: a transfer that ends early leaves it, with
// its record, for the next try (where it can be continued). A continued copy that fails the
// check is fetched once more whole. A stopped check is no check: the copy stays a partial
// copy. Only the file this download locked and wrote takes the final name.
bool TFtpConnection::GetResumable(TFtpDownloadResume& resume, TFtpDownloadCopy& copy,
                                  const QString& remoteFile, bool replace) {
    const auto keepForNextTry = [&] {
        resume.KeepForNextTry();
        copy.KeepForNextTry();
        return false;
    };
    const auto transfer = [&](bool fromStart) {
        if (Guarded([&] { fromStart ? resume.TransferFromStart() : resume.Transfer(); }))
            return true;
        return keepForNextTry();
    };
    if (!transfer(false))
        return false;
    TCheckResult check = CheckDownload(remoteFile, copy.File());
    if (check == crDifferent && resume.ResumedAt() > 0) {
        LogText(TFernviewText::Id("The continued copy of \"%0:s\" failed the check; fetching it again from the "
                               "beginning"),
                {FtpText::Printable(remoteFile)});
        if (!transfer(true))
            return false;
        check = CheckDownload(remoteFile, copy.File());
    }
    // A stopped check is no check: the copy stays a partial copy, never under the final name.
    if (check == crStopped) {
        resume.KeepUnchecked();
        copy.KeepForNextTry();
        return false;
    }
    if (check == crDifferent) {
        LogText(TFernviewText::Id("The damaged copy of \"%0:s\" was not kept"),
                {FtpText::Printable(remoteFile)});
        copy.Discard();
        return false;
    }
    const bool checked = check == crVerified || check == crNotOffered;
    return KeepDownload(copy, remoteFile, replace && checked) && checked;
}

bool TFtpConnection::KeepDownload(TFtpDownloadCopy& copy, const QString& remoteFile, bool replace) {
    QString failure;
    if (copy.GiveName(replace, FLogger.data(), FtpText::Printable(remoteFile), failure)) {
        FLastDownloadName = copy.KeptAs();
        return true;
    }
    RecordFailure(fkLocal, failure);
    return false;
}

bool TFtpConnection::NameExists(const QString& path, bool& exists) {
    exists = false;
    if (!CheckSendable(path))
        return false;
    return Guarded([&] { exists = TFtpNameProbe::Exists(*FFtp, path, FUseUTF8); });
}

bool TFtpConnection::DeleteFile(const QString& remoteFile) {
    if (!CheckSendable(remoteFile))
        return false;
    return Guarded([&] { FFtp->Delete(remoteFile); });
}

bool TFtpConnection::MakeDir(const QString& remoteDir) {
    if (!CheckSendable(remoteDir))
        return false;
    return Guarded([&] { FFtp->MakeDir(remoteDir, FUseUTF8 ? feUtf8 : feDefault); });
}

bool TFtpConnection::RemoveDir(const QString& remoteDir) {
    if (!CheckSendable(remoteDir))
        return false;
    return Guarded([&] { FFtp->RemoveDir(remoteDir); });
}

// RNFR must be answered 350 before RNTO is sent (RFC 959 4.1.3); both always go as UTF-8.
bool TFtpConnection::Rename(const QString& oldName, const QString& newName) {
    if (!CheckSendable(oldName) || !CheckSendable(newName))
        return false;
    return Guarded([&] { FFtp->Rename(oldName, newName, feUtf8); });
}

void TFtpConnection::LogLastReply() {
    if (!FFtp)
        return;
    const QString text = VisibleText(FFtp->LastReply());
    if (text.isEmpty())
        return;
    Log(logInfo, Masked(text.trimmed()));
}

// An SFTP server without a hash extension: the copy counts as unverified, and at least both
// sizes must agree (a server that reported one size and delivered another is caught here).
TFtpConnection::TCheckResult TFtpConnection::CompareSizes(const QString& remoteFile,
                                                          const QString& localFile) {
    qint64 remoteSize = -1;
    try {
        if (!FFtp->RetrieveSize(remoteFile, remoteSize))
            remoteSize = -1;
    } catch (const std::exception& error) {
        ::LogText(FLogger.data(), logWarn, TFernviewText::Id("Transfer integrity could not be verified: %s"),
                  {Masked(ErrorText(error)).trimmed()});
        RecordFailure(fkUnverified, QStringLiteral("the integrity of %1 could not be verified: %2")
                                        .arg(FtpText::Printable(remoteFile), ErrorText(error)));
        return crNotMade;
    }
    const qint64 localSize = QFileInfo(localFile).size();
    if (remoteSize == localSize) {
        LogText(
            TFernviewText::Id("Transfer integrity could not be verified: the server offers no checksum; both "
                              "copies hold %s bytes"),
            {QString::number(localSize)});
        return crNotOffered;
    }
    ::LogText(
        FLogger.data(), logWarn,
        TFernviewText::Id("Transfer integrity verification FAILED: the server's copy holds %0:s bytes, the "
                          "local copy %1:s"),
        {remoteSize < 0 ? QStringLiteral("?") : QString::number(remoteSize), QString::number(localSize)});
    RecordFailure(fkChecksum, QStringLiteral("the sizes of %1 differ: %2 bytes on the server, %3 here")
                                  .arg(FtpText::Printable(remoteFile))
                                  .arg(remoteSize)
                                  .arg(localSize));
    return crDifferent;
}

// A check that cannot be made (no answer in time, connection lost, unreadable local file, a
// stop) is no reason to throw away a file that was transferred whole: it is reported at
// logWarn and the transfer counts as failed. A different digest is a failed transfer; a
// server that refuses to check a file is no failure.
TFtpConnection::TCheckResult TFtpConnection::VerifyTransfer(const QString& remoteFile,
                                                            const QString& localFile) {
    // A server that closed the connection after the data has not said it cannot check: the
    // check was not made, and the copy counts as unverified.
    if (!IsConnected()) {
        ::LogText(FLogger.data(), logWarn,
                  TFernviewText::Id(
                      "Transfer integrity could not be verified: the connection to the server was lost"));
        RecordFailure(fkUnverified,
                      QStringLiteral("the integrity of %1 could not be verified: the connection was lost")
                          .arg(FtpText::Printable(remoteFile)));
        return crNotMade;
    }
    if (!SupportsVerification())
        return FFtp->TakesFtpCommands() ? crNotOffered : CompareSizes(remoteFile, localFile);
    LogText(TFernviewText::Id("Verifying transfer integrity ..."));
    TFtpVerification check;
    try {
        check = FFtp->CheckFile(localFile, remoteFile);
    } catch (const std::exception& error) {
        ::LogText(FLogger.data(), logWarn, TFernviewText::Id("Transfer integrity could not be verified: %s"),
                  {Masked(ErrorText(error)).trimmed()});
        RecordFailure(fkUnverified, QStringLiteral("the integrity of %1 could not be verified: %2")
                                        .arg(FtpText::Printable(remoteFile), ErrorText(error)));
        const bool stopped = dynamic_cast<const EFtpAborted*>(&error) != nullptr || StopRequested();
        return stopped ? crStopped : crNotMade;
    }
    switch (check.Outcome) {
    case voSame:
        LogText(TFernviewText::Id("Transfer integrity verification successful!"));
        return crVerified;
    case voDifferent:
        // ASCII type converts line ends on the way, so a text file whose ends were converted
        // cannot have the server's checksum: that difference proves no damage.
        if (FFtp->TransferType() == ftASCII && HoldsLineEnd(localFile)) {
            LogText(
                TFernviewText::Id("Transfer integrity not confirmed: the ASCII type converted line ends"));
            return crNotOffered;
        }
        ::LogText(FLogger.data(), logWarn, TFernviewText::Id("Transfer integrity verification FAILED!"));
        ::LogText(FLogger.data(), logWarn,
                  TFernviewText::Id("%0:s of the local copy: %1:s; of the server's file: %2:s"),
                  {check.Command, check.LocalDigest, FtpText::Printable(check.ServerDigest)});
        RecordFailure(fkChecksum,
                      QStringLiteral("the server's checksum of %1 differs from the local file's")
                          .arg(FtpText::Printable(remoteFile)),
                      FFtp->LastReply());
        return crDifferent;
    case voNotChecked:
        break;
    }
    LogText(TFernviewText::Id("The server did not check the file: %s"),
            {Masked(FtpText::Printable(check.ServerReply))});
    return crNotOffered;
}
