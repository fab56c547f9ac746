#pragma once
#include <cstdint>
#include <functional>

#include "engine/FtpFileTransporter.h"

// Deletes a collected remote tree: every file (a failure is reported and skipped), a pause,
// then the directories from the deepest up with a pause after each (the first failure stops).
// A stop asked for (SetStopCheck) ends it before its next file or directory.
class TFtpFileDeleter : public TFtpFileTransporter, public IFtpFileDeleter {
public:
    static constexpr std::uint32_t PauseMilliseconds = 200;

    TFtpFileDeleter();
    [[nodiscard]] bool Delete(const std::shared_ptr<IFtpFileCollector>& collector) override;

    // The pause between steps; tests replace it.
    void SetSleep(const std::function<void(std::uint32_t)>& sleep) { FSleep = sleep; }

private:
    void Pause() { FSleep(PauseMilliseconds); }
    static constexpr int MaxDirectoryRetries = 3;
    bool IsGone(const QString& path);
    QStringList RemoveDirectories(const QStringList& deepestFirst, bool secondTry, bool& removedAfterAFailure);

    std::function<void(std::uint32_t)> FSleep;
};
