#pragma once
#include <QMutex>
#include <QString>
#include <QStringList>

#include "ftp/SshKnownHosts.h"
#include "ftp/SshPrompts.h"

class TFtpClient;
class TLogger;

// The SSH side of a skerry-ftp session. Host keys: one that known_hosts holds is taken by the
// client; an unknown one only when --trust-host-key names its fingerprint, and then for this
// run alone (known_hosts is never written); a changed one never (the client refuses it
// without asking). Login: the --identity key first; a key's passphrase and the server's
// keyboard-interactive questions are asked on the terminal when standard input is one, and
// declined otherwise. Answers are never logged.
class TSkerryFtpSsh {
public:
    TSkerryFtpSsh(const QStringList& trustedHostKeys, TLogger* logger);
    // Sets the client's identity file and its host-key, passphrase and login questions.
    void Attach(TFtpClient& ftp, const QString& identityFile);
    // After a refused connect: the unknown key this policy refused and how to accept it; empty
    // when it refused none.
    QString RefusedKeyHint() const;

    TSshHostKeyDecision Decide(const TSshHostKeyCheck& check);
    // Whether a refused SSH login's text ("...; the server offers publickey, password; tried
    // ...") names password login among the methods the server offers.
    static bool OffersPasswordLogin(const QString& refusal);

private:
    QStringList FTrustedHostKeys;
    TLogger* FLogger;
    mutable QMutex FLock; // the questions may come from several connections' threads
    TSshHostKeyCheck FRefused;
    bool FRefusedOne = false;
};
