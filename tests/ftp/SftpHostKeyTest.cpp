// The host key check of TSftpClient against a live server: what is asked, what is refused
// without asking, and what is written to known_hosts.
#include <QFile>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

#include "ftp/SftpClient.h"
#include "tests/support/SftpTestServers.h"
#include "tests/support/TestFiles.h"

namespace {

// Takes a public key line such as "ssh-ed25519 base64 comment" and decodes its second field. These
// raw bytes are what a fingerprint is computed from. A line without a second field gives an empty
// array.
QByteArray BlobOf(const QString& publicKey) {
    return QByteArray::fromBase64(publicKey.section(QLatin1Char(' '), 1, 1).toLatin1());
}

// A public key ("type base64") that no server of the test holds.
QString ForeignKey(const QString& type) {
    // The folder goes away with the key pair on return. Only the public text is passed on, cut to
    // type and base64 so that it can follow a host name in known_hosts.
    QTemporaryDir dir;
    return MakeSshKey(dir.filePath(QStringLiteral("k")), type).section(QLatin1Char(' '), 0, 1);
}

void HashKnownHosts(const QString& path) {
    QProcess keygen;
    keygen.start(QStringLiteral("/usr/bin/ssh-keygen"),
                 {QStringLiteral("-q"), QStringLiteral("-H"), QStringLiteral("-f"), path});
    // The limit is in milliseconds, so ten seconds. A false result also covers a program that
    // could not be started.
    ASSERT_TRUE(keygen.waitForFinished(10000));
    ASSERT_EQ(keygen.exitCode(), 0) << keygen.readAllStandardError().toStdString();
    // ssh-keygen leaves the unhashed file behind as ".old"; removing it keeps the plain names out
    // of the test home.
    QFile::remove(path + QStringLiteral(".old"));
    // Hashed entries start with "|1|". Without this check a run that hashed nothing would let the
    // hashed cases pass on plain names.
    ASSERT_TRUE(ReadFile(path).startsWith("|1|"));
}

struct THostKeyCase {
    const char* Name;
    // Short names such as "ed25519", while ExpectKeyType holds the full "ssh-ed25519".
    QStringList ServerKeyTypes;
    // Writes known_hosts before the connection.
    std::function<void(const TSftpClientHome&, const TScriptedSftpServer&)> Prepare;
    // False leaves OnHostKeyCheck unset. An unknown key must then be refused, as there is nobody
    // to ask.
    bool HasCallback;
    // What the callback returns if it is called. Where no question is expected the answer is
    // picked to do damage: Trusted would refuse and Changed would accept, so a needless question
    // changes the outcome.
    TSshHostKeyDecision Answer;
    bool ExpectAsked;
    bool ExpectConnected;
    // The status found by the lookup, not the outcome of the question: a key accepted by the user
    // still reports hkUnknown on that connection.
    TSshHostKeyStatus ExpectStatus;
    const char* ExpectKeyType;
    int ExpectOldLine; // hkChanged
    // The key types recorded for this host when the offered type isn't among them; the other cases
    // expect an empty list.
    QStringList ExpectKnownTypes;
};

// Test names show the case name, not the bytes of the case.
void PrintTo(const THostKeyCase& value, std::ostream* out) {
    *out << value.Name;
}

class SftpHostKeyTest : public ::testing::TestWithParam<THostKeyCase> {};

// Each case goes through three connections if the first one succeeds: the first shows what is
// asked or refused, a second by the same client shows what it remembers, and one by a fresh client
// shows what reached known_hosts. A refused case ends after the first.
TEST_P(SftpHostKeyTest, AsksTrustsOrRefuses) {
    const THostKeyCase& hostKey = GetParam();
    TScriptedSftpOptions options;
    options.HostKeyTypes = hostKey.ServerKeyTypes;
    // Has to run before Prepare, which needs the server's port and host key for its entries.
    TScriptedSftpServer server(options);
    TSftpClientHome home;
    if (hostKey.Prepare)
        hostKey.Prepare(home, server);
    // Taken after Prepare and before connecting, so a later difference can come only from the
    // client.
    const QByteArray knownBefore = ReadFile(home.KnownHosts());
    TSftpClient client;
    client.Settings() = home.Settings(server.Port(), TScriptedSftpServer::Username());
    client.Settings().Password = TScriptedSftpServer::Password();
    int asked = 0;
    TSshHostKeyCheck shown;
    if (hostKey.HasCallback) {
        client.OnHostKeyCheck = [&](const TSshHostKeyCheck& check) {
            ++asked;
            shown = check;
            return hostKey.Answer;
        };
    }
    // The last part after a dash is the server's short name for the key: "ssh-rsa" gives "rsa".
    const QString serverKey =
        server.HostKey(QString::fromLatin1(hostKey.ExpectKeyType).section(QLatin1Char('-'), -1));
    // Computed from the key the server holds, not from what the client reports, so the comparisons
    // below have an independent side.
    const QString fingerprint = TSshKnownHosts::Fingerprint(BlobOf(serverKey));
    try {
        client.Connect();
        // Reached only when Connect did not throw, so a connection that should have been refused
        // fails here.
        EXPECT_TRUE(hostKey.ExpectConnected) << "connected";
    } catch (const ESshHostKeyError& error) {
        EXPECT_FALSE(hostKey.ExpectConnected) << error.Message().toStdString();
        // The user has to be able to compare the refused key, so the message must carry its
        // fingerprint.
        EXPECT_TRUE(error.Message().contains(fingerprint)) << error.Message().toStdString();
        EXPECT_EQ(error.Check().Status, hostKey.ExpectStatus);
        if (hostKey.ExpectStatus == hkChanged) {
            EXPECT_TRUE(error.Message().contains(error.Check().OldFingerprint))
                << error.Message().toStdString();
            EXPECT_TRUE(error.Message().contains(
                QStringLiteral("%1 line %2").arg(home.KnownHosts()).arg(hostKey.ExpectOldLine)))
                << error.Message().toStdString();
        }
    }
    EXPECT_EQ(client.Connected(), hostKey.ExpectConnected);
    EXPECT_EQ(asked, hostKey.ExpectAsked ? 1 : 0);
    // The result of the check stays readable from the client after a refusal too, when there is no
    // connection.
    const TSshHostKeyCheck& check = client.HostKey();
    EXPECT_EQ(check.Status, hostKey.ExpectStatus);
    EXPECT_EQ(check.KeyType, QString::fromLatin1(hostKey.ExpectKeyType));
    EXPECT_EQ(check.Fingerprint, fingerprint);
    EXPECT_EQ(check.Host, QStringLiteral("[127.0.0.1]:%1").arg(server.Port()));
    EXPECT_EQ(check.KnownKeyTypes, hostKey.ExpectKnownTypes);
    if (hostKey.ExpectStatus == hkChanged) {
        EXPECT_EQ(check.OldFile, home.KnownHosts());
        EXPECT_EQ(check.OldLine, hostKey.ExpectOldLine);
    }
    if (hostKey.ExpectAsked) {
        // The callback has to be shown the fingerprint of the server's real key, since that is
        // what the user decides on.
        EXPECT_EQ(shown.Fingerprint, fingerprint);
    }

    // Only "trust always" writes known_hosts; a key trusted once is not asked about again by
    // the same client, but by the next one.
    if (!(hostKey.ExpectAsked && hostKey.Answer == hdTrustAlways)) {
        // Holds for refused, already trusted and once-trusted keys alike: the file must be the
        // same byte for byte.
        EXPECT_EQ(ReadFile(home.KnownHosts()), knownBefore);
    }
    if (!hostKey.ExpectConnected)
        return;
    client.Disconnect();
    client.Connect();
    // The count covers both connections, so it stays at 1 after a question: the client keeps a key
    // trusted once for its own later connections.
    EXPECT_EQ(asked, hostKey.ExpectAsked ? 1 : 0);
    TSftpClient next;
    // Copies the settings, including the path of known_hosts, but not the callback. Being a new
    // object, this client has no memory of a key trusted once.
    next.Settings() = client.Settings();
    int nextAsked = 0;
    // Counts and refuses, so a question that should not come shows as a failed connection.
    next.OnHostKeyCheck = [&](const TSshHostKeyCheck&) {
        ++nextAsked;
        return hdRefuse;
    };
    // Trusted gives true because nothing was asked, and UnknownTrustedAlways because the answer
    // was stored. UnknownTrustedOnce gives false: the new client asks once more, is refused by the
    // callback above and throws.
    const bool knownNow = !hostKey.ExpectAsked || hostKey.Answer == hdTrustAlways;
    if (knownNow) {
        next.Connect();
        EXPECT_EQ(next.HostKey().Status, hkTrusted);
    } else {
        EXPECT_THROW(next.Connect(), ESshHostKeyError);
    }
    EXPECT_EQ(nextAsked, knownNow ? 0 : 1);
}

// Builds a Prepare step that records the server's own key of the given type. The inner lambda
// keeps the bare pointer, which works because the callers pass string literals, and those live as
// long as the program.
const auto TrustServerKey = [](const char* type) {
    return [type](const TSftpClientHome& home, const TScriptedSftpServer& server) {
        home.Trust(server.Port(), server.HostKey(QString::fromLatin1(type)));
    };
};

const QStringList Ed25519{QStringLiteral("ed25519")};
// With two host keys on the server, which one is presented depends on the client's order of
// preference.
const QStringList Ed25519AndRsa{QStringLiteral("ed25519"), QStringLiteral("rsa")};

// The cases differ in three things: what known_hosts holds beforehand, whether and how a question
// would be answered, and which key types the server has. An unknown key may lead to a question; a
// changed one may not.
INSTANTIATE_TEST_SUITE_P(
    Cases, SftpHostKeyTest,
    ::testing::Values(
        THostKeyCase{
            "UnknownRefused", Ed25519, nullptr, true, hdRefuse, true, false, hkUnknown, "ssh-ed25519", 0, {}},
        THostKeyCase{"UnknownWithoutCallback",
                     Ed25519,
                     nullptr,
                     false,
                     hdRefuse,
                     false,
                     false,
                     hkUnknown,
                     "ssh-ed25519",
                     0,
                     {}},
        THostKeyCase{"UnknownTrustedOnce",
                     Ed25519,
                     nullptr,
                     true,
                     hdTrustOnce,
                     true,
                     true,
                     hkUnknown,
                     "ssh-ed25519",
                     0,
                     {}},
        THostKeyCase{"UnknownTrustedAlways",
                     Ed25519,
                     nullptr,
                     true,
                     hdTrustAlways,
                     true,
                     true,
                     hkUnknown,
                     "ssh-ed25519",
                     0,
                     {}},
        THostKeyCase{"Trusted",
                     Ed25519,
                     TrustServerKey("ed25519"),
                     true,
                     hdRefuse,
                     false,
                     true,
                     hkTrusted,
                     "ssh-ed25519",
                     0,
                     {}},
        THostKeyCase{"TrustedHashed",
                     Ed25519,
                     [](const TSftpClientHome& home, const TScriptedSftpServer& server) {
                         // An entry for another host comes first, so the lookup has to pass over a
                         // hashed name that doesn't match before it reaches the right one.
                         home.AppendLine(QStringLiteral("other.example ") +
                                         ForeignKey(QStringLiteral("ed25519")));
                         home.Trust(server.Port(), server.HostKey(QStringLiteral("ed25519")));
                         HashKnownHosts(home.KnownHosts());
                     },
                     true,
                     hdRefuse,
                     false,
                     true,
                     hkTrusted,
                     "ssh-ed25519",
                     0,
                     {}},
        // A changed key is refused without a question, whatever the answer would be.
        THostKeyCase{"Changed",
                     Ed25519,
                     [](const TSftpClientHome& home, const TScriptedSftpServer& server) {
                         home.AppendLine(QStringLiteral("# the old key"));
                         // A different key of the same type under the server's name is what makes
                         // the status hkChanged.
                         home.Trust(server.Port(), ForeignKey(QStringLiteral("ed25519")));
                     },
                     true,
                     hdTrustAlways,
                     false,
                     false,
                     hkChanged,
                     "ssh-ed25519",
                     2,
                     {}},
        THostKeyCase{"ChangedHashed",
                     Ed25519,
                     [](const TSftpClientHome& home, const TScriptedSftpServer& server) {
                         home.AppendLine(QStringLiteral("other.example ") +
                                         ForeignKey(QStringLiteral("ed25519")));
                         // The second line of the file; hashing keeps it there, so the expected
                         // line is 2 as in the plain case.
                         home.Trust(server.Port(), ForeignKey(QStringLiteral("ed25519")));
                         // Comes last because only lines already in the file get hashed.
                         HashKnownHosts(home.KnownHosts());
                     },
                     true,
                     hdTrustOnce,
                     false,
                     false,
                     hkChanged,
                     "ssh-ed25519",
                     2,
                     {}},
        // Only another type is known: asked, with the known type named.
        THostKeyCase{"OtherKeyTypeKnown",
                     Ed25519,
                     [](const TSftpClientHome& home, const TScriptedSftpServer& server) {
                         // The server has an ed25519 key only. A known key of another type doesn't
                         // contradict it, so the status is hkUnknown and not hkChanged, and the
                         // user is asked.
                         home.Trust(server.Port(), ForeignKey(QStringLiteral("rsa")));
                     },
                     true,
                     hdRefuse,
                     true,
                     false,
                     hkUnknown,
                     "ssh-ed25519",
                     0,
                     {QStringLiteral("ssh-rsa")}},
        // The server offers the known type too: the client asks for that one first.
        THostKeyCase{"KnownKeyTypePreferred",
                     Ed25519AndRsa,
                     TrustServerKey("rsa"),
                     true,
                     hdRefuse,
                     false,
                     true,
                     hkTrusted,
                     "ssh-rsa",
                     0,
                     {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// An IPv6 address in brackets: connected to, and recorded as OpenSSH writes it.
TEST(SftpHostKeyIpv6Test, TrustsAlwaysUnderTheBracketedAddressAndPort) {
    TScriptedSftpOptions options;
    options.Ipv6 = true;
    TScriptedSftpServer server(options);
    TSftpClientHome home;
    TSftpClient client;
    client.Settings() = home.Settings(server.Port(), TScriptedSftpServer::Username());
    // Replaces the host that the home's settings filled in. The brackets belong to the notation
    // and have to be taken off before connecting, since the address itself is ::1.
    client.Settings().Host = QStringLiteral("[::1]");
    client.Settings().Password = TScriptedSftpServer::Password();
    client.OnHostKeyCheck = [](const TSshHostKeyCheck&) { return hdTrustAlways; };
    client.Connect();
    // The address must appear in one pair of brackets followed by the port, not in a doubled pair.
    EXPECT_EQ(client.HostKey().Host, QStringLiteral("[::1]:%1").arg(server.Port()));
    QProcess keygen;
    // ssh-keygen -F searches the file for a host and exits with 0 only if it finds an entry. This
    // checks the written name with OpenSSH's own reader instead of the client's.
    keygen.start(QStringLiteral("/usr/bin/ssh-keygen"),
                 {QStringLiteral("-F"), QStringLiteral("[::1]:%1").arg(server.Port()), QStringLiteral("-f"),
                  home.KnownHosts()});
    ASSERT_TRUE(keygen.waitForFinished(10000));
    EXPECT_EQ(keygen.exitCode(), 0) << keygen.readAllStandardOutput().toStdString();
}

} // namespace
