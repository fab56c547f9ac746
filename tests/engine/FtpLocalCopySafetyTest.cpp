// One table of what a download leaves in its local folder when the local side meets trouble:
// a file of the user's under a partial copy's name, a remote name that ends like one, another
// download writing the same partial copy, the partial copy replaced during the transfer,
// names the record or the folder could not hold, a full file system, a stop during the
// integrity check. Each row names the trouble, what the server does, and what must stand on
// disk afterwards (name -> content, "<remote>" for the remote file's bytes, "<part>" for a
// proper beginning of them, "<record>" for a record of ours, "-> target" for a link).
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include "engine/FtpBatchProcessing.h"
#include "engine/FtpPartialDownload.h"
#include "ftp/FtpNameCodec.h"
#include "tests/engine/support/EngineTestKit.h"
#include "tests/support/FtpTestServer.h"

namespace {

constexpr qint64 FileSize = 900 * 1024;
constexpr qint64 StopAfter = 400 * 1024;
constexpr rlim_t FileSizeLimit = 300 * 1024;
// Large enough that hashing it for the check takes several slices of the wait hook.
constexpr qint64 CheckedFileSize = 48 * 1024 * 1024;

enum TTrouble {
    trNone,
    trLocked,         // another download holds the lock on the partial copy
    trSwappedForLink, // during the transfer the partial copy is replaced by a symbolic link
    trSwappedForFile, // ... or by another file
    trInterrupted,    // the first try stops halfway; a second try follows
    trFileSizeLimit,  // the file system takes no more than FileSizeLimit bytes per file
    trStopInCheck,    // Stop while the local copy is hashed for the integrity check
};

struct TCopyCase {
    const char* Id;
    QList<QByteArray> Remote;            // names fetched one after the other; the trouble meets the last
    QMap<QByteArray, QByteArray> Before; // local files before the first try
    TTrouble Trouble;
    bool Checksums;          // the server offers checksum commands
    bool Succeeds;           // the (last) try
    bool Resumes;            // the last try continues with REST
    const char* LogMentions; // "%L" stands for the local folder
    QMap<QByteArray, QByteArray> After;
};

// A name of n bytes ending in ".bin".
QByteArray LongName(int n) {
    return QByteArray(n - 4, 'l') + ".bin";
}

QByteArray ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

// "name: content" per entry, as a failed comparison shows it.
QStringList Lines(const QMap<QByteArray, QByteArray>& picture) {
    QStringList lines;
    for (auto it = picture.cbegin(); it != picture.cend(); ++it)
        lines << QString::fromLatin1(it.key()) + QStringLiteral(": ") +
                     QString::fromLatin1(it.value().left(40));
    return lines;
}

void WriteBytes(const QByteArray& path, const QByteArray& content) {
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(content.constData(), content.size());
    ASSERT_TRUE(out.good()) << path.toStdString();
}

class FtpLocalCopySafety : public testing::TestWithParam<TCopyCase> {
protected:
    void SetUp() override {
        const TCopyCase& c = GetParam();
        TFtpTestServerOptions options;
        options.Mlsd = false; // the remote file's size and time come from SIZE and MDTM
        if (!c.Checksums)
            options.Checksums.clear();
        Server = std::make_unique<TFtpTestServer>(options);
        Session = std::make_unique<TEngineSession>(Server->Host(), Server->Port(), Server->Username(),
                                                   Server->Password());
        Session->Connect();
        // A large file repeats a random block: quick to make, still never matched by chance.
        Content = c.Trouble == trStopInCheck ? RandomBytes(1024 * 1024).repeated(int(CheckedFileSize >> 20))
                                             : RandomBytes(FileSize);
        for (const QByteArray& name : c.Remote)
            WriteBytes(QFile::encodeName(Server->Root()) + '/' + name, Content);
        for (auto it = c.Before.cbegin(); it != c.Before.cend(); ++it)
            WriteBytes(Folder() + '/' + it.key(), it.value());
    }
    void TearDown() override {
        // Names that are not UTF-8 are removed by their bytes: Qt could not name them.
        std::filesystem::remove_all(Folder().toStdString());
        for (const QByteArray& name : GetParam().Remote)
            ::unlink((QFile::encodeName(Server->Root()) + '/' + name).constData());
    }

