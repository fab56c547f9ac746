/*
 * Offers an FTP-like session with a current folder on top of an SFTP client, which itself works
 * with full paths. FCurrentDir lives only here: Resolve turns each path given by a caller into an
 * absolute one before it goes to FClient. Connect must come first, as it fills in the settings and
 * asks the server for the starting folder. Events of the client are passed on to the session's own
 * handlers.
 */
#include "ftp/SftpSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ftp/SftpPacket.h"

TSftpSession::TSftpSession() {
    // The handlers are looked up when the event comes, so they may be set or changed after
    // construction. Without one, a host key is refused and a passphrase or prompt counts as not
    // answered. The lambdas hold this, so the session must stay where it is in memory.
    FClient.OnHostKeyCheck = [this](const TSshHostKeyCheck& check) {
        return OnHostKeyCheck ? OnHostKeyCheck(check) : hdRefuse;
    };
    FClient.OnPassphrase = [this](const QString& keyFile, QString& passphrase) {
        return OnPassphrase && OnPassphrase(keyFile, passphrase);
    };
    FClient.OnLoginPrompt = [this](const TSshLoginPrompt& prompt, QString& answer) {
        return OnLoginPrompt && OnLoginPrompt(prompt, answer);
    };
    FClient.OnWorkBegin = [this](TWorkMode mode, qint64 max) {
        if (OnWorkBegin)
            OnWorkBegin(mode, max);
    };
    FClient.OnWork = [this](TWorkMode mode, qint64 count) {
        if (OnWork)
            OnWork(mode, count);
    };
    FClient.OnWorkEnd = [this](TWorkMode mode) {
        if (OnWorkEnd)
            OnWorkEnd(mode);
    };
    FClient.OnWait = [this] {
        if (OnWait)
            OnWait();
    };
}

void TSftpSession::Connect(const TFtpSftpLogin& login) {
    TSftpSettings& settings = FClient.Settings();
    settings.Host = login.Host;
    settings.Port = login.Port;
    settings.Username = login.Username;
    settings.Password = login.Password;
    settings.IdentityFile = login.IdentityFile;
    settings.SshDir = login.SshDir;
    settings.ConnectTimeout = login.ConnectTimeout;
    settings.ReadTimeout = login.ReadTimeout;
    // Copied into the lambda, because the client keeps the lambda beyond this call while login is
    // only a reference.
    const QStringList trusted = login.TrustedHostKeys;
    FClient.OnHostKeyCheck = [this, trusted](const TSshHostKeyCheck& check) {
        // Only an unknown key can be accepted through the list. A key with another status, such as
        // a changed one, goes to the handler even if its fingerprint is listed.
        if (check.Status == hkUnknown && trusted.contains(check.Fingerprint))
            return hdTrustOnce;
        return OnHostKeyCheck ? OnHostKeyCheck(check) : hdRefuse;
    };
    // Cleared before the attempt, so that a failed connect leaves no folder from an earlier
    // server.
    FCurrentDir.clear();
    FListedIdentity.clear();
    const TSftpClient::TOperation operation(FClient); // one stop ends the connect and the realpath
    FClient.Connect();
    try {
        FCurrentDir = FClient.RealPath(QStringLiteral("."));
    } catch (...) {
        // Without a starting folder the login counts as failed, so the connection is closed before
        // the error goes on.
        FClient.Disconnect();
        throw;
    }
    // Resolve relies on an absolute current folder, so an answer that is not absolute is replaced
    // by the root.
    if (!FCurrentDir.startsWith(u'/'))
        FCurrentDir = QStringLiteral("/");
}

bool TSftpSession::Connected() const {
    return FClient.Connected();
}

void TSftpSession::Disconnect() {
    FClient.Disconnect();
}

TSshSessionFacts TSftpSession::SessionFacts() const {
    const TSshHostKeyCheck& key = FClient.HostKey();
    return {key.KeyType, key.Fingerprint, FClient.LoginMethod()};
}

QString TSftpSession::HostKeyFingerprint() const {
    return FClient.Connected() ? FClient.HostKey().Fingerprint : QString();
}

// Works on the text alone, without asking the server. From /home/u, "../x" gives /home/x and an
// empty path gives /home/u. A ".." after a link removes the link's name and does not lead to the
// parent of its target.
QString TSftpSession::Resolve(const QString& path) const {
    if (path.startsWith(u'/'))
        return QDir::cleanPath(path);
    const QString base = FCurrentDir.isEmpty() ? QStringLiteral("/") : FCurrentDir;
    return QDir::cleanPath(base + u'/' + path);
}

