#include "engine/FtpConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/FtpNames.h"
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
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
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

void TFtpConnection::LogText(const QString& pattern, const QStringList& args) {
    ::LogText(FLogger.data(), logInfo, pattern, args);
}

QString TFtpConnection::Masked(const QString& text) const {
    return FFtp ? FtpText::MaskPassword(text, FFtp->Password()) : text;
}

bool TFtpConnection::CheckSendable(const QString& name) {
    if (!FtpText::HasLineBreakOrNul(name))
        return true;
    LogText(QStringLiteral("Not sent: \"%s\" contains a line break or NUL character"),
            {FtpText::Printable(name)});
    RecordFailure(fkUnsendable, QStringLiteral("\"%1\" contains a line break or NUL character")
                                    .arg(FtpText::Printable(name)));
    return false;
}

void TFtpConnection::RecordFailure(const std::exception& error) {
    TFtpFailure failure = TFtpFailure::Of(error);
    // 421 closes the session (RFC 959 4.2): that reply is the failure.
    if (failure.Kind == fkClosed && FFtp && FFtp->LastReply().Code == 421)
        failure.Reply = FFtp->LastReply();
    RecordFailure(failure.Kind, failure.Text, failure.Reply);
}

void TFtpConnection::RecordFailure(TFtpFailureKind kind, const QString& text, const TFtpReply& reply) {
    FLastFailure.Kind = kind;
    FLastFailure.Text = Masked(text).trimmed();
    FLastFailure.Reply = reply;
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
        return true;
    } catch (const std::exception& error) {
        LogFailure(error);
        return false;
    }
}

bool TFtpConnection::Connect(const QString& initialDir) {
    if (!FFtp)
        return false;
    try {
        FFtp->Connect();
        Log(logInfo, Masked(ReplyLine(FFtp->GreetingReply())));
        Log(logInfo, Masked(ReplyLine(FFtp->LoginReply())));
        if (!initialDir.isEmpty())
            (void)ChangeDir(initialDir); // its result is not the connect's: the line is logged
        return true;
    } catch (const EFtpConnectionClosed& error) {
        RecordFailure(error);
        return false;
    } catch (const EFtpError& error) {
        RecordFailure(error);
        Log(logError, Masked(error.Message()));
        return false;
    } catch (const std::exception& error) {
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
    if (dir == QStringLiteral(".."))
        LogText(QStringLiteral("Returning to parent directory"));
    else
        LogText(QStringLiteral("Setting working directory to %0:s"), {FtpText::Printable(dir)});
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
    if (!Guarded([&] { FFtp->Put(localFile, remoteFile); }))
        return false;
    return VerifyTransfer(remoteFile, localFile);
}

// A new download is written under a temporary name beside its target and takes the final
// name only once complete, so a failed or aborted transfer never leaves a partial file that
// a later batch would skip as already present. A file that arrived whole keeps its final
// name even when its check cannot be made.
bool TFtpConnection::GetFile(const QString& remoteFile, const QString& localFile) {
    LogText(QStringLiteral("Get %s"), {FtpText::Printable(remoteFile)});
    LogText(QStringLiteral("-> %s"), {FtpText::Printable(localFile)});
    const QFileInfo target(localFile);
    if (target.isDir()) {
        LogText(QStringLiteral("Not fetched: a local folder \"%0:s\" is in the way of \"%1:s\""),
                {FtpText::Printable(localFile), FtpText::Printable(remoteFile)});
        RecordFailure(fkLocal, QStringLiteral("a local folder \"%1\" is in the way").arg(localFile));
        return false;
    }
    if (target.exists()) {
        LogText(QStringLiteral("Skipping \"%s\" (file already exists)"), {FtpText::Printable(remoteFile)});
        return true;
    }
    if (!CheckSendable(remoteFile))
        return false;
    const QString temporary = CreateTemporaryFile(localFile);
    if (temporary.isEmpty())
        return false;
    if (!Guarded([&] { FFtp->Get(remoteFile, temporary); })) {
        QFile::remove(temporary);
        return false;
    }
    const bool verified = VerifyTransfer(remoteFile, temporary);
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(localFile).constData()) !=
        0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        LogText(QStringLiteral("Cannot rename \"%0:s\" to \"%1:s\": %2:s"), {temporary, localFile, reason});
        RecordFailure(fkLocal, QStringLiteral("cannot rename \"%1\" to \"%2\": %3").arg(temporary, localFile, reason));
        QFile::remove(temporary);
        return false;
    }
    return verified;
}