    QByteArray Folder() const { return QFile::encodeName(Local.path()); }
    QString Target(const QByteArray& name) const { return TFtpNameCodec::Decode(Folder() + '/' + name); }
    static QString RemotePath(const QByteArray& name) { return TFtpNameCodec::Decode('/' + name); }
    bool Fetch(const QByteArray& name) {
        return Session->Connection->GetFile(RemotePath(name), Target(name));
    }

    // The folder as the table writes it.
    QMap<QByteArray, QByteArray> Picture() const {
        QMap<QByteArray, QByteArray> picture;
        for (const auto& entry : std::filesystem::directory_iterator(Folder().toStdString())) {
            const QByteArray name = QByteArray::fromStdString(entry.path().filename().string());
            QByteArray shown;
            if (entry.is_symlink())
                shown =
                    "-> " + QByteArray::fromStdString(std::filesystem::read_symlink(entry.path()).string());
            else if (const QByteArray bytes = ReadBytes(entry.path()); bytes == Content)
                shown = "<remote>";
            else if (!bytes.isEmpty() && bytes.size() < Content.size() && Content.startsWith(bytes))
                shown = "<part>";
            else if (bytes.startsWith("skerry partial download 1\n"))
                shown = "<record>";
            else
                shown = bytes;
            picture.insert(name, shown);
        }
        return picture;
    }

