// TSftpClient's checks after and before a transfer, against sshd and the scripted server: the
// hash comparison by the check-file extension where the server offers it, the size check
// where it does not, and the overlap compared before a resumed download or upload continues.
#include <QCryptographicHash>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

#include "ftp/SftpClient.h"
#include "tests/ftp/support/FtpClientFixture.h"
#include "tests/support/SftpTestServers.h"
#include "tests/support/TestFiles.h"

namespace {

// One of the two test servers with a client logged in to it.
class TServerUnderTest {
public:
    // sshd with a key login, or the scripted server with a password and options.
    explicit TServerUnderTest(bool sshd, const TScriptedSftpOptions& options = {}) {
        // Either way the host key is put into known_hosts before the client connects. No callback
        // is set here, so an unknown key would end the login. The options reach the scripted
        // server only.
        if (sshd) {
            const QString key = FHome.SshDir() + QStringLiteral("/user_ed25519");
            // The public half is handed to sshd as a key it accepts, the private file becomes the
            // client's IdentityFile.
            const QString publicKey = MakeSshKey(key, QStringLiteral("ed25519"));
            FSshd = std::make_unique<TSshdTestServer>(QStringList{QStringLiteral("ed25519")},
                                                      QStringList{publicKey});
            FHome.Trust(FSshd->Port(), FSshd->HostKey(QStringLiteral("ed25519")));
            FClient.Settings() = FHome.Settings(FSshd->Port(), CurrentUserName());
            FClient.Settings().IdentityFile = key;
        } else {
            FScripted = std::make_unique<TScriptedSftpServer>(options);
            FHome.Trust(FScripted->Port(), FScripted->HostKey(QStringLiteral("ed25519")));
            FClient.Settings() = FHome.Settings(FScripted->Port(), TScriptedSftpServer::Username());
            FClient.Settings().Password = TScriptedSftpServer::Password();
        }
        // Connect throws when the login fails, so a finished constructor means a connected client.
        FClient.Connect();
    }
    TSftpClient& Client() { return FClient; }
    // The remote path of a name, and where the server keeps it on disk.
    QString Remote(const QString& name) const {
        // sshd shows the real file system, so the remote path carries the folder's full path. The
        // scripted server presents its folder as "/". For "a.bin" that is "<root>/a.bin" against
        // "/a.bin".
        return FSshd ? FSshd->Root() + QLatin1Char('/') + name : QLatin1Char('/') + name;
    }
    // Lets a test place or inspect a file behind the server's back, without a transfer by the
    // client under test.
    QString OnDisk(const QString& name) const {
        return (FSshd ? FSshd->Root() : FScripted->Root()) + QLatin1Char('/') + name;
    }

private:
    // Members are destroyed in reverse order: the client goes first, while its server still runs
    // and the home with its key files still exists.
    TSftpClientHome FHome;
    std::unique_ptr<TSshdTestServer> FSshd;
    std::unique_ptr<TScriptedSftpServer> FScripted;
    TSftpClient FClient;
};

// Hash checks ---------------------------------------------------------------------------------

struct TCheckCase {
    const char* Name;
    bool Offered;
    // Comma-separated; the order in the list doesn't decide which one is used.
    const char* Hashes; // named in VERSION
    // Names the misbehaviour the scripted server is to show; the text is passed on as it stands.
    const char* Fault;
    // Needs both the extension and a hash the client can compute: a server that names only crc32
    // counts as unsupported.
    bool ExpectSupported;
    TFtpVerifyOutcome ExpectOutcome;
    // The extension and the hash the client picked, such as "check-file sha256".
    const char* ExpectCommand; // empty when no hash was compared
    // A part of the reply text: the command where hashes were compared, otherwise the reason why
    // they were not.
    const char* ExpectReplyPart;
};

void PrintTo(const TCheckCase& value, std::ostream* out) {
    *out << value.Name;
}

class SftpCheckFileTest : public ::testing::TestWithParam<TCheckCase> {};

// Puts the same bytes on both sides without a transfer, so a difference can come only from the
// server's answer. The test then checks the outcome, the picked hash and the reason given, and
// that the connection can still be used.
TEST_P(SftpCheckFileTest, ComparesTheServersHashOrSaysWhyNot) {
    const TCheckCase& check = GetParam();
    TScriptedSftpOptions options;
    options.OfferCheckFile = check.Offered;
    options.CheckFileHashes = QString::fromLatin1(check.Hashes);
    options.Fault = QString::fromLatin1(check.Fault);
    TServerUnderTest server(false, options);
    // 3145733 bytes: three MiB and five more, so the file doesn't end on a round block and the
    // short rest has to be hashed as well.
    const QByteArray content = PatternBytes(3 * 1024 * 1024 + 5, 11);
    WriteFile(server.OnDisk(QStringLiteral("file.bin")), content);
    TTempFolder local;
    local.Write(QStringLiteral("file.bin"), content);
    TSftpClient& client = server.Client();

    EXPECT_EQ(client.SupportsVerification(), check.ExpectSupported);
    const TFtpVerification result =
        client.CheckFile(local.Path(QStringLiteral("file.bin")), server.Remote(QStringLiteral("file.bin")));
    EXPECT_EQ(result.Outcome, check.ExpectOutcome) << result.ServerReply.toStdString();
    EXPECT_EQ(result.Command, QString::fromLatin1(check.ExpectCommand));
    EXPECT_TRUE(result.ServerReply.contains(QString::fromLatin1(check.ExpectReplyPart)))
        << result.ServerReply.toStdString();
    // Digests are compared only where both sides have one. In the voNotChecked cases the reason in
    // ServerReply is what counts.
    if (result.Outcome != voNotChecked) {
        const QString name = result.Command.section(QLatin1Char(' '), 1);
        // Everything that is neither sha512 nor sha256 is taken for md5. That fits the cases that
        // get this far, which use these three; a case that ends with another hash needs a branch
        // of its own.
        const auto algorithm = name == QLatin1String("sha512")   ? QCryptographicHash::Sha512
                               : name == QLatin1String("sha256") ? QCryptographicHash::Sha256
                                                                 : QCryptographicHash::Md5;
        // Hashes the content again without the client, which catches a wrong local digest that a
        // comparison of the two reported digests would miss.
        EXPECT_EQ(result.LocalDigest,
                  QString::fromLatin1(QCryptographicHash::hash(content, algorithm).toHex()));
        // Works in both directions: voSame needs equal digests, and voDifferent needs unequal
        // ones.
        EXPECT_EQ(result.Outcome == voSame, result.ServerDigest == result.LocalDigest);
    }
    // The session stays in step, whatever the answer was.
    EXPECT_TRUE(client.Connected());
    // One more request and its answer. If part of the hash reply were left unread, this one would
    // not match up.
    EXPECT_EQ(client.Stat(server.Remote(QStringLiteral("file.bin"))).Size, content.size());
}

// A server's failure to give a usable hash is not a difference: a digest of 31 bytes where sha256
// needs 32, or a refusal, ends as voNotChecked. voDifferent is kept for a complete digest with
// another value. HandleFormOnly must give the same result as a plain sha256 check.
INSTANTIATE_TEST_SUITE_P(
    Cases, SftpCheckFileTest,
    ::testing::Values(
        TCheckCase{"StrongestNamedHash", true, "md5,sha1,sha256", "", true, voSame, "check-file sha256",
                   "check-file sha256"},
        TCheckCase{"NoHashesNamed", true, "", "", true, voSame, "check-file sha512", "check-file sha512"},
        TCheckCase{"Md5Only", true, "md5", "", true, voSame, "check-file md5", "check-file md5"},
        TCheckCase{"DifferentHash", true, "sha256", "check-file-wrong", true, voDifferent,
                   "check-file sha256", "check-file sha256"},
        TCheckCase{"HandleFormOnly", true, "sha256", "check-file-handle-only", true, voSame,
                   "check-file sha256", "check-file sha256"},
        TCheckCase{"HashOfWrongLength", true, "sha256", "check-file-short", true, voNotChecked, "",
                   "31 bytes instead of 32"},
        TCheckCase{"Refused", true, "sha256", "check-file-refused", true, voNotChecked, "",
                   "hashing is switched off here"},
        TCheckCase{"OnlyUnknownHashes", true, "crc32", "", false, voNotChecked, "", "offers no check-file"},
        TCheckCase{"NotOffered", false, "", "", false, voNotChecked, "", "offers no check-file"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Checks after a transfer ---------------------------------------------------------------------

class SftpTransferCheckTest : public ::testing::TestWithParam<bool> {};

// sshd offers no check-file: the transfer is checked by size alone and says it was not hashed.
TEST_P(SftpTransferCheckTest, ChecksTheSizeWhereNoHashIsOffered) {
    const bool sshd = GetParam();
    TServerUnderTest server(sshd);
    TTempFolder local;
    const QByteArray content = PatternBytes(700001, 5);
    local.Write(QStringLiteral("up.bin"), content);
    TSftpClient& client = server.Client();
    client.Put(local.Path(QStringLiteral("up.bin")), server.Remote(QStringLiteral("up.bin")));
    // Compares the local file with the remote one after the upload, by size and, where the server
    // offers it, by hash.
    TSftpClient::TTransferCheck check =
        client.CheckTransfer(local.Path(QStringLiteral("up.bin")), server.Remote(QStringLiteral("up.bin")));
    EXPECT_FALSE(client.SupportsVerification());
    EXPECT_EQ(check.Hash.Outcome, voNotChecked);
    EXPECT_TRUE(check.Hash.ServerReply.contains(QStringLiteral("offers no check-file")));
    EXPECT_TRUE(check.SizesAgree());
    // Neither verified nor different: equal sizes are no proof of equal content, so without a hash
    // both answers must be false.
    EXPECT_FALSE(check.Verified());
    EXPECT_FALSE(check.Differs());
    EXPECT_EQ(check.RemoteSize, content.size());

    // The server's copy changed in size: the check says they differ.
    WriteFile(server.OnDisk(QStringLiteral("up.bin")), content.left(1000));
    check =
        client.CheckTransfer(local.Path(QStringLiteral("up.bin")), server.Remote(QStringLiteral("up.bin")));
    // A size mismatch is enough to say the copies differ, even though no hash was available.
    EXPECT_TRUE(check.Differs());
    EXPECT_EQ(check.RemoteSize, 1000);
    EXPECT_EQ(check.LocalSize, content.size());
}

INSTANTIATE_TEST_SUITE_P(Servers, SftpTransferCheckTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Sshd" : "Scripted"); });

TEST(SftpTransferCheck, VerifiesByHashAndCatchesASizeTheServerMisstates) {
    TScriptedSftpOptions options;
    options.OfferCheckFile = true;
    options.CheckFileHashes = QStringLiteral("sha1,sha256");
    {
        // The block ends this server and its client before the second one starts with the same
        // options and one added fault.
        TServerUnderTest server(false, options);
        TTempFolder local;
        local.Write(QStringLiteral("a.bin"), PatternBytes(100000, 2));
        server.Client().Put(local.Path(QStringLiteral("a.bin")), server.Remote(QStringLiteral("a.bin")));
        const TSftpClient::TTransferCheck check = server.Client().CheckTransfer(
            local.Path(QStringLiteral("a.bin")), server.Remote(QStringLiteral("a.bin")));
        EXPECT_TRUE(check.Verified()) << check.Hash.ServerReply.toStdString();
        // sha256 is picked over sha1, which stands first in the list.
        EXPECT_EQ(check.Hash.Command, QStringLiteral("check-file sha256"));
    }
    // A server whose stat adds 1000 bytes: the sizes disagree, nothing is hashed.
    options.Fault = QStringLiteral("size-larger");
    TServerUnderTest server(false, options);
    TTempFolder local;
    local.Write(QStringLiteral("a.bin"), PatternBytes(100000, 2));
    server.Client().Put(local.Path(QStringLiteral("a.bin")), server.Remote(QStringLiteral("a.bin")));
    const TSftpClient::TTransferCheck check = server.Client().CheckTransfer(
        local.Path(QStringLiteral("a.bin")), server.Remote(QStringLiteral("a.bin")));
    EXPECT_TRUE(check.Differs());
    EXPECT_FALSE(check.Verified());
    // The 100000 bytes uploaded plus the 1000 that the server adds to its answer.
    EXPECT_EQ(check.RemoteSize, 101000);
    // Hashing is offered here and would have shown equal content. The differing sizes settle the
    // result first, so no hash is asked for.
    EXPECT_EQ(check.Hash.Outcome, voNotChecked);
}

// Resume overlap ------------------------------------------------------------------------------

struct TOverlapCase {
    const char* Name;
    bool Sshd;
    // Has an effect only with Sshd false, as the options go to the scripted server alone.
    const char* Fault;
};

void PrintTo(const TOverlapCase& value, std::ostream* out) {
    *out << value.Name;
}

class SftpResumeOverlapTest : public ::testing::TestWithParam<TOverlapCase> {
protected:
    // The sizes are odd on purpose of coverage: 900007 bytes in all and a resume at 500003, so
    // neither falls on a block border. With an overlap of 65536 the compared range runs from byte
    // 434467 up to 500003.
    static constexpr qint64 Size = 900000 + 7;
    static constexpr qint64 ResumeAt = 500000 + 3;
    static constexpr qint64 Overlap = 64 * 1024;
};

// Goes through a resumed download and then a resumed upload, each first with a matching start and
// then with a wrong one. The steps build on each other: the refused partial copy is used again as
// the upload's wrong start and in the comparison at the end.
TEST_P(SftpResumeOverlapTest, ContinuesAMatchingCopyAndRefusesAnother) {
    TScriptedSftpOptions options;
    options.Fault = QString::fromLatin1(GetParam().Fault);
    TServerUnderTest server(GetParam().Sshd, options);
    TSftpClient& client = server.Client();
    TTempFolder local;
    const QByteArray content = PatternBytes(Size, 9);
    WriteFile(server.OnDisk(QStringLiteral("file.bin")), content);

    // Download: a partial copy that is the file's start continues.
    const QString partial = local.Path(QStringLiteral("partial.bin"));
    WriteFile(partial, content.left(ResumeAt));
    // Reads the last 65536 bytes before the resume point from the server, compares them with the
    // local copy and then fetches the rest from byte 500003 on.
    client.Get(server.Remote(QStringLiteral("file.bin")), partial, ResumeAt, Overlap);
    EXPECT_TRUE(ReadFile(partial) == content);

    // A copy whose last bytes before the resume point differ is refused, left as it was.
    QByteArray other = content.left(ResumeAt);
    // Byte 499903, which lies inside the overlap. XOR with a value other than zero is sure to
    // change it.
    other[ResumeAt - 100] = char(other[ResumeAt - 100] ^ 0x55);
    // The extra bytes lie past the resume point. They would be lost if the file were cut or
    // written to before the comparison had finished.
    WriteFile(partial, other + "tail");
    try {
        client.Get(server.Remote(QStringLiteral("file.bin")), partial, ResumeAt, Overlap);
        ADD_FAILURE() << "a copy of other bytes was continued";
    } catch (const EFtpResumeMismatch& error) {
        // The position counts from the start of the file, so it is 499903 and not the offset
        // within the overlap.
        EXPECT_TRUE(error.Message().contains(QStringLiteral("first at byte %1").arg(ResumeAt - 100)))
            << error.Message().toStdString();
    }
    EXPECT_TRUE(ReadFile(partial) == other + "tail");
    // A refused resume is an error of the transfer, not of the session: the same client carries on
    // with the uploads.
    EXPECT_TRUE(client.Connected());

    // Upload: the remote start is read back and continues when it is the local file's.
    const QString source = local.Path(QStringLiteral("source.bin"));
    WriteFile(source, content);
    WriteFile(server.OnDisk(QStringLiteral("up.bin")), content.left(ResumeAt));
    // For an upload the overlap is read back from the server and compared with the source before
    // the first byte is sent.
    client.Put(source, server.Remote(QStringLiteral("up.bin")), ResumeAt, Overlap);
    EXPECT_TRUE(ReadFile(server.OnDisk(QStringLiteral("up.bin"))) == content);

    // A remote start of other bytes is refused with nothing written.
    WriteFile(server.OnDisk(QStringLiteral("up.bin")), other);
    EXPECT_THROW(client.Put(source, server.Remote(QStringLiteral("up.bin")), ResumeAt, Overlap),
                 EFtpResumeMismatch);
    EXPECT_TRUE(ReadFile(server.OnDisk(QStringLiteral("up.bin"))) == other);
    // So is a remote file shorter than the resume point.
    WriteFile(server.OnDisk(QStringLiteral("up.bin")), content.left(ResumeAt - 10));
    // The remote file has 499993 bytes. Continuing at 500003 would leave a gap of ten bytes, so
    // this has to be refused as well.
    EXPECT_THROW(client.Put(source, server.Remote(QStringLiteral("up.bin")), ResumeAt, Overlap),
                 EFtpResumeMismatch);
    EXPECT_EQ(QFileInfo(server.OnDisk(QStringLiteral("up.bin"))).size(), ResumeAt - 10);

    // The primitive itself: a range read back, and where two copies first differ.
    EXPECT_TRUE(client.ReadRange(server.Remote(QStringLiteral("file.bin")), 1000, 70000) ==
                content.mid(1000, 70000));
    // Asks for 1000 bytes where only ten are left. Reaching the end of the file is no error; the
    // result is just shorter.
    EXPECT_TRUE(client.ReadRange(server.Remote(QStringLiteral("file.bin")), Size - 10, 1000) ==
                content.right(10));
    // -1 means that no byte in the range differs.
    EXPECT_EQ(client.FirstDifference(source, server.Remote(QStringLiteral("file.bin")), 0, Size), -1);
    // The result counts from the start of the range, unlike the position in the error message:
    // 499903 - 434467 = 65436, which is Overlap - 100. The partial file still holds the changed
    // byte because the refused download left it alone.
    EXPECT_EQ(client.FirstDifference(partial, server.Remote(QStringLiteral("file.bin")), ResumeAt - Overlap,
                                     Overlap),
              Overlap - 100);
    // An overlap beyond the resume point is no request.
    EXPECT_THROW(client.Get(server.Remote(QStringLiteral("file.bin")), partial, 10, 11), EFtpInvalidArgument);
    // The overlap of 11 at resume point 10 would begin before the file's first byte. Such a call
    // is turned down as a wrong argument and the connection stays up.
    EXPECT_TRUE(client.Connected());
}

// The short-reads case repeats the whole sequence with a server that returns less than was asked
// for, so the client has to go on asking until a range is complete.
INSTANTIATE_TEST_SUITE_P(Servers, SftpResumeOverlapTest,
                         ::testing::Values(TOverlapCase{"Sshd", true, ""},
                                           TOverlapCase{"Scripted", false, ""},
                                           TOverlapCase{"ScriptedShortReads", false, "short-reads"}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
