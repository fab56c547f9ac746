#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "engine/FtpInterfaces.h"
#include "engine/FtpSimpleLogger.h"

// Base of the batch transporters: holds the facade and the two progress indicators, and
// writes the transporters' lines through the facade's logger.
class TFtpFileTransporter : public virtual IFtpFileTransporter {
public:
    std::shared_ptr<IFtpConnection> GetConnection() const override { return FConnection; }
    void SetConnection(const std::shared_ptr<IFtpConnection>& connection) override {
        FConnection = connection;
    }
    std::shared_ptr<IProgressIndicator> GetFileProgress() const override { return FFileProgress; }
    void SetFileProgress(const std::shared_ptr<IProgressIndicator>& progress) override {
        FFileProgress = progress;
    }
    std::shared_ptr<IProgressIndicator> GetFilesProgress() const override { return FFilesProgress; }
    void SetFilesProgress(const std::shared_ptr<IProgressIndicator>& progress) override {
        FFilesProgress = progress;
    }
    void SetStopCheck(const std::function<bool()>& stopRequested) override { FStopCheck = stopRequested; }

protected:
    // Translates the pattern, fills in the arguments and logs the line at logInfo.
    void LogFmt(TTextId pattern, const QStringList& args = {});
    // Logs a line as it stands at the given level.
    void LogRaw(TLogLevel level, const QString& message);
    // Whether the batch is to end before its next step.
    bool StopRequested() const { return FStopCheck && FStopCheck(); }

    std::shared_ptr<IFtpConnection> FConnection;
    std::shared_ptr<IProgressIndicator> FFileProgress;
    std::shared_ptr<IProgressIndicator> FFilesProgress;
    std::function<bool()> FStopCheck;
};