    std::unique_ptr<TFtpTestServer> Server;
    std::unique_ptr<TEngineSession> Session;
    QTemporaryDir Local;
    QByteArray Content;
};

TEST_P(FtpLocalCopySafety, LeavesOnlyWhatBelongsOnDisk) {
    const TCopyCase& c = GetParam();
    const QByteArray last = c.Remote.last();
    for (const QByteArray& name : c.Remote.mid(0, c.Remote.size() - 1))
        ASSERT_TRUE(Fetch(name)) << Session->Log.Messages().join(u'\n').toStdString();
    const QString target = Target(last);
    const TFtpPartialDownload partial(target);
    int held = -1; // the other download's descriptor
    bool swapped = false;
    struct rlimit before {};
    switch (c.Trouble) {
    case trNone:
        break;
    case trLocked: {
        WriteBytes(QFile::encodeName(partial.DataFile()), Content.left(1000));
        TFtpRemoteIdentity other;
        other.Source = QStringLiteral("ftp://user@127.0.0.1:21/") + RemotePath(last);
        other.Size = FileSize;
        other.Modified = QDateTime::currentDateTimeUtc();
        QString error;
        ASSERT_TRUE(partial.WriteIdentity(other, error)) << error.toStdString();
        held = ::open(QFile::encodeName(partial.DataFile()).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        break;
    }
    case trSwappedForLink:
    case trSwappedForFile:
        Session->Ftp.OnWork = [&](TWorkMode, qint64 count) {
            if (swapped || count <= 0)
                return;
            swapped = true;
            const QByteArray path = QFile::encodeName(partial.DataFile());
            ::unlink(path.constData());
            if (c.Trouble == trSwappedForLink)
                ASSERT_EQ(::symlink("secret.txt", path.constData()), 0);
            else
                WriteBytes(path, "intruder");
        };
        break;
    case trInterrupted:
        Session->Ftp.OnWork = [this](TWorkMode, qint64 count) {
            if (count >= StopAfter)
                Session->Ftp.Abort();
        };
        ASSERT_FALSE(Fetch(last));
        Session->Ftp.OnWork = nullptr;
        ASSERT_GE(TFtpPartialDownload(target).Size(), StopAfter)
            << Session->Log.Messages().join(u'\n').toStdString();
        break;
    case trFileSizeLimit: {
        // Beyond the limit a write fails with EFBIG instead of raising SIGXFSZ.
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limited { FileSizeLimit, before.rlim_max };
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        break;
    }
    case trStopInCheck:
        Session->Ftp.OnWait = [this] {
            if (Session->Log.Contains(QStringLiteral("Verifying transfer integrity ...")))
                Session->Ftp.Abort();
        };
        break;
    }
    Server->ClearCommands();

    const bool succeeded = Fetch(last);

    if (c.Trouble == trFileSizeLimit) {
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    if (held >= 0)
        ::close(held);
    Session->Ftp.OnWork = nullptr;
    Session->Ftp.OnWait = nullptr;
    const std::string log = Session->Log.Messages().join(u'\n').toStdString();
    EXPECT_EQ(succeeded, c.Succeeds) << c.Id << "\n" << log;
    EXPECT_EQ(Lines(Picture()), Lines(c.After)) << c.Id << "\n" << log;
    const QString mention = QString::fromUtf8(c.LogMentions).replace(QStringLiteral("%L"), Local.path());
    EXPECT_TRUE(Session->Log.Mentions(mention)) << c.Id << ": " << mention.toStdString() << "\n" << log;
    EXPECT_EQ(!Server->Commands().filter(QStringLiteral("REST ")).isEmpty(), c.Resumes) << c.Id;
    if (c.Trouble == trSwappedForLink || c.Trouble == trSwappedForFile) {
        EXPECT_TRUE(swapped) << c.Id;
    }
}

const QByteArray Latin1Name = "caf\xe9.bin";
const QByteArray Name250 = LongName(250);
const QByteArray Name255 = LongName(255);

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpLocalCopySafety,
    testing::Values(
        // A file of the user's that only looks like a partial copy is neither continued, nor
        // emptied, nor removed, nor in the way: the copy goes to the short name.
        TCopyCase{"own_file_named_like_a_partial_copy",
                  {"f.bin"},
                  {{"f.bin.skerry-part", "mine"}},
                  trNone,
                  false,
                  true,
                  false,
                  "Get /f.bin",
                  {{"f.bin", "<remote>"}, {"f.bin.skerry-part", "mine"}}},
        // A remote file named like a partial copy downloads under its own name, and stays when
        // the file it seems to belong to is fetched next.
        TCopyCase{"remote_name_ending_in_the_suffix",
                  {"x.skerry-part", "x"},
                  {},
                  trNone,
                  false,
                  true,
                  false,
                  "Get /x",
                  {{"x", "<remote>"}, {"x.skerry-part", "<remote>"}}},
        // Two runs never share a partial copy: the second says so and stops, touching nothing.
        TCopyCase{"partial_copy_locked_by_another_download",
                  {"f.bin"},
                  {},
                  trLocked,
                  false,
                  false,
                  false,
                  "Not fetched: another download is writing its partial copy \"%L/f.bin.skerry-part\" of "
                  "\"/f.bin\"",
                  {{"f.bin.skerry-part", "<part>"}, {"f.bin.skerry-part.info", "<record>"}}},
        // The final rename commits only the file this run wrote.
        TCopyCase{"partial_copy_replaced_by_a_link",
                  {"f.bin"},
                  {{"secret.txt", "secret"}},
                  trSwappedForLink,
                  false,
                  false,
                  false,
                  "is no longer the file this download wrote",
                  {{"f.bin.skerry-part", "-> secret.txt"}, {"secret.txt", "secret"}}},
        TCopyCase{"partial_copy_replaced_by_another_file",
                  {"f.bin"},
                  {},
                  trSwappedForFile,
                  false,
                  false,
                  false,
                  "is no longer the file this download wrote",
                  {{"f.bin.skerry-part", "intruder"}}},
        // The record keeps a name's bytes: a Latin-1 name continues.
        TCopyCase{"latin1_name_resumes",
                  {Latin1Name},
                  {},
                  trInterrupted,
                  false,
                  true,
                  true,
                  "Resuming /caf",
                  {{Latin1Name, "<remote>"}}},
        // Names too long for the suffixes take the short partial copy, found again on resume.
        TCopyCase{"name_of_250_bytes_resumes",
                  {Name250},
                  {},
                  trInterrupted,
                  false,
                  true,
                  true,
                  "Resuming /lll",
                  {{Name250, "<remote>"}}},
        TCopyCase{"name_of_255_bytes_downloads",
                  {Name255},
                  {},
                  trNone,
                  false,
                  true,
                  false,
                  "Get /lll",
                  {{Name255, "<remote>"}}},
        // A write the file system refuses names the local file and the system's reason; what
        // arrived stays for the next try.
        TCopyCase{"local_write_refused",
                  {"f.bin"},
                  {},
                  trFileSizeLimit,
                  false,
                  false,
                  false,
                  "Could not write %L/f.bin.skerry-part for RETR /f.bin: File too large",
                  {{"f.bin.skerry-part", "<part>"}, {"f.bin.skerry-part.info", "<record>"}}},
        // A stopped check is no check: the copy stays a partial copy with its record.
        TCopyCase{
            "stop_during_the_integrity_check",
            {"f.bin"},
            {},
            trStopInCheck,
            true,
            false,
            false,
            "Transfer integrity could not be verified: The check was stopped while the local file was hashed",
            {{"f.bin.skerry-part", "<remote>"}, {"f.bin.skerry-part.info", "<record>"}}}),
    [](const testing::TestParamInfo<TCopyCase>& info) { return std::string(info.param.Id); });

// The record names the server once, also where the Host setting carries the port.
TEST(FtpLocalCopyRecord, NamesTheServerOnce) {
    TFtpTestServer server;
    TEngineSession session(server.Host() + u':' + QString::number(server.Port()), 21, server.Username(),
                           server.Password());
    session.Connect();
    WriteFile(server.Root() + QStringLiteral("/f.bin"), RandomBytes(FileSize));
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("f.bin"));
    session.Ftp.OnWork = [&session](TWorkMode, qint64 count) {
        if (count >= StopAfter)
            session.Ftp.Abort();
    };
    EXPECT_FALSE(session.Connection->GetFile(QStringLiteral("/f.bin"), target));
    const QByteArray record = ReadFile(TFtpPartialDownload(target).InfoFile());
    EXPECT_TRUE(record.contains(QStringLiteral("\nsource=ftp://%1@%2:%3/f.bin\n")
                                    .arg(server.Username(), server.Host())
                                    .arg(server.Port())
                                    .toUtf8()))
        << record.toStdString();
}

// Over several connections at once, "x" and a remote "x.skerry-part" both land under their
// own names: the partial copy of "x" never takes the name the other file lands under.
TEST(FtpLocalCopyBatch, ARemoteFileNamedLikeAPartialCopyKeepsItsNameBesideItsNamesake) {
    TFtpTestServerOptions options;
    options.Rate = 1024 * 1024; // "x" is still being written when the other one lands
    TFtpTestServer server(options);
    TEngineSession session(server.Host(), server.Port(), server.Username(), server.Password());
    session.Connect();
    const QByteArray big = RandomBytes(2 * 1024 * 1024);
    const QByteArray small = RandomBytes(300 * 1024);
    WriteFile(server.Root() + QStringLiteral("/pair/x"), big);
    WriteFile(server.Root() + QStringLiteral("/pair/x.skerry-part"), small);
    QTemporaryDir local;
    const auto downloader = std::make_shared<TFtpFileDownloader>();
    downloader->SetConnection(session.Connection);
    downloader->SetFileProgress(std::make_shared<TRecordingProgress>());
    downloader->SetFilesProgress(std::make_shared<TRecordingProgress>());
    downloader->SetParallelTransfers(4);
    downloader->SetLocalDir(local.path());
    const auto collector = std::make_shared<TFtpFileCollector>();
    collector->SetFtp(&session.Ftp);
    collector->Collect(QStringLiteral("pair\r\n"), QString());

    EXPECT_TRUE(downloader->Download(collector)) << session.Log.Messages().join(u'\n').toStdString();
    QStringList landed; // each local file with the remote file whose bytes it holds
    const QMap<QString, QByteArray> snapshot = Snapshot(local.path());
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
        landed << it.key() + QStringLiteral(": ") +
                      (it.value() == "<dir>" ? QStringLiteral("folder")
                       : it.value() == big   ? QStringLiteral("x")
                       : it.value() == small ? QStringLiteral("x.skerry-part")
                                             : QString::number(it.value().size()) + QStringLiteral(" bytes"));
    EXPECT_EQ(landed, (QStringList{"pair: folder", "pair/x: x", "pair/x.skerry-part: x.skerry-part"}))
        << session.Log.Messages().join(u'\n').toStdString();
}

} // namespace
