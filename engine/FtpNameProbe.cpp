#include "engine/FtpNameProbe.h"

#include "ftp/FtpClient.h"
#include "ftp/FtpErrors.h"
#include "ftp/FtpText.h"

namespace {

enum TProbeAnswer { paPresent, paAbsent, paNotUnderstood };

// 500, 501, 502 and 504: the server did not understand or does not implement the command or
// its argument (RFC 959 4.2), which says nothing about the name; every other refusal means
// there is nothing there to be had.
TProbeAnswer AnswerOf(int code, int presentCode) {
    if (code == presentCode)
        return paPresent;
    if (code == 500 || code == 501 || code == 502 || code == 504)
        return paNotUnderstood;
    return paAbsent;
}

TProbeAnswer Ask(TFtpClient& ftp, const QString& command, int presentCode, TFtpEncoding encoding) {
    return AnswerOf(ftp.SendCmd(command, {}, encoding), presentCode);
}

} // namespace

bool TFtpNameProbe::Exists(TFtpClient& ftp, const QString& path, bool utf8) {
    FtpText::CheckArgument(path, QStringLiteral("a name to look for"));
    const TFtpEncoding encoding = utf8 ? feUtf8 : feDefault;
    if (!ftp.TakesFtpCommands()) {
        TFtpListItem facts; // SFTP: a stat of the name itself says it
        return ftp.RetrieveFacts(path, facts);
    }
    if (ftp.SupportsFeature(QStringLiteral("MLST"))) {
        const TProbeAnswer answer = Ask(ftp, QStringLiteral("MLST ") + path, 250, encoding);
        if (answer != paNotUnderstood)
            return answer == paPresent;
    }
    if (ftp.SupportsFeature(QStringLiteral("SIZE"))) {
        // Servers answer SIZE for the binary form; some refuse it in ASCII type.
        if (ftp.TransferType() == ftBinary)
            ftp.SendCmd(QStringLiteral("TYPE I"));
        if (Ask(ftp, QStringLiteral("SIZE ") + path, 213, encoding) == paPresent)
            return true;
    }
    // A folder is what the server lets us enter.
    QString returnDir;
    if (!ftp.CurrentDirKnown(returnDir) || returnDir.isEmpty())
        returnDir = ftp.RetrieveCurrentDir();
    try {
        ftp.ChangeDir(path);
    } catch (const EFtpReplyError&) {
        return false;
    }
    ftp.ChangeDir(returnDir);
    return true;
}
