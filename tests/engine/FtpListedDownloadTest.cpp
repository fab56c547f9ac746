// A tree download learns each file's size and time from the listings of its walk: a file with
// nothing to continue costs the data connection and RETR, never SIZE, MDTM or MLST; a file
// whose partial copy waits still continues, compared with the listing where the record came
// from one, else with the server's own answer.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/FtpBatchProcessing.h"
#include "engine/FtpPartialDownload.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"

namespace {

constexpr qint64 BigSize = 900 * 1024;
constexpr qint64 StopAfter = 300 * 1024;
constexpr qint64 Overlap = 64 * 1024;

// How the first, interrupted try went about the big file.
enum TFirstTry {
    ftTree,   // a tree download: its record holds the listing's facts
    ftSingle, // a download of the file alone: its record holds the server's own answer
};

struct TListedCase {
    const char* Id;
    bool Mlsd; // the server lists with MLSD (else LIST)
    TFirstTry First;
    // Commands the continuing tree download sends for the big file beyond EPSV, REST, RETR.
    QStringList Asks;
};

QStringList CommandWords(const QStringList& commands) {
    QStringList words;
    for (const QString& command : commands)
        words << command.section(u' ', 0, 0).toUpper();
    return words;
}

class FtpListedDownload : public testing::TestWithParam<TListedCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Local.isValid());
        TFtpTestServerOptions options;
        options.Mlsd = GetParam().Mlsd;
        options.Checksums = {}; // no check after each file: the transcript is the transfer's own
        Server = std::make_unique<TFtpTestServer>(options);
        Session = std::make_unique<TEngineSession>(Server->Host(), Server->Port(), Server->Username(),
                                                   Server->Password());
        Session->Connect();
        Session->Ftp.SetTransferType(ftBinary);
        Big = RandomBytes(BigSize);
        WriteFile(Remote(QStringLiteral("pub/tree/a/one.bin")), RandomBytes(8192));
        WriteFile(Remote(QStringLiteral("pub/tree/a/two.bin")), RandomBytes(5000));
        WriteFile(Remote(QStringLiteral("pub/tree/b/big.bin")), Big);
        WriteFile(Remote(QStringLiteral("pub/tree/b/three.bin")), RandomBytes(1));
    }
    QString Remote(const QString& relative) const { return Server->Root() + u'/' + relative; }
    QString BigTarget() const { return Local.path() + QStringLiteral("/tree/b/big.bin"); }
    // A whole walk and download of /pub/tree; the commands of the download part only (its one
    // PWD, for the folder the paths are taken relative to, and then the files).
    bool DownloadTree(QStringList& downloadCommands) {
        Session->Ftp.ChangeDir(QStringLiteral("/pub"));
        auto collector = std::make_shared<TFtpFileCollector>();
        collector->SetFtp(&Session->Ftp);
        collector->Collect(QStringLiteral("tree\r\n"), QString());
        Server->ClearCommands();
        auto downloader = std::make_shared<TFtpFileDownloader>();
        downloader->SetConnection(Session->Connection);
        downloader->SetLocalDir(Local.path());
        const bool done = downloader->Download(collector);
        downloadCommands = Server->Commands();
        return done;
    }
    void StopAfterSomeOfTheBigFile() {
        Session->Ftp.OnWork = [this](TWorkMode, qint64 count) {
            if (count >= StopAfter)
                Session->Ftp.Abort();
        };
    }

    std::unique_ptr<TFtpTestServer> Server;
    std::unique_ptr<TEngineSession> Session;
    QTemporaryDir Local;
    QByteArray Big;
};

TEST_P(FtpListedDownload, AsksNothingForAFileWithNothingToContinueAndStillResumes) {
    const TListedCase& c = GetParam();

    // First try: the walk's listings give every size and time, and the big file is stopped
    // part-way (as a lost connection or a killed program would leave it).
    StopAfterSomeOfTheBigFile();
    QStringList first;
    if (c.First == ftTree) {
        EXPECT_FALSE(DownloadTree(first));
        // Per file the data connection and RETR alone: no SIZE, MDTM or MLST.
        const QStringList words = CommandWords(first);
        EXPECT_GE(words.count(QStringLiteral("RETR")), 2) << first.join(u',').toStdString();
        EXPECT_TRUE(first.contains(QStringLiteral("RETR /pub/tree/b/big.bin")))
            << first.join(u',').toStdString();
        for (const QString& word : words)
            EXPECT_TRUE(word == "PWD" || word == "EPSV" || word == "RETR" || word == "TYPE" ||
                        word == "ABOR" || word == "NOOP")
                << c.Id << ": " << first.join(u',').toStdString();
    } else {
        QDir().mkpath(Local.path() + QStringLiteral("/tree/b"));
        EXPECT_FALSE(Session->Connection->GetFile(QStringLiteral("/pub/tree/b/big.bin"), BigTarget()));
    }
    Session->Ftp.OnWork = nullptr;
    const TFtpPartialDownload partial(BigTarget());
    const qint64 kept = partial.Size();
    ASSERT_GE(kept, StopAfter) << Session->Log.Messages().join(u'\n').toStdString();
    ASSERT_LT(kept, BigSize);
    TFtpRemoteIdentity record;
    ASSERT_TRUE(partial.ReadIdentity(record)) << "the partial copy is ours only with its record";
    EXPECT_EQ(record.Size, BigSize);
    EXPECT_EQ(record.FromList, c.First == ftTree && !c.Mlsd) << c.Id;

    // The second tree download continues the big file; it asks the server about it only where
    // the record cannot be compared with the listing.
    Session->Log.Clear();
    QStringList second;
    EXPECT_TRUE(DownloadTree(second)) << Session->Log.Messages().join(u'\n').toStdString();
    EXPECT_EQ(ReadFile(BigTarget()), Big);
    EXPECT_FALSE(QFileInfo::exists(partial.DataFile()));
    EXPECT_FALSE(QFileInfo::exists(partial.InfoFile()));
    EXPECT_TRUE(second.contains(QStringLiteral("REST %1").arg(kept - Overlap)))
        << c.Id << ": " << second.join(u',').toStdString();
    QStringList asked;
    for (const QString& word : CommandWords(second))
        if (word != "PWD" && word != "EPSV" && word != "RETR" && word != "REST" && word != "TYPE")
            asked << word;
    EXPECT_EQ(asked, c.Asks) << c.Id << ": " << second.join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpListedDownload,
    testing::Values(TListedCase{"list_after_a_tree", false, ftTree, {}},
                    TListedCase{"mlsd_after_a_tree", true, ftTree, {}},
                    // The record holds MDTM's time, which a LIST line cannot be compared with.
                    TListedCase{"list_after_a_single_get", false, ftSingle, {"SIZE", "MDTM"}},
                    // MLSD's facts are MLST's: the listing answers.
                    TListedCase{"mlsd_after_a_single_get", true, ftSingle, {}}),
    [](const testing::TestParamInfo<TListedCase>& info) { return std::string(info.param.Id); });

} // namespace
