// TMwFernview: SFTP at connect. The client checks the server's host key against known_hosts;
// a key it does not know is shown to the user with its type and SHA256 fingerprint, who trusts
// it always (the client adds it to known_hosts), for this session, or disconnects. A changed or
// revoked key the client refuses by itself: it is shown with both fingerprints and the place
// of the old one, and nothing accepts it. A key's passphrase and the server's
// keyboard-interactive questions are asked through the prompt service too.
#include <QDir>
#include <QScopeGuard>

#include "component/Fernview.h"
#include "ftp/FtpText.h"
#include "platform/TextFormat.h"
#include "platform/gui/PromptService.h"

namespace {

// Server texts of a keyboard-interactive question are cut so that the question stays readable.
constexpr int LongestServerText = 300;

QString ShownServerText(const QString& text) {
    QString shown = FtpText::Printable(text);
    if (shown.size() > LongestServerText)
        shown = shown.left(LongestServerText) + QStringLiteral("...");
    return shown;
}

// The answers of the host key question, in button order; closing it disconnects too.
enum THostKeyAnswer { haTrustAlways, haTrustOnce, haDisconnect };

QString KnownHostsFile(const TFtpClient& ftp) {
    const QString sshDir =
        ftp.SshDir().isEmpty() ? QDir::home().filePath(QStringLiteral(".ssh")) : ftp.SshDir();
    return QDir(sshDir).filePath(QStringLiteral("known_hosts"));
}

} // namespace

// The questions count for this connect only and are asked on the GUI thread, the host's own
// ones too; the host's settings of the client are back in place afterwards.
bool TMwFernview::ConnectSsh(TFtpClient& ftp) {
    const auto hostKeyQuestion = ftp.OnHostKeyCheck;
    const auto passphraseQuestion = ftp.OnPassphrase;
    const auto loginQuestion = ftp.OnLoginPrompt;
    ftp.OnHostKeyCheck = [this, hostKeyQuestion](const TSshHostKeyCheck& check) {
        return OnGui([&] { return hostKeyQuestion ? hostKeyQuestion(check) : AskHostKeyTrust(check); });
    };
    ftp.OnPassphrase = [this, passphraseQuestion](const QString& keyFile, QString& passphrase) {
        return OnGui([&] {
            return passphraseQuestion ? passphraseQuestion(keyFile, passphrase) : AskKeyPassphrase(keyFile, passphrase);
        });
    };
    ftp.OnLoginPrompt = [this, &ftp, loginQuestion](const TSshLoginPrompt& prompt, QString& answer) {
        return OnGui([&] { return loginQuestion ? loginQuestion(prompt, answer) : AskLoginPrompt(ftp, prompt, answer); });
    };
    const auto restore = qScopeGuard([&ftp, hostKeyQuestion, passphraseQuestion, loginQuestion] {
        ftp.OnHostKeyCheck = hostKeyQuestion;
        ftp.OnPassphrase = passphraseQuestion;
        ftp.OnLoginPrompt = loginQuestion;
    });
    if (FConnection->Connect(FFtpRemoteDir))
        return true;
    const TSshHostKeyCheck refused = FConnection->LastFailure().HostKey;
    if (refused.Status == hkChanged || refused.Status == hkRevoked)
        OnGui([&] { ReportRefusedHostKey(refused); });
    return false;
}

