// TSshKnownHosts: reading OpenSSH's known_hosts lines and adding entries.
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <ostream>

#include "ftp/SshKnownHosts.h"
#include "tests/support/TestFiles.h"

namespace {

// Two ed25519 keys and one RSA key, as blobs and as known_hosts key fields.
QByteArray Blob(const char* type, char fill) {
    // Builds the start of an SSH key blob: a four-byte big-endian length, then the type name, so
    // "ssh-ed25519" begins 00 00 00 0b. Only the last length byte is filled, which is enough for
    // these short names. The 36 bytes after it are filler and no real key, so the blobs suit
    // comparing and hashing only.
    QByteArray blob;
    const QByteArray name(type);
    blob.append(char(0)).append(char(0)).append(char(0)).append(char(name.size()));
    blob.append(name);
    blob.append(QByteArray(36, fill));
    return blob;
}
// KeyA is the key the server presents in the lookups. KeyB has the same type but other bytes, so
// an entry with it counts as changed. KeyRsa has another type, so an entry with it leaves KeyA
// unknown.
const QByteArray KeyA = Blob("ssh-ed25519", 'a');
const QByteArray KeyB = Blob("ssh-ed25519", 'b');
const QByteArray KeyRsa = Blob("ssh-rsa", 'r');
// Takes the type from the blob itself, so the two parts of the field always agree. The
// TypeMismatch row needs them to differ and so writes its field by hand.
QByteArray Field(const QByteArray& blob) {
    return TSshKnownHosts::KeyTypeOfBlob(blob).toLatin1() + ' ' + blob.toBase64();
}

// One known_hosts content and the result of looking up KeyA in it. Lines count from 1; rows with
// another status put 0 in OldLine, which is not checked for them.
struct TLookupCase {
    const char* Name;
    QByteArray File;
    const char* Host;
    quint16 Port;
    TSshHostKeyStatus Expected;
    int OldLine; // hkChanged and hkRevoked: the line of the entry
};

// Test names show the case name, not the bytes of the case.
void PrintTo(const TLookupCase& value, std::ostream* out) {
    *out << value.Name;
}

class SshKnownHostsLookupTest : public ::testing::TestWithParam<TLookupCase> {};

// The type and fingerprint describe the key presented, so they are expected whatever the status
// is, even when no entry matches.
TEST_P(SshKnownHostsLookupTest, FindsTheEntryForTheServersKey) {
    const TLookupCase& lookup = GetParam();
    TTempFolder folder;
    folder.Write(QStringLiteral("known_hosts"), lookup.File);
    // The second path is the global file. It is left empty so that the row's content alone
    // decides.
    const TSshKnownHosts known(folder.Path(QStringLiteral("known_hosts")), {});
    const TSshHostKeyCheck check = known.Check(QString::fromLatin1(lookup.Host), lookup.Port, KeyA);
    EXPECT_EQ(check.Status, lookup.Expected);
    EXPECT_EQ(check.KeyType, QStringLiteral("ssh-ed25519"));
    EXPECT_EQ(check.Fingerprint, TSshKnownHosts::Fingerprint(KeyA));
    // The changed rows all store KeyB, which is why its fingerprint can be fixed here. A new row
    // with another old key would need its own field.
    if (lookup.Expected == hkChanged) {
        EXPECT_EQ(check.OldFingerprint, TSshKnownHosts::Fingerprint(KeyB));
        EXPECT_EQ(check.OldFile, folder.Path(QStringLiteral("known_hosts")));
    }
    if (lookup.Expected == hkChanged || lookup.Expected == hkRevoked) {
        EXPECT_EQ(check.OldLine, lookup.OldLine);
    }
}

// "|1|" salt "|" HMAC-SHA1(salt, "[example.org]:2222") made with OpenSSH's ssh-keygen -H.
const QByteArray HashedExample2222 = "|1|Q1sQs8ZsdmzM1t5xmJNeglMy/XY=|gTCR66JhwbW8Q5QdYiRONjyXs/0=";

INSTANTIATE_TEST_SUITE_P(
    Lines, SshKnownHostsLookupTest,
    ::testing::Values(
        TLookupCase{"PlainName", "example.org " + Field(KeyA) + "\n", "example.org", 22, hkTrusted, 0},
        TLookupCase{"NameLetterCase", "Example.ORG " + Field(KeyA) + "\n", "example.org", 22, hkTrusted, 0},
        TLookupCase{"OneOfAList", "a.org,example.org,10.0.0.1 " + Field(KeyA) + " comment\n", "example.org",
                    22, hkTrusted, 0},
        TLookupCase{"PortForm", "[example.org]:2222 " + Field(KeyA) + "\n", "example.org", 2222, hkTrusted,
                    0},
        TLookupCase{"PortFormOtherPort", "[example.org]:2222 " + Field(KeyA) + "\n", "example.org", 2223,
                    hkUnknown, 0},
        TLookupCase{"PlainNameNotForOtherPort", "example.org " + Field(KeyA) + "\n", "example.org", 2222,
                    hkUnknown, 0},
        TLookupCase{"Wildcard", "*.org " + Field(KeyA) + "\n", "example.org", 22, hkTrusted, 0},
        TLookupCase{"QuestionMark", "exampl?.org " + Field(KeyA) + "\n", "example.org", 22, hkTrusted, 0},
        TLookupCase{"Negated", "*.org,!example.org " + Field(KeyA) + "\n", "example.org", 22, hkUnknown, 0},
        TLookupCase{"Hashed", HashedExample2222 + " " + Field(KeyA) + "\n", "example.org", 2222, hkTrusted,
                    0},
        TLookupCase{"HashedOtherHost", HashedExample2222 + " " + Field(KeyA) + "\n", "example.net", 2222,
                    hkUnknown, 0},
        TLookupCase{"Changed", "# a comment\n\nexample.org " + Field(KeyB) + "\n", "example.org", 22,
                    hkChanged, 3},
        TLookupCase{"ChangedHashed",
                    "other " + Field(KeyA) + "\n" + HashedExample2222 + " " + Field(KeyB) + "\n",
                    "example.org", 2222, hkChanged, 2},
        // One entry holding the key is enough, wherever a changed one stands.
        TLookupCase{"TrustedBesideAnOldKey",
                    "example.org " + Field(KeyB) + "\nexample.org " + Field(KeyA) + "\n", "example.org", 22,
                    hkTrusted, 0},
        TLookupCase{"OtherKeyTypeOnly", "example.org " + Field(KeyRsa) + "\n", "example.org", 22, hkUnknown,
                    0},
        TLookupCase{"Revoked", "example.org " + Field(KeyA) + "\n@revoked * " + Field(KeyA) + "\n",
                    "example.org", 22, hkRevoked, 2},
        TLookupCase{"CertAuthorityNotAHostKey", "@cert-authority example.org " + Field(KeyA) + "\n",
                    "example.org", 22, hkUnknown, 0},
        // A line whose key field names another type than the key holds is no entry.
        TLookupCase{"TypeMismatch", "example.org ssh-rsa " + KeyB.toBase64() + "\n", "example.org", 22,
                    hkUnknown, 0},
        TLookupCase{"BrokenLines",
                    "example.org\nexample.org ssh-ed25519\nexample.org ssh-ed25519 !!!\n\x01\x02\n",
                    "example.org", 22, hkUnknown, 0},
        TLookupCase{"BracketedIpv6", "[::1]:2222 " + Field(KeyA) + "\n", "[::1]", 2222, hkTrusted, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// An RSA entry does not make an ed25519 key changed, but its type is reported beside hkUnknown.
// The ed25519 entry belongs to other.org and must not show up in the list.
TEST(SshKnownHostsTest, ReportsTheOtherKeyTypesKnownForAnUnknownKey) {
    TTempFolder folder;
    folder.Write(QStringLiteral("known_hosts"),
                 "example.org " + Field(KeyRsa) + "\nother.org " + Field(KeyB) + "\n");
    const TSshKnownHosts known(folder.Path(QStringLiteral("known_hosts")), {});
    const TSshHostKeyCheck check = known.Check(QStringLiteral("example.org"), 22, KeyA);
    EXPECT_EQ(check.Status, hkUnknown);
    EXPECT_EQ(check.KnownKeyTypes, QStringList{QStringLiteral("ssh-rsa")});
    EXPECT_EQ(known.KnownKeyTypes(QStringLiteral("example.org"), 22), QStringList{QStringLiteral("ssh-rsa")});
}

TEST(SshKnownHostsTest, ReadsTheGlobalFileToo) {
    TTempFolder folder;
    folder.Write(QStringLiteral("global"), "example.org " + Field(KeyB) + "\n");
    // The user's file does not exist, which must count as having no entries and not stop the
    // global file from being read.
    const TSshKnownHosts known(folder.Path(QStringLiteral("missing")), folder.Path(QStringLiteral("global")));
    const TSshHostKeyCheck check = known.Check(QStringLiteral("example.org"), 22, KeyA);
    EXPECT_EQ(check.Status, hkChanged);
    // The result has to name the file that holds the old entry, since the line number means
    // nothing without it.
    EXPECT_EQ(check.OldFile, folder.Path(QStringLiteral("global")));
    EXPECT_EQ(check.OldLine, 1);
}

TEST(SshKnownHostsTest, AddsAHashedEntryThatOpenSshFinds) {
    TTempFolder folder;
    // Nothing is written at this path beforehand, so Add has to create the file.
    const QString path = folder.Path(QStringLiteral("ssh/known_hosts"));
    const TSshKnownHosts known(path, {});
    QString error;
    // The capital letter is deliberate. A hash cannot be compared without regard to case, so the
    // name must be lowercased before it is hashed, or the lookups for "example.org" below would
    // miss it.
    ASSERT_TRUE(known.Add(QStringLiteral("Example.org"), 2222, KeyA, error)) << error.toStdString();
    EXPECT_EQ(known.Check(QStringLiteral("example.org"), 2222, KeyA).Status, hkTrusted);
    // The entry was hashed as "[example.org]:2222", so it must not vouch for the same host on port
    // 22.
    EXPECT_EQ(known.Check(QStringLiteral("example.org"), 22, KeyA).Status, hkUnknown);
    const QByteArray content = ReadFile(path);
    EXPECT_TRUE(content.startsWith("|1|"));
    // The point of hashing: the host name cannot be read from the file.
    EXPECT_FALSE(content.contains("example"));
    // Mode 0600. Qt reports the rights of the owner and of the current user separately, and here
    // they are the same person, so both pairs appear.
    EXPECT_EQ(QFile::permissions(path),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // OpenSSH's own lookup finds the entry.
    QProcess keygen;
    // With -F, ssh-keygen searches the file for a host, hashed entries included, and exits with 0
    // only when it finds one.
    keygen.start(QStringLiteral("/usr/bin/ssh-keygen"),
                 {QStringLiteral("-F"), QStringLiteral("[example.org]:2222"), QStringLiteral("-f"), path});
    ASSERT_TRUE(keygen.waitForFinished(10000));
    EXPECT_EQ(keygen.exitCode(), 0) << keygen.readAllStandardError().toStdString();
    EXPECT_TRUE(keygen.readAllStandardOutput().contains("Host [example.org]:2222 found: line 1"));
}

TEST(SshKnownHostsTest, AddsOnANewLineAfterALastLineWithoutItsEnd) {
    TTempFolder folder;
    // The content has no newline at its end. If Add appended straight to it, the new entry would
    // run into the key of other.org.
    folder.Write(QStringLiteral("known_hosts"), "other.org " + Field(KeyB));
    const TSshKnownHosts known(folder.Path(QStringLiteral("known_hosts")), {});
    QString error;
    ASSERT_TRUE(known.Add(QStringLiteral("example.org"), 22, KeyA, error));
    // Both entries are looked up: the old one to show that its line was not damaged, the new one
    // to show that it stands on a line of its own.
    EXPECT_EQ(known.Check(QStringLiteral("other.org"), 22, KeyB).Status, hkTrusted);
    EXPECT_EQ(known.Check(QStringLiteral("example.org"), 22, KeyA).Status, hkTrusted);
}

TEST(SshKnownHostsTest, AddSaysWhyItCannotWrite) {
    TTempFolder folder;
    // A regular file stands where the parent folder should be. That makes writing fail for every
    // user, while a read-only folder would not stop root.
    folder.Write(QStringLiteral("not-a-folder"), "x");
    const TSshKnownHosts known(folder.Path(QStringLiteral("not-a-folder/known_hosts")), {});
    QString error;
    EXPECT_FALSE(known.Add(QStringLiteral("example.org"), 22, KeyA, error));
    EXPECT_TRUE(error.contains(folder.Path(QStringLiteral("not-a-folder")))) << error.toStdString();
    // The failed attempt must leave the file in the way untouched.
    EXPECT_EQ(folder.Read(QStringLiteral("not-a-folder")), "x");
    EXPECT_FALSE(known.Add(QStringLiteral("example.org"), 22, QByteArray("\0\0"), error));
}

TEST(SshKnownHostsTest, FingerprintIsOpenSshs) {
    TTempFolder folder;
    const QString key = folder.Path(QStringLiteral("key"));
    QProcess keygen;
    // The empty argument after -N means no passphrase; without it ssh-keygen would stop and ask
    // for one.
    keygen.start(QStringLiteral("/usr/bin/ssh-keygen"),
                 {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                  QString(), QStringLiteral("-f"), key});
    ASSERT_TRUE(keygen.waitForFinished(10000));
    // A .pub file holds the type, the base64 blob and a comment, separated by spaces. The blob is
    // the second field, and the size check below guards the access to it.
    const QList<QByteArray> fields = ReadFile(key + QStringLiteral(".pub")).split(' ');
    ASSERT_GE(fields.size(), 2);
    keygen.start(QStringLiteral("/usr/bin/ssh-keygen"),
                 {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"), QStringLiteral("-f"),
                  key + QStringLiteral(".pub")});
    ASSERT_TRUE(keygen.waitForFinished(10000));
    // ssh-keygen -l prints the bit count, the fingerprint and the comment, so the second word is
    // wanted. It includes the "SHA256:" prefix, which Fingerprint must therefore produce too.
    // value(1) gives an empty array if the output is too short, so the comparison fails instead of
    // crashing.
    const QByteArray shown = keygen.readAllStandardOutput().split(' ').value(1);
    EXPECT_EQ(TSshKnownHosts::Fingerprint(QByteArray::fromBase64(fields[1])), QString::fromLatin1(shown));
    // Here the type is read from a real key, not from the filler blobs made above.
    EXPECT_EQ(TSshKnownHosts::KeyTypeOfBlob(QByteArray::fromBase64(fields[1])),
              QStringLiteral("ssh-ed25519"));
}

} // namespace
