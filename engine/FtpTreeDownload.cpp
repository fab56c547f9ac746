#include "engine/FtpTreeDownload.h"

#include <limits>

#include "engine/FtpConnectionPool.h"
#include "engine/FtpFileCollector.h"
#include "engine/FtpInterfaces.h"
#include "ftp/FtpClient.h"

TFtpTreeDownload::TFtpTreeDownload(const std::shared_ptr<IFtpConnection>& session,
                                   const std::shared_ptr<IFtpFileDownloader>& downloader)
    : FSession(session), FDownloader(downloader) {}

TFtpTreeDownload::~TFtpTreeDownload() {
    Close();
}

const std::shared_ptr<IFtpFileCollector>& TFtpTreeDownload::Collect(const QString& folders,
                                                                    const QString& files, qint64 sizeKB) {
    auto collector = std::make_shared<TFtpFileCollector>();
    collector->SetFtp(FSession->GetFtp());
    collector->SetLogger(FLogger ? FLogger : FSession->GetLogger());
    collector->SetFollowLinks(true);
    MakePool();
    collector->SetConnectionPool(FPool);
    collector->SetStopCheck(FStopCheck);
    collector->SetTotalSizeKB(sizeKB);
    FCollector = collector;
    collector->Collect(folders, files);
    return FCollector;
}

// The walk and the files go over the same extra connections.
void TFtpTreeDownload::MakePool() {
    if (FDownloader->GetParallelTransfers() <= 1 || FPool)
        return;
    FPool = TFtpConnectionPool::ForSession(FSession, FDownloader->GetParallelTransfers());
    if (FPool)
        FPool->SetWait(FWait);
}

void TFtpTreeDownload::StartConnections() {
    MakePool();
    // An MLSD walk may still set the facts the connections ask for at their login.
    if (FPool && FSession->GetFtp() && !FSession->GetFtp()->SupportsFeature(QStringLiteral("MLST")))
        FPool->Open();
}

qint64 TFtpTreeDownload::TotalBytes() const {
    qint64 bytes = 0;
    if (FCollector && qMulOverflow(FCollector->GetTotalSizeKB(), qint64(1024), &bytes))
        return std::numeric_limits<qint64>::max();
    return bytes;
}

bool TFtpTreeDownload::Download(const QString& localDir) {
    if (!FCollector)
        return false;
    FDownloader->SetLocalDir(localDir);
    return FDownloader->Download(FCollector);
}

void TFtpTreeDownload::BeginClose() {
    if (FPool)
        FPool->BeginClose();
}

void TFtpTreeDownload::Close() {
    if (FPool)
        FPool->Close();
}
