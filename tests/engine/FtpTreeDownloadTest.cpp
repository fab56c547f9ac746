// The folder download as one job: the walk and the files share the extra connections, every
// file lands, and the end of the job closes them.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/FtpBatchProcessing.h"
#include "engine/FtpTreeDownload.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"

TEST(FtpTreeDownload, WalksAndFetchesOverTheSameConnectionsAndClosesThem) {
    for (const int connections : {1, 4}) {
        TFtpTestServer server;
        for (int i = 0; i < 6; ++i)
            WriteFile(server.Root() + QStringLiteral("/pub/tree/%1/f%2.bin").arg(i % 2).arg(i),
                      RandomBytes(5000 + i));
        TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
        session.Connect();
        session.Ftp.ChangeDir(QStringLiteral("/pub"));
        QTemporaryDir local;
        auto downloader = std::make_shared<TFtpFileDownloader>();
        downloader->SetConnection(session.Connection);
        downloader->SetParallelTransfers(connections);
        {
            TFtpTreeDownload job(session.Connection, downloader);
            EXPECT_EQ(job.Collect(QStringLiteral("tree\r\n"), QString())->GetFiles().size(), 6);
            EXPECT_EQ(job.TotalBytes(), 6 * 5 * 1024) << connections; // about 5,000 bytes each: 5 KB listed
            EXPECT_TRUE(job.Download(local.path()))
                << connections << session.Log.Messages().join(u'\n').toStdString();
        }
        EXPECT_EQ(Snapshot(local.filePath(QStringLiteral("tree"))),
                  Snapshot(server.Root() + QStringLiteral("/pub/tree")))
            << connections;
        const QStringList commands = server.Commands();
        // One login for the session and one for each extra connection, which says QUIT.
        EXPECT_EQ(commands.filter(QStringLiteral("USER ")).size(), connections > 1 ? 1 + connections : 1)
            << connections;
        EXPECT_EQ(commands.filter(QStringLiteral("QUIT")).size(), connections > 1 ? connections : 0)
            << connections;
    }
}