QString TFtpConnection::CreateTemporaryFile(const QString& localFile) {
    const QFileInfo target(localFile);
    const QString folder = target.absolutePath();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral(".skerry-%1.part")
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QChar(u'0'));
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
        if (!file.exists()) {
            LogText(QStringLiteral("Cannot create a file in \"%0:s\": %1:s"), {folder, file.errorString()});
            RecordFailure(fkLocal,
                          QStringLiteral("cannot create a file in \"%1\": %2").arg(folder, file.errorString()));
            return QString();
        }
    }
    LogText(QStringLiteral("Cannot create a file in \"%0:s\": %1:s"),
            {folder, QStringLiteral("no free name")});
    RecordFailure(fkLocal, QStringLiteral("cannot create a file in \"%1\": no free name").arg(folder));
    return QString();
}

bool TFtpConnection::DeleteFile(const QString& remoteFile) {
    if (!CheckSendable(remoteFile))
        return false;
    return Guarded([&] { FFtp->Delete(remoteFile); });
}

bool TFtpConnection::MakeDir(const QString& remoteDir) {
    if (!CheckSendable(remoteDir))
        return false;
    return Guarded([&] {
        if (FUseUTF8)
            FFtp->SendCmd(QStringLiteral("MKD ") + remoteDir, {257}, feUtf8);
        else
            FFtp->MakeDir(remoteDir);
    });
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
    return Guarded([&] {
        FFtp->SendCmd(QStringLiteral("RNFR ") + oldName, {350}, feUtf8);
        FFtp->SendCmd(QStringLiteral("RNTO ") + newName, {250}, feUtf8);
    });
}

void TFtpConnection::LogLastReply() {
    if (!FFtp)
        return;
    const QString text = VisibleText(FFtp->LastReply());
    if (text.isEmpty())
        return;
    Log(logInfo, Masked(text.trimmed()));
}

// A check that cannot be made (no answer in time, connection lost, unreadable local file)
// is no reason to throw away a file that was transferred whole: it is reported at logWarn
// and the transfer counts as failed, the file stays.
bool TFtpConnection::VerifyTransfer(const QString& remoteFile, const QString& localFile) {
    if (!SupportsVerification())
        return true;
    LogText(QStringLiteral("Verifying transfer integrity ..."));
    bool same = false;
    try {
        same = FFtp->VerifyFile(localFile, remoteFile);
    } catch (const std::exception& error) {
        ::LogText(FLogger.data(), logWarn, QStringLiteral("Transfer integrity could not be verified: %s"),
                  {Masked(ErrorText(error)).trimmed()});
        RecordFailure(fkUnverified, QStringLiteral("the integrity of %1 could not be verified: %2")
                                        .arg(FtpText::Printable(remoteFile), ErrorText(error)));
        return false;
    }
    if (same) {
        LogText(QStringLiteral("Transfer integrity verification successful!"));
    } else if (FFtp->TransferType() == ftASCII && HoldsLineEnd(localFile)) {
        // ASCII type converts line ends on the way, so a text file whose ends were converted
        // cannot have the server's checksum: that difference proves no damage.
        LogText(QStringLiteral("Transfer integrity not confirmed: the ASCII type converted line ends"));
    } else {
        ::LogText(FLogger.data(), logWarn, QStringLiteral("Transfer integrity verification FAILED!"));
        RecordFailure(fkChecksum,
                      QStringLiteral("the server's checksum of %1 differs from the local file's")
                          .arg(FtpText::Printable(remoteFile)),
                      FFtp->LastReply());
    }
    return true;
}