TSshHostKeyDecision TMwFernview::AskHostKeyTrust(const TSshHostKeyCheck& check) {
    const TFtpClient* ftp = Ftp();
    const QString knownHosts = ftp ? KnownHostsFile(*ftp) : QString();
    LogInfo(TFernviewText::Id("The host key of %0:s is not known: %1:s %2:s"),
            {check.Host, check.KeyType, check.Fingerprint});
    QString message = FormatText(Text(TFernviewText::Id("The host key of %0:s is not known.\n\n"
                                                        "Key type: %1:s\nFingerprint: %2:s\n\n")),
                                 {check.Host, check.KeyType, check.Fingerprint});
    if (!check.KnownKeyTypes.isEmpty())
        message += FormatText(
            Text(TFernviewText::Id("known_hosts holds keys of other types for this host: %0:s\n\n")),
            {check.KnownKeyTypes.join(QStringLiteral(", "))});
    message +=
        FormatText(Text(TFernviewText::Id("\"Trust always\" adds the key to %0:s, \"Trust once\" accepts it "
                                          "for this session, \"Disconnect\" ends the connection.\n\n"
                                          "Compare the fingerprint with the one the server's owner gives. "
                                          "Do you trust this host key?")),
                   {knownHosts});
    const QStringList answers = {Text(TFernviewText::Id("Trust always")),
                                 Text(TFernviewText::Id("Trust once")),
                                 Text(TFernviewText::Id("Disconnect"))};
    bool unused = false;
    const QString caption = FormatText(Text(TFernviewText::Id("Host key of %s")), {check.Host});
    switch (Prompts()->AskChoice(this, caption, message, answers, haDisconnect, QString(), unused)) {
    case haTrustAlways:
        LogInfo(TFernviewText::Id("The host key of %0:s is trusted from now on (added to %1:s)"),
                {check.Host, knownHosts});
        return hdTrustAlways;
    case haTrustOnce:
        LogInfo(TFernviewText::Id("The host key of %0:s is trusted for this session"), {check.Host});
        return hdTrustOnce;
    default:
        break;
    }
    LogInfo(TFernviewText::Id("The host key of %0:s was not accepted: disconnecting"), {check.Host});
    FHostKeyReported = true;
    return hdRefuse;
}

// Shown whatever the options say about errors: the user must learn that the server's key changed.
void TMwFernview::ReportRefusedHostKey(const TSshHostKeyCheck& check) {
    const QString message =
        check.Status == hkRevoked
            ? FormatText(
                  Text(TFernviewText::Id("The host key of %0:s is marked as revoked in %1:s line %2:s and "
                                         "was refused.\n\nKey type: %3:s\nFingerprint: %4:s")),
                  {check.Host, check.OldFile, QString::number(check.OldLine), check.KeyType,
                   check.Fingerprint})
            : FormatText(Text(TFernviewText::Id(
                             "The host key of %0:s has changed, and the connection was refused.\n\n"
                             "The server now shows: %1:s %2:s\nknown_hosts holds: %3:s (%4:s line %5:s)\n\n"
                             "Someone may be intercepting the connection, or the server's key was replaced. "
                             "Ask the server's owner; once the new key is confirmed, remove the old line "
                             "from %4:s and connect again.")),
                         {check.Host, check.KeyType, check.Fingerprint, check.OldFingerprint, check.OldFile,
                          QString::number(check.OldLine)});
    FtpLogger()->Error(message);
    Prompts()->ShowError(this, message);
    FHostKeyReported = true;
}

bool TMwFernview::AskKeyPassphrase(const QString& keyFile, QString& passphrase) {
    LogInfo(TFernviewText::Id("The key %0:s needs its passphrase"), {keyFile});
    const QString caption = Text(TFernviewText::Id("Key passphrase"));
    const QString prompt = FormatText(Text(TFernviewText::Id("Passphrase for the key %s")), {keyFile});
    if (Prompts()->InputPassword(this, caption, prompt, passphrase))
        return true;
    LogInfo(TFernviewText::Id("No passphrase given: the key %0:s is not used"), {keyFile});
    return false;
}

// The server's own words, made printable; an answer the server wants echoed is typed in the
// open, every other one masked.
bool TMwFernview::AskLoginPrompt(const TFtpClient& ftp, const TSshLoginPrompt& prompt, QString& answer) {
    const QString question = ShownServerText(prompt.Prompt);
    LogInfo(TFernviewText::Id("The server %0:s asks: %1:s"), {ftp.Host(), question});
    const QString caption = prompt.Name.trimmed().isEmpty()
                                ? FormatText(Text(TFernviewText::Id("Login to %s")), {ftp.Host()})
                                : ShownServerText(prompt.Name);
    const QString instruction = ShownServerText(prompt.Instruction);
    const QString shown =
        instruction.trimmed().isEmpty() ? question : instruction + QStringLiteral("\n\n") + question;
    const bool answered = prompt.Echo ? Prompts()->InputText(this, caption, shown, answer)
                                      : Prompts()->InputPassword(this, caption, shown, answer);
    if (!answered)
        LogInfo(TFernviewText::Id("The question of %0:s was not answered"), {ftp.Host()});
    return answered;
}