void TSftpSession::RequireFolder(const QString& path) {
    const TFtpListItem item = FClient.Stat(path);
    // Raised as a status error with reply code 550, so callers handle it like a refusal by the
    // server.
    if (item.ItemType != litDirectory)
        throw ESftpStatusError(QStringLiteral("changing to %1 failed: it is not a folder").arg(path),
                               Sftp::fxNoSuchFile, QStringLiteral("not a folder"));
}

void TSftpSession::ChangeDir(const QString& path) {
    const QString target = Resolve(path);
    const TSftpClient::TOperation operation(FClient);
    RequireFolder(target);
    // Set after the check has passed, so a refused change leaves the current folder as it was.
    FCurrentDir = target;
}

void TSftpSession::ChangeDirUp() {
    ChangeDir(QStringLiteral(".."));
}

TFtpListItems TSftpSession::List(const QString& path) {
    const QString folder = path.isEmpty() ? FCurrentDir : Resolve(path);
    const TSftpClient::TOperation operation(FClient);
    TFtpListItems items = FClient.List(folder);
    // Taken after the listing succeeded; if the listing fails, the identity of the previous one
    // remains.
    FListedIdentity = FClient.RealPath(folder);
    return items;
}

bool TSftpSession::Facts(const QString& path, TFtpListItem& item) {
    const QString target = Resolve(path);
    const TSftpClient::TOperation operation(FClient);
    try {
        // Lstat describes the link itself, which shows that there is one; Stat then describes what
        // it points to. A link to a file keeps its link type but gets the size and date of the
        // target, and a link to a folder becomes litSymbolicLinkDir.
        TFtpListItem found = FClient.Lstat(target);
        if (found.ItemType == litSymbolicLink) {
            try {
                const TFtpListItem pointed = FClient.Stat(target);
                found.Size = pointed.Size;
                found.SizeAvail = pointed.SizeAvail;
                found.ModifiedDate = pointed.ModifiedDate;
                if (pointed.ItemType == litDirectory)
                    found.ItemType = litSymbolicLinkDir;
            } catch (const ESftpStatusError&) {
                // a link to nothing stays a link
            }
        }
        if (found.ItemType == litDirectory || found.ItemType == litSymbolicLinkDir)
            found.Unique = FClient.RealPath(target);
        // Assigned at the end, so the caller's item is unchanged when the result is false or an
        // exception leaves the method.
        item = found;
        return true;
    } catch (const ESftpStatusError& error) {
        // A missing or forbidden path is an ordinary answer here. Other refusals and connection
        // errors still reach the caller.
        if (error.Status() == Sftp::fxNoSuchFile || error.Status() == Sftp::fxPermissionDenied)
            return false;
        throw;
    }
}

void TSftpSession::KeepAlive() {
    // A request that changes nothing on the server; its answer is dropped, and a failure is raised
    // as an exception.
    FClient.RealPath(QStringLiteral("."));
}

void TSftpSession::MakeDir(const QString& path) {
    FClient.MakeDir(Resolve(path));
}

void TSftpSession::RemoveDir(const QString& path) {
    FClient.RemoveDir(Resolve(path));
}

void TSftpSession::Delete(const QString& path) {
    FClient.Remove(Resolve(path));
}

void TSftpSession::Rename(const QString& from, const QString& to) {
    FClient.Rename(Resolve(from), Resolve(to));
}

void TSftpSession::Get(const QString& remoteFile, const QString& localFile, qint64 offset, qint64 overlap,
                       bool keepPartial) {
    try {
        FClient.Get(Resolve(remoteFile), localFile, offset, overlap);
    } catch (...) {
        // The local file is removed only if this download had opened it. A failure before that,
        // such as a missing remote file, must not delete a file that already stood there.
        if (!keepPartial && FClient.LastGetOpenedLocalFile())
            QFile::remove(localFile);
        throw;
    }
}

void TSftpSession::GetRange(const QString& remoteFile, int fd, qint64 offset, qint64 length, qint64 overlap,
                            const std::function<void(qint64 written)>& onWritten) {
    // Nothing is removed on failure: bytes already written to the descriptor stay there for the
    // caller to deal with.
    FClient.GetRange(Resolve(remoteFile), fd, offset, length, overlap, onWritten);
}

void TSftpSession::Put(const QString& localFile, const QString& remoteFile, qint64 offset) {
    FClient.Put(localFile, Resolve(remoteFile), offset, 0);
}

// As in Get and Put, only the remote name is resolved against the current folder; the local one is
// passed on as given.
TFtpVerification TSftpSession::CheckFile(const QString& localFile, const QString& remoteFile) {
    return FClient.CheckFile(localFile, Resolve(remoteFile));
}

bool TSftpSession::TransferInProgress() const {
    return FClient.TransferInProgress();
}
