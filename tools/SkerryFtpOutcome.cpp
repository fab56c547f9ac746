#include "tools/SkerryFtpOutcome.h"

#include <QRegularExpression>
#include <QSet>

#include "ftp/FtpText.h"

namespace {

// Commands that name a remote path that must exist: a 550 or 450 to them (RFC 959 4.2,
// "file unavailable") means the file or folder is not there, or not to be had.
bool NamesExistingPath(const QString& command) {
    static const QSet<QString> commands{QStringLiteral("RETR"), QStringLiteral("CWD"),  QStringLiteral("SIZE"),
                                        QStringLiteral("MDTM"), QStringLiteral("DELE"), QStringLiteral("RMD"),
                                        QStringLiteral("RNFR"), QStringLiteral("LIST"), QStringLiteral("NLST"),
                                        QStringLiteral("MLSD"), QStringLiteral("MLST")};
    return commands.contains(command);
}

// An SFTP refusal tells the server's status code (draft-ietf-secsh-filexfer-02 7) at the end
// of its reply text, "... (SFTP status N)"; -1 for any other reply.
int SftpStatusOf(const TFtpReply& reply) {
    static const QRegularExpression status(QStringLiteral("\\(SFTP status (\\d+)\\)$"));
    const QRegularExpressionMatch match = status.match(reply.Text.value(0).trimmed());
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

constexpr int SftpNoSuchFile = 2; // SSH_FX_NO_SUCH_FILE

} // namespace

QString SkerryFtpOutcome::ExitStatusHelp() {
    return QStringLiteral(
        "exit status: 0 done, 1 failed otherwise (a local file, a name that cannot be sent),\n"
        "  2 bad usage, 3 could not connect, 4 login refused, 5 remote file or folder\n"
        "  not found, 6 transfer incomplete, 7 integrity check failed or not made,\n"
        "  8 refused by the server; a download or upload in which files failed exits\n"
        "  with the kind of the first\n");
}

QString SkerryFtpOutcome::RefusedCommand(const TFtpFailure& failure) {
    qsizetype end = 0;
    while (end < failure.Text.size() && failure.Text[end] >= u'A' && failure.Text[end] <= u'Z')
        ++end;
    if (end < 3 || end > 4 || end >= failure.Text.size() || failure.Text[end] != u' ')
        return QString();
    return failure.Text.left(end);
}

TSkerryFtpExit SkerryFtpOutcome::ExitStatusOf(const TFtpFailure& failure, bool transfer) {
    switch (failure.Kind) {
    case fkNone:
        return seDone;
    case fkRefused: {
        const int code = failure.Reply.Code;
        if ((code == 550 || code == 450) && NamesExistingPath(RefusedCommand(failure)))
            return seNotFound;
        if (SftpStatusOf(failure.Reply) == SftpNoSuchFile)
            return seNotFound;
        // RFC 959: 426 the data connection was closed and the transfer aborted.
        if (code == 426)
            return seIncomplete;
        return seRefused;
    }
    case fkClosed:
    case fkNetwork:
    case fkTimeout:
    case fkProtocol:
    case fkTls:
        return transfer ? seIncomplete : seFailed;
    case fkChecksum:
    case fkUnverified:
        return seIntegrity;
    case fkLocal:
    case fkAborted:
    case fkUnsendable:
    case fkOther:
        break;
    }
    return seFailed;
}

QString SkerryFtpOutcome::FailureDetail(const TFtpFailure& failure, TFtpProtocol protocol) {
    // An SFTP refusal's reply code is only the nearest FTP one, never sent by the server: the
    // client's words (and the server's status) say it.
    if (failure.Kind == fkRefused && !failure.Reply.IsEmpty() &&
        (protocol == fpSftp || SftpStatusOf(failure.Reply) >= 0))
        return FtpText::Printable(failure.Reply.Text.join(u' ').trimmed());
    return failure.Detail();
}
