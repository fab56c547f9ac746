#include "tools/SkerryFtpSsh.h"

#include <QRegularExpression>

#include "engine/FtpSimpleLogger.h"
#include "ftp/FtpClient.h"
#include "tools/SkerryFtpPassword.h"

namespace {

bool AskPassphrase(const QString& keyFile, QString& passphrase) {
    if (!SkerryFtpPassword::StandardInputIsTerminal())
        return false;
    return SkerryFtpPassword::AskOnTerminal(QStringLiteral("Passphrase for key %1: ").arg(keyFile),
                                            passphrase);
}

// RFC 4256 3.3: the name and instruction go before the prompt when the server sends them.
bool AskLoginQuestion(const TSshLoginPrompt& prompt, QString& answer) {
    if (!SkerryFtpPassword::StandardInputIsTerminal())
        return false;
    QString preface;
    for (const QString& line : {prompt.Name, prompt.Instruction})
        if (!line.trimmed().isEmpty())
            preface += line.trimmed() + u'\n';
    if (!preface.isEmpty())
        SkerryFtpPassword::TellOnTerminal(preface);
    return SkerryFtpPassword::AskOnTerminal(prompt.Prompt, answer, prompt.Echo);
}

} // namespace

TSkerryFtpSsh::TSkerryFtpSsh(const QStringList& trustedHostKeys, TLogger* logger)
    : FTrustedHostKeys(trustedHostKeys), FLogger(logger) {}

void TSkerryFtpSsh::Attach(TFtpClient& ftp, const QString& identityFile) {
    ftp.SetIdentityFile(identityFile);
    ftp.OnHostKeyCheck = [this](const TSshHostKeyCheck& check) { return Decide(check); };
    ftp.OnPassphrase = [this](const QString& keyFile, QString& passphrase) {
        const QMutexLocker locker(&FLock);
        return AskPassphrase(keyFile, passphrase);
    };
    ftp.OnLoginPrompt = [this](const TSshLoginPrompt& prompt, QString& answer) {
        const QMutexLocker locker(&FLock);
        return AskLoginQuestion(prompt, answer);
    };
}

TSshHostKeyDecision TSkerryFtpSsh::Decide(const TSshHostKeyCheck& check) {
    const QMutexLocker locker(&FLock);
    // Only an unknown key is ever asked about; anything else is refused here as well.
    if (check.Status == hkUnknown && FTrustedHostKeys.contains(check.Fingerprint)) {
        if (FLogger)
            FLogger->Info(QStringLiteral("Host key of %1 accepted for this run: %2 %3 (--trust-host-key)")
                              .arg(check.Host, check.KeyType, check.Fingerprint));
        return hdTrustOnce;
    }
    FRefused = check;
    FRefusedOne = true;
    return hdRefuse;
}

QString TSkerryFtpSsh::RefusedKeyHint() const {
    const QMutexLocker locker(&FLock);
    if (!FRefusedOne || FRefused.Status != hkUnknown)
        return QString();
    QString hint = QStringLiteral("the host key of %1 is not in known_hosts: %2 %3")
                       .arg(FRefused.Host, FRefused.KeyType, FRefused.Fingerprint);
    if (!FRefused.KnownKeyTypes.isEmpty())
        hint += QStringLiteral(" (known_hosts holds a key of another type for it: %1)")
                    .arg(FRefused.KnownKeyTypes.join(QStringLiteral(", ")));
    if (!FTrustedHostKeys.isEmpty())
        hint += QStringLiteral("; --trust-host-key named another key");
    return hint + QStringLiteral("; if it is the right one, run again with --trust-host-key %1")
                      .arg(FRefused.Fingerprint);
}

bool TSkerryFtpSsh::OffersPasswordLogin(const QString& refusal) {
    static const QRegularExpression offered(QStringLiteral("; the server offers ([^;]*);"));
    const QRegularExpressionMatch match = offered.match(refusal);
    return match.hasMatch() &&
           match.captured(1).split(QStringLiteral(", ")).contains(QStringLiteral("password"));
}
