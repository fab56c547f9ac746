// TSftpClient against a server that misbehaves (the scripted asyncssh server): every fault
// ends in the error that names it, quickly, and the client can connect again.
#include <QElapsedTimer>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <ostream>
#include <typeinfo>

#include "ftp/FtpNameCodec.h"
#include "ftp/SftpClient.h"
#include "tests/ftp/support/FtpClientFixture.h"
#include "tests/support/SftpTestServers.h"
#include "tests/support/TestFiles.h"

namespace {

enum TFaultOperation { foGet, foRename };

// One row of the fault table. Fault selects the misbehaviour of the scripted server, Operation the
// request that runs into it, and the remaining fields say how the operation must end.
struct TFaultCase {
    const char* Name;
    const char* Fault;
    TFaultOperation Operation;
    // The error expected (checked by a throwing helper); nullptr: the operation succeeds.
    void (*ExpectError)(const EFtpError& error);
    // Text the error message must contain. It is read only when an error is caught and ExpectError
    // is set, so the success row leaves it empty.
    const char* MessagePart;
    // What Connected() must return right after the operation: false for the dropped connection and
    // the timeout, true where the server refused the request or its answer was rejected.
    bool StaysConnected;
};

// Test names show the case name, not the bytes of the case.
void PrintTo(const TFaultCase& value, std::ostream* out) {
    *out << value.Name;
}

// Casting the address makes a mismatch give nullptr instead of throwing, so the message can print
// the type that really came. A class derived from TError passes as well. Each instantiation has
// the signature of TFaultCase::ExpectError and can stand in the table directly.
template <class TError> void ExpectType(const EFtpError& error) {
    EXPECT_NE(dynamic_cast<const TError*>(&error), nullptr)
        << "got " << typeid(error).name() << ": " << error.Message().toStdString();
}

class SftpClientFaultTest : public ::testing::TestWithParam<TFaultCase> {};

// Connects to a server with one fault switched on, runs the single operation of the case, and
// compares outcome, duration and connection state with the row. Then it reconnects with the same
// client object.
TEST_P(SftpClientFaultTest, EndsWithTheErrorThatNamesTheFault) {
    const TFaultCase& fault = GetParam();
    TScriptedSftpOptions options;
    options.Fault = QString::fromLatin1(fault.Fault);
    TScriptedSftpServer server(options);
    // The numbers in the expected messages depend on this length: 150000 is half of it and 301000
    // is 1000 more.
    const QByteArray content = PatternBytes(300000, 3);
    WriteFile(server.Root() + QStringLiteral("/file.bin"), content);
    TSftpClientHome home;
    // The port and the host key exist only once the server runs, so trust is set up after its
    // construction and before Connect.
    home.Trust(server.Port(), server.HostKey(QStringLiteral("ed25519")));
    TTempFolder local;
    TSftpClient client;
    client.Settings() = home.Settings(server.Port(), TScriptedSftpServer::Username());
    client.Settings().Password = TScriptedSftpServer::Password();
    // One second keeps the stalled read far below the 5000 ms limit further down, and it is the "1
    // s" in the expected message.
    client.Settings().ReadTimeout = 1;
    // Connecting stays outside the try block, so a failed login fails the test and cannot pass for
    // the expected fault.
    client.Connect();

    // Started after the login, so only the operation counts towards the limit.
    QElapsedTimer timer;
    timer.start();
    try {
        if (fault.Operation == foGet)
            client.Get(QStringLiteral("/file.bin"), local.Path(QStringLiteral("file.bin")));
        else
            client.Rename(QStringLiteral("/file.bin"), QStringLiteral("/renamed.bin"));
        // Reached only when the operation returned normally, which is right only for a row without
        // an ExpectError.
        EXPECT_EQ(fault.ExpectError, nullptr) << "the operation succeeded";
    } catch (const EFtpError& error) {
        // ASSERT leaves the test here. With EXPECT the next line would call a null function
        // pointer.
        ASSERT_NE(fault.ExpectError, nullptr) << error.Message().toStdString();
        fault.ExpectError(error);
        EXPECT_TRUE(error.Message().contains(QString::fromUtf8(fault.MessagePart)))
            << error.Message().toStdString();
    }
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(client.Connected(), fault.StaysConnected);
    // A download that succeeds must still deliver the exact bytes: pieces cut short by the server
    // have to be joined without gaps or repeats.
    if (!fault.ExpectError && fault.Operation == foGet) {
        EXPECT_TRUE(local.Read(QStringLiteral("file.bin")) == content);
    }
    // A refused rename must leave the file under its old name with its content.
    if (fault.Operation == foRename) {
        EXPECT_TRUE(ReadFile(server.Root() + QStringLiteral("/file.bin")) == content);
    }
    // The same client connects again after any of them.
    client.Disconnect();
    // The server still runs with its fault. Lstat makes a full round trip over the new session,
    // and only the presence of a size is checked, not its value.
    client.Connect();
    EXPECT_TRUE(client.Lstat(QStringLiteral("/file.bin")).SizeAvail);
}

// For the overlong answer, 32868 is the 32768 bytes of one read plus 100 too many.
INSTANTIATE_TEST_SUITE_P(
    Faults, SftpClientFaultTest,
    ::testing::Values(
        TFaultCase{"DroppedConnection", "drop-on-read", foGet, ExpectType<EFtpConnectionClosed>,
                   "closed the connection", false},
        TFaultCase{"StalledRead", "stall-read", foGet, ExpectType<EFtpTimeout>, "no answer for 1 s", false},
        TFaultCase{"RefusedRename", "refuse-rename", foRename, ExpectType<ESftpStatusError>,
                   "renaming /file.bin to /renamed.bin failed: renaming is not allowed here (SFTP status 3)",
                   true},
        // The file holds more than announced: refused at the first byte beyond.
        TFaultCase{"SizeSmallerThanFile", "size-smaller", foGet, ExpectType<EFtpProtocolError>,
                   "beyond the 150000 bytes it announced", true},
        TFaultCase{"SizeLargerThanFile", "size-larger", foGet, ExpectType<EFtpProtocolError>,
                   "the file ended after 300000 of the 301000 bytes the server announced", true},
        TFaultCase{"DataLongerThanAskedFor", "long-reads", foGet, ExpectType<EFtpProtocolError>,
                   "the server sent 32868 bytes for a read of 32768", true},
        // Short reads are legal: the rest of each is asked for again.
        TFaultCase{"ShortReads", "short-reads", foGet, nullptr, "", true}),
    [](const auto& info) { return std::string(info.param.Name); });

// Names that are not one entry of the folder never reach the caller; any other byte does.
TEST(SftpClientListingFaultTest, LeavesOutNamesThatAreNoEntryOfTheFolder) {
    TScriptedSftpOptions options;
    options.Fault = QStringLiteral("hostile-names");
    TScriptedSftpServer server(options);
    WriteFile(server.Root() + QStringLiteral("/real.txt"), "x");
    TSftpClientHome home;
    home.Trust(server.Port(), server.HostKey(QStringLiteral("ed25519")));
    TSftpClient client;
    client.Settings() = home.Settings(server.Port(), TScriptedSftpServer::Username());
    client.Settings().Password = TScriptedSftpServer::Password();
    client.Connect();
    QStringList names;
    for (const TFtpListItem& item : client.List(QStringLiteral("/")))
        names << item.FileName;
    names.sort();
    // Sorting puts the name starting with "c" before "real.txt", so names.first() below is the one
    // with the odd byte. The byte 0xE9 at the end of a name is not valid UTF-8, yet encoding the
    // decoded name must give the same four bytes back, or the file could not be addressed again.
    EXPECT_EQ(names, QStringList({TFtpNameCodec::Decode("caf\xe9"), QStringLiteral("real.txt")}));
    EXPECT_EQ(TFtpNameCodec::Encode(names.first()), QByteArray("caf\xe9"));
}

// A server that takes the connection but never says a word, and a port where nothing listens.
TEST(SftpClientConnectFaultTest, ConnectTimesOutOrIsRefusedWithClearErrors) {
    // The system completes the TCP handshake for a listening socket even though nothing accepts
    // the connection here. The client therefore gets connected and then waits for a greeting that
    // never comes.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    TSftpClientHome home;
    TSftpClient client;
    client.Settings() = home.Settings(silent.serverPort(), QStringLiteral("user"));
    client.Settings().ConnectTimeout = 1;
    QElapsedTimer timer;
    timer.start();
    try {
        client.Connect();
        ADD_FAILURE() << "connected to a silent server";
    } catch (const EFtpTimeout& error) {
        EXPECT_TRUE(error.Message().contains(
            QStringLiteral("cannot connect to 127.0.0.1 port %1").arg(silent.serverPort())))
            << error.Message().toStdString();
    }
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(client.Connected());

    // Read before close(), because serverPort() returns 0 once the server no longer listens.
    const quint16 closedPort = silent.serverPort();
    silent.close();
    client.Settings().Port = closedPort;
    EXPECT_THROW(client.Connect(), EFtpNetworkError);
    EXPECT_FALSE(client.Connected());
}

// The host key is trusted, so the connection gets as far as the login and stalls there.
// ConnectTimeout has to cover that step too, not just the opening of the socket.
TEST(SftpClientConnectFaultTest, LoginThatIsNeverAnsweredTimesOut) {
    TScriptedSftpOptions options;
    options.Fault = QStringLiteral("stall-login");
    TScriptedSftpServer server(options);
    TSftpClientHome home;
    home.Trust(server.Port(), server.HostKey(QStringLiteral("ed25519")));
    TSftpClient client;
    client.Settings() = home.Settings(server.Port(), TScriptedSftpServer::Username());
    client.Settings().Password = TScriptedSftpServer::Password();
    client.Settings().ConnectTimeout = 1;
    QElapsedTimer timer;
    timer.start();
    try {
        client.Connect();
        ADD_FAILURE() << "logged in";
    } catch (const EFtpTimeout& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("did not answer the login within 1 s")))
            << error.Message().toStdString();
    }
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(client.Connected());
}

} // namespace
