// The kept transfer queue: what a restart reads back, what is never written, the bounds, and
// damaged files, which are set aside with a message and never crash or half-load.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "engine/FtpQueueStore.h"
#include "ftp/FtpNameCodec.h"
#include "tests/support/QtPrinters.h"

namespace {

// Host and protocol are fixed, so two results differ only in login or port. That makes it easy to
// build identities that are almost alike, such as the same login on ports 2121 and 21.
TFtpServerIdentity Server(const QString& login, quint16 port = 2121) {
    return {QStringLiteral("ftp.example.test"), port, login, QStringLiteral("ftpes")};
}

// Remote and local path both end in the given name, so a row that comes back with another row's
// path is noticed.
TFtpTransferRow Row(const QString& name, TFtpTransferState state, const TFtpServerIdentity& server,
                    TFtpTransferDirection direction = tdDownload) {
    TFtpTransferRow row;
    row.Name = name;
    row.Direction = direction;
    row.RemotePath = QStringLiteral("/pub/") + name;
    row.LocalPath = QStringLiteral("/home/ann/") + name;
    // The size is above 4,294,967,295, the largest value 32 bits can hold, so a size cut to 32
    // bits on the way through the file would come back changed.
    row.Size = 5'000'000'000;
    // A count other than zero shows whether the progress was kept: a lost entry would read as some
    // default instead of 1234.
    row.BytesDone = 1234;
    row.State = state;
    row.Server = server;
    // Only a failed row carries a reason; for the other states the text stays as the row type sets
    // it.
    if (state == tsFailed)
        row.FailureReason = QStringLiteral("550 Permission denied");
    return row;
}

// Each test has a temporary folder of its own, so no kept file leaks from one test into the next.
// The folder is deleted with the fixture.
class FtpQueueStoreTest : public ::testing::Test {
protected:
    // The subfolder "data" does not exist when a test starts. A test that saves first therefore
    // also relies on Save to create the folder.
    QString Path() const { return Folder.filePath(QStringLiteral("data/transfer-queue.json")); }
    // Puts raw bytes at the store's path without going through the store, which is how damaged
    // content gets there. A failed ASSERT leaves only this helper, not the calling test. The file
    // is closed when the helper returns, so a Load that follows sees all the bytes.
    void Write(const QByteArray& content) const {
        // Opening a QFile does not create missing folders. On a second call the folder is already
        // there, which mkpath counts as success.
        QDir().mkpath(Folder.filePath(QStringLiteral("data")));
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A file that cannot be opened gives an empty array, just as an empty file does; whether a
    // file is there at all has to be asked with QFile::exists.
    QByteArray Read(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir Folder;
};

} // namespace

// After a restart the unfinished rows come back grouped by server and login, in their order;
// a running row comes back queued, done and skipped rows do not come back.
TEST_F(FtpQueueStoreTest, RestartGivesTheUnfinishedRowsByServerAndLogin) {
    const TFtpServerIdentity ann = Server(QStringLiteral("ann"));
    const TFtpServerIdentity bob = Server(QStringLiteral("bob"));
    // Same host and login as ann, but port 21 instead of 2121: the port alone must be enough to
    // make a separate group.
    const TFtpServerIdentity annElsewhere = Server(QStringLiteral("ann"), 21);
    // The servers are mixed on purpose. Without b.bin (done) and e.bin (skipped), ann should get
    // a.bin and d.bin, bob c.bin and "ü ß.bin", and annElsewhere f.bin.
    const QList<TFtpTransferRow> rows = {
        Row(QStringLiteral("a.bin"), tsRunning, ann),  Row(QStringLiteral("b.bin"), tsDone, ann),
        Row(QStringLiteral("c.bin"), tsQueued, bob),   Row(QStringLiteral("d.bin"), tsFailed, ann, tdUpload),
        Row(QStringLiteral("e.bin"), tsSkipped, bob),  Row(QStringLiteral("f.bin"), tsStopped, annElsewhere),
        Row(QStringLiteral("ü ß.bin"), tsQueued, bob),
    };
    QString error;
    // Starts at -1 so that the 0 expected below can only come from Save. Done and skipped rows are
    // not counted as left out, although they are not written.
    int leftOut = -1;
    ASSERT_TRUE(TFtpQueueStore(Path()).Save(rows, &error, &leftOut)) << error.toStdString();
    EXPECT_EQ(leftOut, 0);

    // A new store object reads the file, as after a restart, so nothing the saving object might
    // remember can help.
    const TFtpQueueLoad load = TFtpQueueStore(Path()).Load();
    EXPECT_TRUE(load.Message.isEmpty()) << load.Message.toStdString();
    // Must stop the test on a wrong count, because the lines below index into the list. Groups
    // stand in the order in which their server first appears among the rows: a.bin, c.bin, f.bin.
    ASSERT_EQ(load.Groups.size(), 3);
    EXPECT_EQ(load.Groups[0].Server, ann);
    EXPECT_EQ(load.Groups[1].Server, bob);
    EXPECT_EQ(load.Groups[2].Server, annElsewhere);
    ASSERT_EQ(load.Groups[0].Rows.size(), 2);
    const TFtpTransferRow& running = load.Groups[0].Rows[0];
    EXPECT_EQ(running.Name, QStringLiteral("a.bin"));
    EXPECT_EQ(running.State, tsQueued);
    EXPECT_EQ(running.RemotePath, QStringLiteral("/pub/a.bin"));
    EXPECT_EQ(running.LocalPath, QStringLiteral("/home/ann/a.bin"));
    EXPECT_EQ(running.Size, 5'000'000'000);
    EXPECT_EQ(running.BytesDone, 1234);
    const TFtpTransferRow& failed = load.Groups[0].Rows[1];
    EXPECT_EQ(failed.State, tsFailed);
    EXPECT_EQ(failed.Direction, tdUpload);
    EXPECT_EQ(failed.FailureReason, QStringLiteral("550 Permission denied"));
    ASSERT_EQ(load.Groups[1].Rows.size(), 2);
    EXPECT_EQ(load.Groups[1].Rows[0].Name, QStringLiteral("c.bin"));
    EXPECT_EQ(load.Groups[1].Rows[1].Name, QStringLiteral("ü ß.bin"));
    ASSERT_EQ(load.Groups[2].Rows.size(), 1);
    EXPECT_EQ(load.Groups[2].Rows[0].State, tsStopped);
}

// A row names its server by host, port, login and protocol only: the file holds exactly
// these entries, whatever the row came from.
TEST_F(FtpQueueStoreTest, RowsHoldNoOtherEntries) {
    // A failed row is used because it has a reason too, so that entry is filled as well.
    ASSERT_TRUE(
        TFtpQueueStore(Path()).Save({Row(QStringLiteral("a"), tsFailed, Server(QStringLiteral("ann")))}));
    const QJsonDocument document = QJsonDocument::fromJson(Read(Path()));
    QStringList keys = document.object().value(QStringLiteral("rows")).toArray().at(0).toObject().keys();
    keys.sort();
    // The lists are compared whole, so an additional entry fails the test just as a missing one
    // does. An entry added to the format on purpose has to be added here, in sorted place.
    EXPECT_EQ(keys, QStringList({"bytesDone", "direction", "host", "localPath", "login", "name", "port",
                                 "protocol", "reason", "remotePath", "size", "state"}));
}

// A server's name that is not valid UTF-8 comes back byte for byte, so that the restarted
// transfer asks for the same file.
TEST_F(FtpQueueStoreTest, NamesThatAreNotUtf8ComeBackByteForByte) {
    // In UTF-8 the byte E9 would have to be followed by continuation bytes, not a space, and FF
    // never occurs at all, so neither byte can be read as UTF-8.
    const QString name = TFtpNameCodec::Decode(QByteArray("caf\xe9 \xff.txt"));
    // Makes sure the name really is the hard case: the decoded text holds unpaired surrogates,
    // which ordinary UTF-8 text in a JSON file cannot carry. With a valid name the test would
    // prove nothing.
    ASSERT_FALSE(name.isValidUtf16());
    TFtpTransferRow row = Row(QStringLiteral("x"), tsFailed, Server(QStringLiteral("ann")));
    row.Name = name;
    row.RemotePath = QStringLiteral("/pub/") + name;
    row.FailureReason = QStringLiteral("550 ") + name;
    ASSERT_TRUE(TFtpQueueStore(Path()).Save({row}));
    // value(0) gives a default object when the list is empty, so a load that returned nothing
    // fails in the comparisons below instead of indexing out of range.
    const TFtpTransferRow back = TFtpQueueStore(Path()).Load().Groups.value(0).Rows.value(0);
    // Compared as encoded bytes, since the remote file is asked for by its bytes and not by the
    // decoded text.
    EXPECT_EQ(TFtpNameCodec::Encode(back.Name), QByteArray("caf\xe9 \xff.txt"));
    EXPECT_EQ(TFtpNameCodec::Encode(back.RemotePath), QByteArray("/pub/caf\xe9 \xff.txt"));
    EXPECT_EQ(back.FailureReason, row.FailureReason);
    EXPECT_EQ(back.LocalPath, row.LocalPath);
}

// Nothing left to keep: no file.
TEST_F(FtpQueueStoreTest, NoUnfinishedRowsRemovesTheFile) {
    const TFtpQueueStore store(Path());
    ASSERT_TRUE(store.Save({Row(QStringLiteral("a"), tsQueued, Server(QStringLiteral("ann")))}));
    ASSERT_TRUE(QFile::exists(Path()));
    // Save replaces what was kept rather than adding to it: the queued row of the first save must
    // not survive this one.
    ASSERT_TRUE(store.Save({Row(QStringLiteral("a"), tsDone, Server(QStringLiteral("ann")))}));
    EXPECT_FALSE(QFile::exists(Path()));
    // A missing file is the normal state of an empty queue, not damage, so there must be no
    // message.
    const TFtpQueueLoad load = store.Load();
    EXPECT_TRUE(load.Groups.isEmpty());
    EXPECT_TRUE(load.Message.isEmpty());
}

// The file stays small: rows beyond the count, and rows with a text too long to read back,
// are left out and counted.
TEST_F(FtpQueueStoreTest, BoundedInRowsAndBytes) {
    const TFtpServerIdentity ann = Server(QStringLiteral("ann"));
    QList<TFtpTransferRow> rows;
    // One character over the limit, and placed first: f0 leading the loaded rows then shows that
    // this row was passed over and the ones after it were still written.
    rows.append(Row(QString(TFtpQueueStore::MaxTextLength + 1, u'x'), tsQueued, ann));
    for (int i = 0; i < TFtpQueueStore::MaxRows + 5; ++i)
        rows.append(Row(QStringLiteral("f%1").arg(i), tsQueued, ann));
    int leftOut = 0;
    ASSERT_TRUE(TFtpQueueStore(Path()).Save(rows, nullptr, &leftOut));
    // One row for its long name and five beyond MaxRows. The long row takes none of the MaxRows
    // places, or fewer rows would come back.
    EXPECT_EQ(leftOut, 6);
    EXPECT_LE(QFileInfo(Path()).size(), TFtpQueueStore::MaxFileBytes);
    const TFtpQueueLoad load = TFtpQueueStore(Path()).Load();
    ASSERT_EQ(load.Groups.size(), 1);
    EXPECT_EQ(load.Groups[0].Rows.size(), TFtpQueueStore::MaxRows);
    EXPECT_EQ(load.Groups[0].Rows[0].Name, QStringLiteral("f0"));

    // Long paths fill the bytes before the row count is reached.
    QList<TFtpTransferRow> wide;
    // Each row carries two paths of exactly the permitted length, so the text itself is acceptable
    // and only the size of the whole file can force rows out.
    for (int i = 0; i < 2000; ++i) {
        TFtpTransferRow row = Row(QStringLiteral("w%1").arg(i), tsQueued, ann);
        row.LocalPath = QString(TFtpQueueStore::MaxTextLength, u'p');
        row.RemotePath = QString(TFtpQueueStore::MaxTextLength, u'r');
        wide.append(row);
    }
    // leftOut still holds 6 from the first save. The sum at the end comes out right only if Save
    // sets the count anew instead of adding to it.
    ASSERT_TRUE(TFtpQueueStore(Path()).Save(wide, nullptr, &leftOut));
    EXPECT_GT(leftOut, 0);
    EXPECT_LE(QFileInfo(Path()).size(), TFtpQueueStore::MaxFileBytes);
    EXPECT_EQ(TFtpQueueStore(Path()).Load().Groups.value(0).Rows.size(), 2000 - leftOut);
}

// A file that cannot be written says why and leaves the old file as it was.
TEST_F(FtpQueueStoreTest, WriteFailureKeepsTheOldFile) {
    const TFtpServerIdentity ann = Server(QStringLiteral("ann"));
    ASSERT_TRUE(TFtpQueueStore(Path()).Save({Row(QStringLiteral("old"), tsQueued, ann)}));
    const QByteArray before = Read(Path());
    // A folder of that name stands where the new file's temporary copy would go.
    const QString blocked = Folder.filePath(QStringLiteral("data/blocked.json"));
    // A folder at the target path makes the save fail whatever rights the user running the tests
    // has, which removing write permission would not do for an administrator.
    ASSERT_TRUE(QDir().mkpath(blocked));
    QString error;
    EXPECT_FALSE(TFtpQueueStore(blocked).Save({Row(QStringLiteral("new"), tsQueued, ann)}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Read(Path()), before);
}

TEST(FtpQueueStore, DefaultPathIsInTheDataFolder) {
    // The standard location depends on the application's name at the time of the call, so the
    // expected path is worked out here and not written down.
    EXPECT_EQ(TFtpQueueStore::DefaultPath(),
              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                  QStringLiteral("/transfer-queue.json"));
}

namespace {

// One row in one line, with no spaces around colons and commas. The damage cases search for pieces
// of exactly this text, so a change of its layout has to be followed there.
QByteArray SoundFile() {
    return R"({"format":1,"rows":[{"name":"a","direction":"download","remotePath":"/a","localPath":"/l/a",)"
           R"("size":10,"bytesDone":0,"state":"queued","host":"h","port":21,"login":"ann","protocol":"ftp"}]})";
}

// The sound file with one piece of text replaced.
QByteArray SoundWith(const char* from, const char* to) {
    QByteArray text = SoundFile();
    // Stops a case from passing unnoticed on the undamaged file once its search text no longer
    // matches. It is an EXPECT because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(text.contains(from)) << from;
    return text.replace(from, to);
}

// The content is a function, so large inputs are built only when their case runs, and a failed
// check inside SoundWith is counted against that case.
struct TDamageCase {
    const char* Id;
    std::function<QByteArray()> Content;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of the type.
// Failures then show the case's name instead of the bytes of the object.
void PrintTo(const TDamageCase& c, std::ostream* os) {
    *os << c.Id;
}

class FtpQueueStoreDamaged : public FtpQueueStoreTest, public ::testing::WithParamInterface<TDamageCase> {};

} // namespace

// Every damaged file: no rows, a message, the file moved aside unchanged, and the next save
// works as if there had been none.
TEST_P(FtpQueueStoreDamaged, IsSetAsideWithAMessage) {
    const QByteArray content = GetParam().Content();
    Write(content);
    const TFtpQueueStore store(Path());
    // Load does more than read here: it also moves the file, so the checks on both paths have to
    // come after it.
    const TFtpQueueLoad load = store.Load();
    EXPECT_TRUE(load.Groups.isEmpty());
    EXPECT_FALSE(load.Message.isEmpty());
    EXPECT_TRUE(load.Message.contains(load.SetAsidePath)) << load.Message.toStdString();
    // The exact path is needed besides the check above, because an empty path would count as
    // contained in every message.
    EXPECT_EQ(load.SetAsidePath, Path() + QStringLiteral(".damaged"));
    EXPECT_FALSE(QFile::exists(Path()));
    EXPECT_EQ(Read(load.SetAsidePath), content);

    ASSERT_TRUE(store.Save({Row(QStringLiteral("n"), tsQueued, Server(QStringLiteral("ann")))}));
    EXPECT_EQ(store.Load().Groups.size(), 1);
}

// The function at the end turns each Id into part of the test's name, so an Id must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FtpQueueStoreDamaged,
    ::testing::Values(
        TDamageCase{"Empty", [] { return QByteArray(); }},
        TDamageCase{"Truncated", [] { return SoundFile().left(SoundFile().size() / 2); }},
        TDamageCase{"TruncatedAtTheLastBrace", [] { return SoundFile().chopped(1); }},
        TDamageCase{"Binary",
                    [] {
                        QByteArray bytes;
                        // The factor is odd, so 256 steps in a row give every byte value once,
                        // beginning 0, 239, 222, and 4096 steps go round 16 times. The content is
                        // the same on every run.
                        for (int i = 0; i < 4096; ++i)
                            bytes.append(char((i * 7919) & 0xff));
                        return bytes;
                    }},
        TDamageCase{"NulInside", [] { return SoundWith("\"a\"", QByteArray("\"a\0b\"", 6).constData()); }},
        TDamageCase{"Huge", [] { return QByteArray(TFtpQueueStore::MaxFileBytes + 1, ' '); }},
        TDamageCase{"DeeplyNested", [] { return QByteArray(100000, '[') + QByteArray(100000, ']'); }},
        TDamageCase{"TopIsAnArray", [] { return QByteArray("[1,2]"); }},
        TDamageCase{"TopIsAString", [] { return QByteArray("\"rows\""); }},
        TDamageCase{"NoFormat", [] { return SoundWith(R"("format":1,)", ""); }},
        TDamageCase{"OtherFormat", [] { return SoundWith(R"("format":1)", R"("format":2)"); }},
        TDamageCase{"FormatAsText", [] { return SoundWith(R"("format":1)", R"("format":"1")"); }},
        TDamageCase{"RowsAsObject", [] { return QByteArray(R"({"format":1,"rows":{}})"); }},
        TDamageCase{"RowIsANumber", [] { return QByteArray(R"({"format":1,"rows":[7]})"); }},
        TDamageCase{"RowIsEmpty", [] { return QByteArray(R"({"format":1,"rows":[{}]})"); }},
        TDamageCase{"NameIsANumber", [] { return SoundWith(R"("name":"a")", R"("name":5)"); }},
        TDamageCase{"NameIsEmpty", [] { return SoundWith(R"("name":"a")", R"("name":"")"); }},
        TDamageCase{"HostIsNull", [] { return SoundWith(R"("host":"h")", R"("host":null)"); }},
        TDamageCase{"LoginIsAList", [] { return SoundWith(R"("login":"ann")", R"("login":["ann"])"); }},
        TDamageCase{"PortIsText", [] { return SoundWith(R"("port":21)", R"("port":"21")"); }},
        TDamageCase{"PortZero", [] { return SoundWith(R"("port":21)", R"("port":0)"); }},
        TDamageCase{"PortTooLarge", [] { return SoundWith(R"("port":21)", R"("port":65536)"); }},
        TDamageCase{"SizeFraction", [] { return SoundWith(R"("size":10)", R"("size":10.5)"); }},
        TDamageCase{"SizeBelowUnknown", [] { return SoundWith(R"("size":10)", R"("size":-2)"); }},
        TDamageCase{"SizeHuge", [] { return SoundWith(R"("size":10)", R"("size":1e300)"); }},
        TDamageCase{"BytesDoneNegative", [] { return SoundWith(R"("bytesDone":0)", R"("bytesDone":-1)"); }},
        TDamageCase{"NameBytesNotBase64", [] { return SoundWith(R"("name":"a")", R"("nameBytes":"a*b")"); }},
        TDamageCase{"NameBytesAsNumber", [] { return SoundWith(R"("name":"a")", R"("nameBytes":7)"); }},
        TDamageCase{"NameAndNameBytes",
                    [] { return SoundWith(R"("name":"a")", R"("name":"a","nameBytes":"YQ==")"); }},
        TDamageCase{"NameBytesEmpty", [] { return SoundWith(R"("name":"a")", R"("nameBytes":"")"); }},
        TDamageCase{"UnknownDirection", [] { return SoundWith(R"("download")", R"("sideways")"); }},
        TDamageCase{"UnknownState", [] { return SoundWith(R"("queued")", R"("done")"); }},
        TDamageCase{"TextTooLong",
                    [] {
                        const QByteArray name =
                            "\"" + QByteArray(TFtpQueueStore::MaxTextLength + 1, 'n') + "\"";
                        // The joined text is a temporary that lives until the end of this full
                        // expression, so the pointer stays valid while SoundWith uses it.
                        return SoundWith(R"("name":"a")", ("\"name\":" + name).constData());
                    }},
        TDamageCase{"TooManyRows",
                    [] {
                        QByteArray text = R"({"format":1,"rows":[)";
                        // The bound is inclusive, which gives MaxRows + 1 rows; a limit of 2 would
                        // give {},{},{}. Only the first row goes without a comma.
                        for (int i = 0; i <= TFtpQueueStore::MaxRows; ++i)
                            text += (i ? ",{}" : "{}");
                        return text + "]}";
                    }}),
    [](const ::testing::TestParamInfo<TDamageCase>& info) { return std::string(info.param.Id); });

// A second damaged file does not replace the first one set aside.
TEST_F(FtpQueueStoreTest, SecondDamagedFileGetsItsOwnName) {
    Write("first");
    const TFtpQueueStore store(Path());
    EXPECT_EQ(store.Load().SetAsidePath, Path() + QStringLiteral(".damaged"));
    Write("second");
    // The plain name is taken by now, so the new file gets a number, starting at 2. The two reads
    // below show that each file kept its own content.
    EXPECT_EQ(store.Load().SetAsidePath, Path() + QStringLiteral(".damaged-2"));
    EXPECT_EQ(Read(Path() + QStringLiteral(".damaged")), QByteArray("first"));
    EXPECT_EQ(Read(Path() + QStringLiteral(".damaged-2")), QByteArray("second"));
}

// A folder where the file should be is set aside like a damaged file.
TEST_F(FtpQueueStoreTest, FolderInItsPlaceIsSetAside) {
    // Creates a folder under the file's own name, parents included, so the path exists but cannot
    // be read as a file.
    ASSERT_TRUE(QDir().mkpath(Path()));
    const TFtpQueueLoad load = TFtpQueueStore(Path()).Load();
    EXPECT_TRUE(load.Groups.isEmpty());
    EXPECT_FALSE(load.Message.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Path()));
}
