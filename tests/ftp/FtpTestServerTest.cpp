// The loopback test server itself, driven over a raw control connection: it must offer
// exactly what its switches say, answer the checksum commands correctly and log commands
// with the password masked.
#include <QCryptographicHash>
#include <QFile>
#include <QTcpSocket>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/support/FtpTestServer.h"
#include "tests/support/TestFiles.h"

namespace {

// A minimal control connection: sends lines, reads complete replies (RFC 959 4.2).
class TRawControl {
public:
    explicit TRawControl(const TFtpTestServer& server) {
        QString host = server.Host();
        host.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        FSocket.connectToHost(host, server.Port());
        if (!FSocket.waitForConnected(5000))
            throw std::runtime_error("cannot connect to the test server");
    }

    // The reply's lines joined by "\n"; its code is the first three characters.
    QByteArray ReadReply() {
        QByteArray reply;
        QByteArray code;
        for (;;) {
            while (!FSocket.canReadLine())
                if (!FSocket.waitForReadyRead(5000))
                    throw std::runtime_error("no reply from the test server");
            QByteArray line = FSocket.readLine();
            line.chop(line.endsWith("\r\n") ? 2 : 1);
            reply += line + '\n';
            if (code.isEmpty())
                code = line.left(3);
            if (line.size() >= 4 && line.startsWith(code) && line[3] == ' ')
                return reply;
        }
    }

    QByteArray Send(const QByteArray& command) {
        FSocket.write(command + "\r\n");
        FSocket.flush();
        return ReadReply();
    }

    void Login(const TFtpTestServer& server) {
        EXPECT_TRUE(ReadReply().startsWith("220"));
        EXPECT_TRUE(Send("USER " + server.Username().toUtf8()).startsWith("331"));
        EXPECT_TRUE(Send("PASS " + server.Password().toUtf8()).startsWith("230"));
    }

private:
    QTcpSocket FSocket;
};

} // namespace

TEST(FtpTestServer, DefaultServerOffersMlsdUtf8AndEveryChecksum) {
    TFtpTestServer server;
    TRawControl control(server);
    control.Login(server);
    const QByteArray feat = control.Send("FEAT");
    for (const char* feature :
         {"\n MLST ", "\n UTF8\n", "\n XSHA512\n", "\n XSHA256\n", "\n XSHA1\n", "\n XMD5\n", "\n XCRC\n"})
        EXPECT_TRUE(feat.contains(feature)) << feature << " missing in\n" << feat.toStdString();
    EXPECT_FALSE(feat.contains("CLNT"));
    EXPECT_TRUE(control.Send("OPTS UTF8 ON").startsWith("200"));
    EXPECT_TRUE(control.Send("CLNT Tester").startsWith("500"));
}

TEST(FtpTestServer, SwitchesRemoveAndAddFeatures) {
    TFtpTestServerOptions options;
    options.Mlsd = false;
    options.Utf8 = false;
    options.Clnt = true;
    options.Checksums = {QStringLiteral("XMD5")};
    TFtpTestServer server(options);
    TRawControl control(server);
    control.Login(server);
    const QByteArray feat = control.Send("FEAT");
    EXPECT_TRUE(feat.contains("\n CLNT\n"));
    EXPECT_TRUE(feat.contains("\n XMD5\n"));
    for (const char* absent : {"MLST", "UTF8", "XSHA", "XCRC"})
        EXPECT_FALSE(feat.contains(absent)) << absent << " offered in\n" << feat.toStdString();
    EXPECT_TRUE(control.Send("MLSD").startsWith("500"));
    EXPECT_TRUE(control.Send("XSHA256 \"x\"").startsWith("500"));
    EXPECT_TRUE(control.Send("OPTS UTF8 ON").startsWith("501"));
    EXPECT_TRUE(control.Send("CLNT Tester 1.0").startsWith("200"));
}

TEST(FtpTestServer, ChecksumCommandsHashTheServedFile) {
    TFtpTestServer server;
    // A name with a space, a double quote and non-ASCII letters must survive the quoting.
    const QString name = QStringLiteral("a \"b\" \u00fc.bin");
    const QByteArray data = QByteArray("checksum data\r\n").repeated(1000);
    WriteFile(server.Root() + QLatin1Char('/') + name, data);
    const QByteArray quoted = "\"" + name.toUtf8() + "\"";

    struct TCase {
        const char* Command;
        QByteArray Digest;
    };
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
    const TCase cases[] = {
        {"XSHA512", QCryptographicHash::hash(data, QCryptographicHash::Sha512).toHex()},
        {"XSHA256", QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()},
        {"XSHA1", QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex()},
        {"XMD5", QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()},
        {"XCRC", QByteArray::number(quint32(crc), 16).rightJustified(8, '0')},
    };
    TRawControl control(server);
    control.Login(server);
    for (const TCase& c : cases) {
        EXPECT_EQ(control.Send(QByteArray(c.Command) + ' ' + quoted), "250 " + c.Digest + '\n') << c.Command;
        EXPECT_TRUE(control.Send(QByteArray(c.Command) + " \"missing.bin\"").startsWith("550")) << c.Command;
    }
    // Unquoted names work as well.
    WriteFile(server.Root() + QStringLiteral("/plain.bin"), data);
    EXPECT_EQ(control.Send("XSHA256 plain.bin"), "250 " + cases[1].Digest + '\n');
}

TEST(FtpTestServer, CommandLogMasksThePasswordAndKeepsNames) {
    TFtpTestServerOptions options;
    options.Password = QStringLiteral("top-secret");
    TFtpTestServer server(options);
    TRawControl control(server);
    control.Login(server);
    control.Send("MKD \xc3\xa9t\xc3\xa9");
    control.Send("CWD \xe9t\xe9"); // not UTF-8: logged as received
    const QStringList expected{QStringLiteral("USER user"), QStringLiteral("PASS ****"),
                               QStringLiteral("MKD \u00e9t\u00e9"), QStringLiteral("CWD \ufffdt\ufffd")};
    EXPECT_EQ(server.Commands(), expected);
    EXPECT_EQ(server.RawCommands().last(), QByteArray("CWD \xe9t\xe9"));
    EXPECT_FALSE(server.Commands().join(QLatin1Char('\n')).contains(QStringLiteral("top-secret")));

    server.ClearCommands();
    control.Send("NOOP");
    EXPECT_EQ(server.Commands(), QStringList{QStringLiteral("NOOP")});
}

TEST(FtpTestServer, ListensOnIpv6Loopback) {
    TFtpTestServerOptions options;
    options.Ipv6 = true;
    TFtpTestServer server(options);
    EXPECT_EQ(server.Host(), QStringLiteral("[::1]"));
    TRawControl control(server);
    control.Login(server);
    EXPECT_TRUE(control.Send("EPSV").startsWith("229"));
}

TEST(FtpTestServer, StartFailureFailsTheTestWithTheServerErrors) {
    // gtest-spi: the failure the launcher records is caught here and checked instead.
    EXPECT_NONFATAL_FAILURE(
        {
            TFtpTestServerOptions bad;
            bad.Checksums = {QStringLiteral("XBOGUS")};
            EXPECT_THROW(TFtpTestServer server(bad), std::runtime_error);
        },
        "unknown checksum commands: XBOGUS");
}
