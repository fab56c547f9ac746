#include "engine/FtpFileTransporter.h"

#include "engine/FtpSimpleLogger.h"
#include "platform/TextFormat.h"
#include "platform/TextLookup.h"

void TFtpFileTransporter::LogFmt(const QString& pattern, const QStringList& args) {
    LogRaw(logInfo, FormatText(FernviewText(pattern), args));
}

void TFtpFileTransporter::LogRaw(TLogLevel level, const QString& message) {
    if (!FConnection)
        return;
    if (TLogger* logger = FConnection->GetLogger())
        logger->Log(level, message);
}
