// The partial copy of a download and its record: when a copy may be continued, and a record
// that is missing, damaged or not ours never lets it continue.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "engine/FtpPartialDownload.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestFiles.h"

namespace {

TFtpRemoteIdentity Remote(qint64 size = 1000, const char* modified = "2026-12-01T10:00:00.000Z",
                          const char* source = "ftp://user@127.0.0.1:2121/pub/big.bin") {
    TFtpRemoteIdentity identity;
    identity.Source = QString::fromUtf8(source);
    identity.Size = size;
    identity.Modified = QDateTime::fromString(QString::fromUtf8(modified), Qt::ISODateWithMs);
    return identity;
}

// The same facts as a LIST line gives them.
TFtpRemoteIdentity Listed(TFtpRemoteIdentity identity) {
    identity.FromList = true;
    return identity;
}

struct TDecisionCase {
    const char* Id;
    qint64 PartialSize;
    bool HasRecord;
    TFtpRemoteIdentity Now;
    bool RestartOffered;
    bool Binary;
    bool Resume;
    const char* ReasonMentions; // part of the logged reason; "" when there is none
};

class FtpPartialDownloadDecision : public testing::TestWithParam<TDecisionCase> {};

TEST_P(FtpPartialDownloadDecision, ResumesOnlyAnUnchangedFile) {
    const TDecisionCase& c = GetParam();
    QString reason;
    const auto decision = TFtpPartialDownload::Decide(c.PartialSize, c.HasRecord, Remote(), c.Now,
                                                      c.RestartOffered, c.Binary, reason);
    EXPECT_EQ(decision == TFtpPartialDownload::pdResume, c.Resume) << c.Id;
    EXPECT_TRUE(reason.contains(QString::fromUtf8(c.ReasonMentions))) << c.Id << ": " << reason.toStdString();
    EXPECT_EQ(reason.isEmpty(), std::string(c.ReasonMentions).empty()) << c.Id;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpPartialDownloadDecision,
    testing::Values(
        TDecisionCase{"unchanged", 400, true, Remote(), true, true, true, ""},
        TDecisionCase{"no_partial_copy", 0, true, Remote(), true, true, false, ""},
        TDecisionCase{"no_record", 400, false, Remote(), true, true, false, "no usable record"},
        TDecisionCase{"changed_size", 400, true, Remote(2000), true, true, false, "changed size"},
        TDecisionCase{"changed_time", 400, true, Remote(1000, "2026-12-02T10:00:00.000Z"), true, true, false,
                      "changed since"},
        TDecisionCase{"other_file", 400, true, Remote(1000, "2026-12-01T10:00:00.000Z", "ftp://u@h:21/other"),
                      true, true, false, "another remote file"},
        TDecisionCase{"longer_than_remote", 1001, true, Remote(), true, true, false, "longer than"},
        TDecisionCase{"complete_copy", 1000, true, Remote(), true, true, true, ""},
        TDecisionCase{"no_rest_stream", 400, true, Remote(), false, true, false, "REST STREAM"},
        TDecisionCase{"ascii_type", 400, true, Remote(), true, false, false, "binary"},
        TDecisionCase{"server_tells_no_time", 400, true, Remote(1000, ""), true, true, false,
                      "size and modification"},
        // A LIST line's time (to the minute, in the server's zone) is no MDTM or MLST time.
        TDecisionCase{"record_of_the_server_now_a_listing", 400, true, Listed(Remote()), true, true, false,
                      "another source"}),
    [](const testing::TestParamInfo<TDecisionCase>& info) { return std::string(info.param.Id); });

class FtpPartialDownloadRecord : public testing::Test {
protected:
    QTemporaryDir FDir;
    QString Target() const { return FDir.filePath(QStringLiteral("big.bin")); }
};

TEST_F(FtpPartialDownloadRecord, KeepsItsNamesBesideTheTargetAndReadsBackWhatItWrote) {
    const TFtpPartialDownload partial(Target());
    EXPECT_EQ(partial.DataFile(), Target() + QStringLiteral(".skerry-part"));
    EXPECT_EQ(partial.InfoFile(), Target() + QStringLiteral(".skerry-part.info"));
    EXPECT_TRUE(TFtpPartialDownload::IsPartialName(QStringLiteral("a.iso.skerry-part")));
    EXPECT_TRUE(TFtpPartialDownload::IsPartialName(QStringLiteral("a.iso.skerry-part.info")));
    EXPECT_FALSE(TFtpPartialDownload::IsPartialName(QStringLiteral("a.iso")));

    // A source with characters that must not break the line format.
    TFtpRemoteIdentity written =
        Remote(123456789012, "2026-12-01T10:00:00.250Z", "ftp://us er@[::1]:21/dir/na\nme=%41.bin");
    QString error;
    ASSERT_TRUE(partial.WriteIdentity(written, error)) << error.toStdString();
    TFtpRemoteIdentity read;
    ASSERT_TRUE(partial.ReadIdentity(read));
    EXPECT_EQ(read, written);
    EXPECT_FALSE(read.FromList);
    // A record of a LIST line's facts says so, and reads back as one.
    ASSERT_TRUE(partial.WriteIdentity(Listed(written), error)) << error.toStdString();
    ASSERT_TRUE(partial.ReadIdentity(read));
    EXPECT_EQ(read, Listed(written));
    EXPECT_EQ(FolderEntries(FDir.path()), QStringList{QStringLiteral("big.bin.skerry-part.info")});
}

TEST_F(FtpPartialDownloadRecord, AMissingOrDamagedRecordIsNoRecord) {
    const TFtpPartialDownload partial(Target());
    TFtpRemoteIdentity read;
    EXPECT_FALSE(partial.ReadIdentity(read)) << "missing";
    const QByteArray good = "skerry partial download 1\nsource=ftp://u@h:21/f\nsize=10\n"
                            "modified=2026-12-01T10:00:00.000Z\n";
    const QList<QPair<const char*, QByteArray>> damaged{
        {"empty", QByteArray()},
        {"other_header", QByteArray(good).replace("download 1", "download 9")},
        {"size_not_a_number", QByteArray(good).replace("size=10", "size=ten")},
        {"size_missing", QByteArray(good).replace("size=10\n", "")},
        {"negative_size", QByteArray(good).replace("size=10", "size=-1")},
        {"time_damaged", QByteArray(good).replace("2026-12-01T", "2026-13-01T")},
        {"cut_short", good.left(40)},
        {"huge", good + QByteArray(64 * 1024, 'x')},
    };
    for (const auto& [id, content] : damaged) {
        WriteFile(partial.InfoFile(), content);
        EXPECT_FALSE(partial.ReadIdentity(read)) << id;
    }
    WriteFile(partial.InfoFile(), good);
    EXPECT_TRUE(partial.ReadIdentity(read));
    EXPECT_EQ(read.Size, 10);
}

// Which pair of names a target's partial copy takes: the long one where it fits and is free
// or ours, else the short one, which is the same for every try at the same target.
TEST_F(FtpPartialDownloadRecord, TakesTheShortNameWhereTheLongOneDoesNotFitOrIsSomebodyElses) {
    const QString longTarget = FDir.filePath(QString(235, u'n'));
    const TFtpPartialDownload tooLong(longTarget);
    EXPECT_TRUE(tooLong.DataFile().endsWith(QStringLiteral(".skerry-part")));
    EXPECT_TRUE(QFileInfo(tooLong.DataFile()).fileName().startsWith(QStringLiteral("skerry-")));
    EXPECT_EQ(TFtpPartialDownload(longTarget).DataFile(), tooLong.DataFile());
    EXPECT_EQ(TFtpPartialDownload(FDir.filePath(QString(234, u'n'))).DataFile(),
              FDir.filePath(QString(234, u'n')) + QStringLiteral(".skerry-part"));

    WriteFile(Target() + QStringLiteral(".skerry-part"), "mine");
    const TFtpPartialDownload besideOwnFile(Target());
    EXPECT_EQ(QFileInfo(besideOwnFile.DataFile()).fileName().left(7), QStringLiteral("skerry-"));
    EXPECT_FALSE(TFtpPartialDownload::IsPartialCopy(Target() + QStringLiteral(".skerry-part")));

    WriteFile(Target() + QStringLiteral(".skerry-part.info"), "skerry partial download 1\n");
    EXPECT_EQ(TFtpPartialDownload(Target()).DataFile(), Target() + QStringLiteral(".skerry-part"));
    EXPECT_TRUE(TFtpPartialDownload::IsPartialCopy(Target() + QStringLiteral(".skerry-part")));
    EXPECT_TRUE(TFtpPartialDownload::IsPartialCopy(Target() + QStringLiteral(".skerry-part.info")));
}

// One partial copy, one writer: a second lock on it is refused while the first is held.
TEST_F(FtpPartialDownloadRecord, OnlyOneDownloadLocksAPartialCopy) {
    TFtpPartialDownload first(Target());
    TFtpPartialDownload second(Target());
    QString error;
    ASSERT_EQ(first.Lock(error), TFtpPartialDownload::lrLocked) << error.toStdString();
    EXPECT_EQ(second.Lock(error), TFtpPartialDownload::lrBusy);
    first.Unlock();
    EXPECT_EQ(second.Lock(error), TFtpPartialDownload::lrLocked) << error.toStdString();
}

} // namespace
