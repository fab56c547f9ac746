#include "engine/FtpSessionOpener.h"

#include "engine/FtpInterfaces.h"
#include "ftp/FtpClient.h"
#include "ftp/FtpErrors.h"

void TFtpSessionOpener::Open(TFtpClient& ftp, IFtpConnection& facade, const TOptions& options,
                             bool& loggedIn) {
    loggedIn = false;
    ftp.Connect();
    loggedIn = true;
    if (options.LoggedIn)
        options.LoggedIn();
    AgreeOnOptions(ftp, facade, options);
    if (options.InitialDir.isEmpty())
        return;
    if (options.EnterFolder)
        options.EnterFolder(options.InitialDir);
    else
        ftp.ChangeDir(options.InitialDir);
}

// The steps of FTP's own options (RFC 2640, RFC 3659): the names' encoding and the facts.
void TFtpSessionOpener::AgreeOnOptions(TFtpClient& ftp, IFtpConnection& facade, const TOptions& options) {
    if (!ftp.TakesFtpCommands()) {
        // SFTP has neither: its names go as the session's setting says, its listings carry
        // every attribute.
        facade.SetUseUTF8(options.Utf8);
        return;
    }
    AgreeOnUtf8(ftp, facade, options.Utf8);
    AskMlstFacts(ftp, options.MlstFacts);
}

void TFtpSessionOpener::AgreeOnUtf8(TFtpClient& ftp, IFtpConnection& facade, bool allowed) {
    const bool utf8 = allowed && ftp.SupportsFeature(QStringLiteral("UTF8"));
    facade.SetUseUTF8(utf8);
    if (!utf8)
        return;
    for (const QString& option : {QStringLiteral("UTF-8"), QStringLiteral("UTF8")}) {
        try {
            ftp.SendOption(option, QStringLiteral("ON"));
            return;
        } catch (const EFtpReplyError&) {
            // refused: the usual form next; a refusal of both leaves UTF-8 on
        }
    }
}

void TFtpSessionOpener::AskMlstFacts(TFtpClient& ftp, const QString& facts) {
    if (facts.isEmpty())
        return;
    try {
        ftp.SendCmd(QStringLiteral("OPTS MLST ") + facts, {200});
    } catch (const EFtpReplyError&) {
        // Listings then come without those facts; the walk enters such folders instead.
    }
}
