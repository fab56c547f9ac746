#include "engine/FtpFileTransporter.h"

#include "engine/FtpSimpleLogger.h"

void TFtpFileTransporter::LogFmt(TTextId pattern, const QStringList& args) {
    if (FConnection)
        LogText(FConnection->GetLogger(), logInfo, pattern, args);
}

void TFtpFileTransporter::LogRaw(TLogLevel level, const QString& message) {
    if (!FConnection)
        return;
    if (TLogger* logger = FConnection->GetLogger())
        logger->Log(level, message);
}
