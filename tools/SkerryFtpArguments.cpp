#include "tools/SkerryFtpArguments.h"

#include <QHash>
#include <QRegularExpression>

#include "ftp/FtpCertificateInfo.h"
#include "tools/SkerryFtpOutcome.h"

namespace {
bool ParseLevel(const QString& text, TLogLevel& level) {
    static const QHash<QString, TLogLevel> levels{{QStringLiteral("debug"), logDebug},
                                                  {QStringLiteral("info"), logInfo},
                                                  {QStringLiteral("warn"), logWarn},
                                                  {QStringLiteral("error"), logError}};
    const auto found = levels.constFind(text);
    if (found == levels.constEnd())
        return false;
    level = *found;
    return true;
}

// How many operands each command takes: at least, at most (-1: no limit).
bool OperandCountFits(const QString& command, qsizetype count, QString& error) {
    static const QHash<QString, QPair<int, int>> counts{
        {QStringLiteral("ls"), {1, 1}},      {QStringLiteral("get"), {2, 2}},
        {QStringLiteral("put"), {2, 2}},     {QStringLiteral("download"), {2, 2}},
        {QStringLiteral("upload"), {2, -1}}, {QStringLiteral("rm"), {1, 1}},
        {QStringLiteral("mkdir"), {1, 1}},   {QStringLiteral("mv"), {2, 2}}};
    const auto found = counts.constFind(command);
    if (found == counts.constEnd()) {
        error = QStringLiteral("unknown command \"%1\"").arg(command);
        return false;
    }
    if (count < found->first || (found->second >= 0 && count > found->second)) {
        error = QStringLiteral("wrong number of operands for \"%1\"").arg(command);
        return false;
    }
    return true;
}
// The value of an option given as "--name value" or "--name=value"; false when arg is not
// that option. A missing value leaves value empty.
bool OptionValue(const QStringList& argv, qsizetype& i, const QString& name, QString& value) {
    const QString& arg = argv.at(i);
    if (arg.startsWith(name + u'=')) {
        value = arg.mid(name.size() + 1);
        return true;
    }
    if (arg != name)
        return false;
    value = i + 1 < argv.size() ? argv.at(++i) : QString();
    return true;
}
} // namespace

QString TSkerryFtpArguments::NormalizedHostKeyFingerprint(const QString& text) {
    const QString prefix = QStringLiteral("SHA256:");
    if (!text.startsWith(prefix, Qt::CaseInsensitive))
        return QString();
    // 43 base64 digits hold 32 bytes and 2 spare bits, which a true digest leaves zero.
    static const QRegularExpression digits(QStringLiteral("^[A-Za-z0-9+/]{42}[AEIMQUYcgkosw048]=?$"));
    const QString rest = text.mid(prefix.size());
    if (!digits.match(rest).hasMatch())
        return QString();
    return prefix + rest.left(43);
}

bool TSkerryFtpArguments::FitProtocol(TFtpProtocol protocol, QString& error) const {
    const bool sftp = protocol == fpSftp;
    const QList<QPair<bool, QString>> ftpOnly{
        {Tls, QStringLiteral("--tls")},
        {Active, QStringLiteral("--active")},
        {Ascii, QStringLiteral("--ascii")},
        {!TrustedFingerprints.isEmpty(), QStringLiteral("--trust-fingerprint")}};
    const QList<QPair<bool, QString>> sftpOnly{
        {!TrustedHostKeys.isEmpty(), QStringLiteral("--trust-host-key")},
        {!Identity.isEmpty(), QStringLiteral("--identity")}};
    for (const auto& [given, option] : sftp ? ftpOnly : sftpOnly) {
        if (given) {
            error = sftp ? QStringLiteral("%1 applies to FTP addresses, not sftp://").arg(option)
                         : QStringLiteral("%1 applies to sftp:// addresses only").arg(option);
            return false;
        }
    }
    return true;
}

