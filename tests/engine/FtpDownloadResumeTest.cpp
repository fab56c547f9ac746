// A download that ended early continues where it stopped, through the session facade: only
// for the same, unchanged remote file on a server that can restart, with the bytes before
// the resume point compared, and never leaving a partial copy under the target's name.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/FtpPartialDownload.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/support/TestCertificates.h"

namespace {

constexpr qint64 FileSize = 900 * 1024;
constexpr qint64 StopAfter = 400 * 1024;
constexpr qint64 Overlap = 64 * 1024;

// Bytes that do not repeat within the file, so a misplaced block shows.
QByteArray PatternBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = seed;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// What is done to the partial copy, its record or the remote file between the two tries.
enum TChange {
    chNone,
    chRemoteSize,    // the remote file grew
    chRemoteTime,    // same size, another modification time
    chRecordMissing, // the record beside the partial copy was deleted
    chRecordDamaged, // ... or overwritten
    chPartialLonger, // the partial copy is longer than the remote file, its record matching
    chPartialWrong,  // the partial copy holds other bytes before the resume point
    chTargetExists,  // a complete file stands at the target name
};

struct TResumeCase {
    const char* Id;
    TChange Change;
    bool Restart; // the server offers REST STREAM
    bool Tls;
    bool Resumes;            // the second try starts with REST at the resume point
    const char* LogMentions; // a line the second try must log
};

class FtpDownloadResume : public testing::TestWithParam<TResumeCase> {
protected:
    void SetUp() override {
        const TResumeCase& c = GetParam();
        TFtpTestServerOptions options;
        options.Restart = c.Restart;
        if (c.Tls) {
            options.TlsCertificate = TTestCertificates::Get().Loopback().Certificate;
            options.TlsKey = TTestCertificates::Get().Loopback().Key;
        }
        Server = std::make_unique<TFtpTestServer>(options);
        Session = std::make_unique<TEngineSession>(Server->Host(), Server->Port(), Server->Username(),
                                                   Server->Password());
        if (c.Tls) {
            Session->Ftp.SetUseTLS(true);
            Session->Ftp.SetCaCertificatesFile(TTestCertificates::Get().AuthorityFile());
        }
        Session->Connect();
        Content = PatternBytes(FileSize, 7);
        WriteFile(RemotePath(), Content);
    }
    QString RemotePath() const { return Server->Root() + QStringLiteral("/big.bin"); }
    QString Target() const { return Local.filePath(QStringLiteral("big.bin")); }
    // A first try that a stop ends after StopAfter bytes.
    void InterruptedTry() {
        Session->Ftp.OnWork = [this](TWorkMode, qint64 count) {
            if (count >= StopAfter)
                Session->Ftp.Abort();
        };
        EXPECT_FALSE(Session->Connection->GetFile(QStringLiteral("/big.bin"), Target()));
        Session->Ftp.OnWork = nullptr;
    }

    std::unique_ptr<TFtpTestServer> Server;
    std::unique_ptr<TEngineSession> Session;
    QTemporaryDir Local;
    QByteArray Content;
};

TEST_P(FtpDownloadResume, ContinuesOnlyWhatStillBelongsToTheFile) {
    const TResumeCase& c = GetParam();
    InterruptedTry();
    const TFtpPartialDownload partial(Target());
    const qint64 kept = partial.Size();
    ASSERT_GE(kept, StopAfter) << Session->Log.Messages().join(u'\n').toStdString();
    ASSERT_LT(kept, FileSize);
    EXPECT_FALSE(QFileInfo::exists(Target())) << "a partial copy under the target's name";
    TFtpRemoteIdentity record;
    ASSERT_TRUE(partial.ReadIdentity(record));
    EXPECT_EQ(record.Size, FileSize);
    EXPECT_TRUE(Session->Log.Mentions(QStringLiteral("The partial copy was kept as")));

    QByteArray expected = Content;
    QByteArray leftAlone;
    switch (c.Change) {
    case chNone:
        break;
    case chRemoteSize:
        expected += QByteArray("more");
        WriteFile(RemotePath(), expected);
        break;
    case chRemoteTime: {
        QFile remote(RemotePath());
        ASSERT_TRUE(remote.open(QIODevice::ReadWrite));
        ASSERT_TRUE(remote.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3),
                                       QFileDevice::FileModificationTime));
        break;
    }
    case chRecordMissing:
        QFile::remove(partial.InfoFile());
        leftAlone = ReadFile(partial.DataFile()); // without its record: somebody's own file
        break;
    case chRecordDamaged:
        WriteFile(partial.InfoFile(), "skerry partial download 1\nsize=12x\n");
        break;
    case chPartialLonger:
        WriteFile(partial.DataFile(), Content + QByteArray(100, 'x'));
        break;
    case chPartialWrong: {
        QByteArray wrong = ReadFile(partial.DataFile());
        wrong[kept - 100] = char(wrong[kept - 100] ^ 0x5a);
        WriteFile(partial.DataFile(), wrong);
        break;
    }
    case chTargetExists:
        WriteFile(Target(), "already here");
        expected = "already here";
        break;
    }
    Session->Log.Clear();
    Server->ClearCommands();

    EXPECT_TRUE(Session->Connection->GetFile(QStringLiteral("/big.bin"), Target()))
        << c.Id << "\n"
        << Session->Log.Messages().join(u'\n').toStdString();
    EXPECT_EQ(ReadFile(Target()), expected) << c.Id;
    const QStringList commands = Server->Commands();
    EXPECT_EQ(commands.contains(QStringLiteral("REST %1").arg(kept - Overlap)), c.Resumes)
        << c.Id << ": " << commands.join(u',').toStdString();
    EXPECT_TRUE(Session->Log.Mentions(QString::fromUtf8(c.LogMentions)))
        << c.Id << "\n"
        << Session->Log.Messages().join(u'\n').toStdString();
    if (c.Change == chRecordMissing) {
        EXPECT_EQ(ReadFile(partial.DataFile()), leftAlone) << c.Id;
        EXPECT_EQ(FolderEntries(Local.path()), (QStringList{"big.bin", "big.bin.skerry-part"})) << c.Id;
    } else if (c.Change != chTargetExists) {
        EXPECT_FALSE(QFileInfo::exists(partial.DataFile())) << c.Id;
        EXPECT_FALSE(QFileInfo::exists(partial.InfoFile())) << c.Id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpDownloadResume,
    testing::Values(
        TResumeCase{"unchanged", chNone, true, false, true, "Resuming /big.bin at "},
        TResumeCase{"unchanged_tls", chNone, true, true, true, "Resuming /big.bin at "},
        TResumeCase{"remote_changed_size", chRemoteSize, true, false, false, "changed size"},
        TResumeCase{"remote_changed_time", chRemoteTime, true, false, false, "changed since"},
        TResumeCase{"server_without_rest", chNone, false, false, false, "does not offer REST STREAM"},
        TResumeCase{"record_missing", chRecordMissing, true, false, false, "Get /big.bin"},
        TResumeCase{"record_damaged", chRecordDamaged, true, false, false, "no usable record"},
        TResumeCase{"partial_longer_than_remote", chPartialLonger, true, false, false,
                    "longer than the remote"},
        TResumeCase{"partial_holds_other_bytes", chPartialWrong, true, false, true, "does not continue"},
        TResumeCase{"target_complete", chTargetExists, true, false, false, "file already exists"}),
    [](const testing::TestParamInfo<TResumeCase>& info) { return std::string(info.param.Id); });

