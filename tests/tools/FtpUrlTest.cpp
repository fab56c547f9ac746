#include <gtest/gtest.h>

#include "tools/FtpUrl.h"

namespace {

struct TUrlCase {
    const char* Id;
    const char* Text;
    TFtpProtocol Protocol;
    const char* User;
    const char* Host;
    quint16 Port;
    const char* Path;
};

// The address forms skerry-ftp takes, one row each.
const TUrlCase UrlCases[] = {
    {"ftp default port", "ftp://h/pub/x", fpFtp, "", "h", 21, "pub/x"},
    {"ftpes", "ftpes://u@h:2121/x", fpFtpTls, "u", "h", 2121, "x"},
    {"scheme in capitals", "SFTP://u@h/x", fpSftp, "u", "h", 22, "x"},
    {"sftp default port", "sftp://u@h/x", fpSftp, "u", "h", 22, "x"},
    {"sftp with port", "sftp://u@127.0.0.1:2222/a/b", fpSftp, "u", "127.0.0.1", 2222, "a/b"},
    {"sftp without user", "sftp://h", fpSftp, "", "h", 22, ""},
    {"sftp IPv6", "sftp://u@[::1]:2022/x", fpSftp, "u", "[::1]", 2022, "x"},
    {"sftp absolute by second slash", "sftp://u@h//etc/x", fpSftp, "u", "h", 22, "/etc/x"},
    {"sftp absolute by escaped slash", "sftp://u@h/%2Fetc/x", fpSftp, "u", "h", 22, "/etc/x"},
    {"sftp home folder", "sftp://u@h/~", fpSftp, "u", "h", 22, ""},
    {"sftp below the home folder", "sftp://u@h/~/docs/", fpSftp, "u", "h", 22, "docs/"},
    {"sftp escaped tilde is a name", "sftp://u@h/%7E/x", fpSftp, "u", "h", 22, "~/x"},
    {"ftp tilde is a name", "ftp://u@h/~/x", fpFtp, "u", "h", 21, "~/x"},
    {"sftp escapes in the name", "sftp://u@h/a%20b/Gr%C3%BC%C3%9Fe", fpSftp, "u", "h", 22, "a b/Grüße"},
};

TEST(FtpUrl, ParsesEachAddressForm) {
    for (const TUrlCase& c : UrlCases) {
        TFtpUrl url;
        QString error;
        ASSERT_TRUE(TFtpUrl::Parse(QString::fromUtf8(c.Text), url, error))
            << c.Id << ": " << error.toStdString();
        EXPECT_EQ(url.Protocol, c.Protocol) << c.Id;
        EXPECT_EQ(url.User, QString::fromUtf8(c.User)) << c.Id;
        EXPECT_EQ(url.Host, QString::fromUtf8(c.Host)) << c.Id;
        EXPECT_EQ(url.Port, c.Port) << c.Id;
        EXPECT_EQ(url.Path, QString::fromUtf8(c.Path)) << c.Id;
    }
}

TEST(FtpUrl, RefusesWhatItCannotReach) {
    const struct {
        const char* Id;
        const char* Text;
        const char* Reason;
    } cases[] = {
        {"other scheme", "http://h/", "must begin with ftp://, ftpes:// or sftp://"},
        // Often TLS from the first byte on port 990, which is not spoken here.
        {"ftps", "ftps://h/", "must begin with ftp://, ftpes:// or sftp://"},
        {"scp", "scp://h/x", "must begin with"},
        {"no host", "sftp:///x", "names no host"},
        {"port zero", "sftp://h:0/x", "port must be a number"},
        {"port too large", "sftp://h:65536/x", "port must be a number"},
        {"empty port", "sftp://h:/x", "port must be a number"},
        {"open IPv6", "sftp://[::1/x", "closing"},
    };
    for (const auto& c : cases) {
        TFtpUrl url;
        QString error;
        EXPECT_FALSE(TFtpUrl::Parse(QString::fromUtf8(c.Text), url, error)) << c.Id;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Reason))) << c.Id << ": " << error.toStdString();
    }
}

} // namespace