bool TSkerryFtpArguments::Parse(const QStringList& argv, TSkerryFtpArguments& arguments, QString& error) {
    QStringList words;
    bool optionsEnded = false;
    bool levelGiven = false;
    for (qsizetype i = 0; i < argv.size(); ++i) {
        const QString& arg = argv.at(i);
        if (!optionsEnded && arg == QStringLiteral("-c")) {
            arguments.Continue = true;
            continue;
        }
        if (optionsEnded || !arg.startsWith(QStringLiteral("--"))) {
            words << arg;
            continue;
        }
        if (arg == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (arg == QStringLiteral("--password-stdin")) {
            arguments.PasswordStdin = true;
        } else if (arg == QStringLiteral("--active")) {
            arguments.Active = true;
        } else if (arg == QStringLiteral("--ascii")) {
            arguments.Ascii = true;
        } else if (arg == QStringLiteral("--json")) {
            arguments.Json = true;
        } else if (arg == QStringLiteral("--quiet")) {
            arguments.Quiet = true;
        } else if (arg == QStringLiteral("--tls")) {
            arguments.Tls = true;
        } else if (arg == QStringLiteral("--continue")) {
            arguments.Continue = true;
        } else if (arg == QStringLiteral("--force")) {
            arguments.Force = true;
        } else if (arg == QStringLiteral("--trust-fingerprint") ||
                   arg.startsWith(QStringLiteral("--trust-fingerprint="))) {
            QString value;
            if (arg.contains(u'=')) {
                value = arg.mid(arg.indexOf(u'=') + 1);
            } else if (i + 1 < argv.size()) {
                value = argv.at(++i);
            }
            const QString fingerprint = TFtpCertificateInfo::NormalizedFingerprint(value);
            if (fingerprint.isEmpty()) {
                error =
                    QStringLiteral("--trust-fingerprint takes SHA256: and 64 hex digits (colons allowed)");
                return false;
            }
            arguments.TrustedFingerprints << fingerprint;
        } else if (QString value; OptionValue(argv, i, QStringLiteral("--trust-host-key"), value)) {
            const QString fingerprint = NormalizedHostKeyFingerprint(value);
            if (fingerprint.isEmpty()) {
                error =
                    QStringLiteral("--trust-host-key takes a key's fingerprint as ssh shows it: SHA256: and "
                                   "43 base64 digits");
                return false;
            }
            arguments.TrustedHostKeys << fingerprint;
        } else if (QString value; OptionValue(argv, i, QStringLiteral("--identity"), value)) {
            if (value.isEmpty()) {
                error = QStringLiteral("--identity takes the file of a private key");
                return false;
            }
            arguments.Identity = value;
        } else if (arg == QStringLiteral("--parallel") || arg.startsWith(QStringLiteral("--parallel="))) {
            QString value;
            if (arg.contains(u'=')) {
                value = arg.mid(arg.indexOf(u'=') + 1);
            } else if (i + 1 < argv.size()) {
                value = argv.at(++i);
            }
            bool number = false;
            arguments.Parallel = value.toInt(&number);
            if (!number || arguments.Parallel < 1 || arguments.Parallel > 10) {
                error = QStringLiteral("--parallel takes a number of connections from 1 to 10");
                return false;
            }
        } else if (arg == QStringLiteral("--log-level") || arg.startsWith(QStringLiteral("--log-level="))) {
            QString value;
            if (arg.contains(u'=')) {
                value = arg.mid(arg.indexOf(u'=') + 1);
            } else if (i + 1 < argv.size()) {
                value = argv.at(++i);
            }
            if (!ParseLevel(value, arguments.LogLevel)) {
                error = QStringLiteral("--log-level takes debug, info, warn or error");
                return false;
            }
            levelGiven = true;
        } else {
            error = QStringLiteral("unknown option \"%1\"").arg(arg);
            return false;
        }
    }
    if (words.isEmpty()) {
        error = QStringLiteral("no command given");
        return false;
    }
    if (arguments.Quiet && !levelGiven)
        arguments.LogLevel = logError;
    arguments.Command = words.takeFirst();
    arguments.Operands = words;
    return OperandCountFits(arguments.Command, words.size(), error);
}

QString TSkerryFtpArguments::Usage() {
    return QStringLiteral(
               "usage: skerry-ftp [options] COMMAND OPERANDS\n"
               "  ls URL                    list a remote folder: d|f, TAB, size, TAB, name\n"
               "  get URL LOCALFILE         download one file; an existing LOCALFILE is kept unless\n"
               "                            --force (replaced once the new copy is complete)\n"
               "  put LOCALFILE URL         upload one file; an existing remote file is kept unless\n"
               "                            --force (or continued with --continue)\n"
               "  download URL LOCALDIR     download a remote folder or file into LOCALDIR\n"
               "  upload LOCALPATH... URL   upload files and folders into the remote folder URL\n"
               "  rm URL                    delete a remote file or folder tree\n"
               "  mkdir URL                 create a remote folder\n"
               "  mv URL NEWNAME            rename (NEWNAME is relative to URL's folder); an existing\n"
               "                            NEWNAME is kept unless --force\n"
               "URL: ftp://[user[:password]@]host[:port]/path (percent-escapes allowed, an IPv6\n"
               "     address in brackets); ftpes://... for explicit FTP over TLS; sftp://... for\n"
               "     SFTP over SSH (port 22 unless given; without a user, the local user's name).\n"
               "     The path is relative to the login folder; ftp://host/%2Fetc/x names the\n"
               "     absolute /etc/x (so does sftp://host//etc/x); sftp://host/~/x is x in the\n"
               "     login folder. FTP: without a password in the URL and --password-stdin, the\n"
               "     password is asked for (without echo) when standard input is a terminal.\n"
               "     SFTP logs in with the SSH agent, --identity and the keys in ~/.ssh, then with\n"
               "     the password of the URL or --password-stdin; on a terminal, a key's\n"
               "     passphrase, the server's login questions and (when the keys were refused) the\n"
               "     password are asked there\n"
               "options: --password-stdin  --active  --ascii  --log-level debug|info|warn|error\n"
               "  --force                   get, put, mv: replace an existing file\n"
               "  --json                    print one JSON line on standard output at the end:\n"
               "                            {\"bytes\",\"files\",\"directories\",\"seconds\"} when done,\n"
               "                            {\"exit\",\"error\"} (the exit status and error line) when not\n"
               "  --quiet                   no progress display and only error lines, one per failure\n"
               "                            (a progress line is shown on standard error only while it\n"
               "                            is a terminal)\n"
               "  --tls                     explicit FTP over TLS (AUTH TLS, PROT P), never falling\n"
               "                            back to clear text; the certificate must verify against\n"
               "                            the system's authorities and the host name\n"
               "  --trust-fingerprint SHA256:HEX  accept the server certificate with this SHA-256\n"
               "                            fingerprint although it does not verify (repeatable)\n"
               "  --trust-host-key SHA256:BASE64  SFTP: accept for this run a host key that\n"
               "                            ~/.ssh/known_hosts does not hold, when it has this\n"
               "                            fingerprint (as ssh shows it; repeatable). Without it an\n"
               "                            unknown key is refused; a changed key always is.\n"
               "                            known_hosts is never written\n"
               "  --identity FILE           SFTP: the private key tried first\n"
               "  --parallel N              download and upload over N connections at once (1 to 10,\n"
               "                            default 4); the extra ones log in like the first; get\n"
               "                            fetches a file of 32 MiB or more in N ranges at once\n"
               "  --continue, -c            get, download: continue a partial download kept beside\n"
               "                            the target (NAME.skerry-part) when the remote file is\n"
               "                            unchanged; put: append to a shorter remote file\n") +
           SkerryFtpOutcome::ExitStatusHelp();
}