// A stop during a resumed transfer keeps what arrived, and the next try continues from there.
TEST(FtpDownloadResumeStop, AStopDuringAResumeKeepsTheLongerCopy) {
    TFtpTestServer server;
    TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
    session.Connect();
    const QByteArray content = PatternBytes(FileSize, 3);
    WriteFile(server.Root() + QStringLiteral("/big.bin"), content);
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("big.bin"));
    const TFtpPartialDownload partial(target);
    qint64 stopAt = 300 * 1024;
    session.Ftp.OnWork = [&](TWorkMode, qint64 count) {
        if (count >= stopAt)
            session.Ftp.Abort();
    };
    EXPECT_FALSE(session.Connection->GetFile(QStringLiteral("/big.bin"), target));
    const qint64 first = partial.Size();
    stopAt = 600 * 1024; // the count of a resumed transfer is the whole file's
    EXPECT_FALSE(session.Connection->GetFile(QStringLiteral("/big.bin"), target));
    const qint64 second = partial.Size();
    EXPECT_GT(second, first);
    EXPECT_EQ(ReadFile(partial.DataFile()), content.left(second));
    session.Ftp.OnWork = nullptr;
    EXPECT_TRUE(session.Connection->GetFile(QStringLiteral("/big.bin"), target));
    EXPECT_EQ(ReadFile(target), content);
    EXPECT_TRUE(session.Log.Mentions(QStringLiteral("Resuming /big.bin at %1 bytes").arg(second)));
}

// A server that answers REST with 350 and sends the file from its start all the same: the
// resumed try notices before anything is appended and fetches the file whole.
TEST(FtpDownloadResumeIgnoredRest, StartsAgainFromZeroAndEndsWhole) {
    const QByteArray content = PatternBytes(300 * 1024, 5);
    TScriptedFtpServer server;
    server.SetFeatures({QStringLiteral("EPSV"), QStringLiteral("SIZE"), QStringLiteral("MDTM"),
                        QStringLiteral("REST STREAM")});
    server.On(QStringLiteral("SIZE"), TScriptedAction::Answer("213 307200\r\n"));
    server.On(QStringLiteral("MDTM"), TScriptedAction::Answer("213 20261201100000\r\n"));
    TScriptedAction dropped = TScriptedAction::Transfer(content);
    dropped.DataDropAfter = 200 * 1024;
    server.On(QStringLiteral("RETR"), dropped, 1);
    server.On(QStringLiteral("RETR"), TScriptedAction::Transfer(content));
    TEngineSession session(server.Host(), server.Port(), QStringLiteral("user"), QStringLiteral("pw"));
    session.Connect();
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("f.bin"));

    EXPECT_FALSE(session.Connection->GetFile(QStringLiteral("/f.bin"), target));
    const TFtpPartialDownload partial(target);
    ASSERT_GT(partial.Size(), Overlap) << session.Log.Messages().join(u'\n').toStdString();
    EXPECT_TRUE(session.Connection->GetFile(QStringLiteral("/f.bin"), target))
        << session.Log.Messages().join(u'\n').toStdString();
    EXPECT_EQ(ReadFile(target), content);
    EXPECT_TRUE(session.Log.Mentions(QStringLiteral("the partial copy does not continue the remote file")))
        << session.Log.Messages().join(u'\n').toStdString();
    EXPECT_EQ(server.Commands().filter(QStringLiteral("RETR")).size(), 3); // dropped, refused resume, whole
}

} // namespace
