// What the Server box takes: a plain host as it is, and addresses whose protocol, port, login
// and start folder fill the other boxes.
#include <gtest/gtest.h>

#include "app/ServerAddress.h"
#include "tests/support/QtPrinters.h"

namespace {

struct TAddressCase {
    const char* Id;
    const char* Text;
    TServerAddress::TForm Form;
    const char* Host;
    TFtpProtocol Protocol;
    const char* User;
    const char* Password;
    const char* Path;
};

void PrintTo(const TAddressCase& c, std::ostream* os) {
    *os << c.Id;
}

class ServerAddressForms : public testing::TestWithParam<TAddressCase> {};

constexpr auto Plain = TServerAddress::saPlain;
constexpr auto Address = TServerAddress::saAddress;
constexpr auto Invalid = TServerAddress::saInvalid;

} // namespace

TEST_P(ServerAddressForms, GiveTheirParts) {
    const TAddressCase& c = GetParam();
    const TServerAddress address = TServerAddress::Parse(QString::fromUtf8(c.Text));
    ASSERT_EQ(address.Form, c.Form) << address.Error.toStdString();
    if (c.Form == Invalid) {
        EXPECT_FALSE(address.Error.isEmpty());
        EXPECT_FALSE(address.Error.contains(QStringLiteral("secret"))) << "never quotes a password";
        return;
    }
    EXPECT_EQ(address.Host, QString::fromUtf8(c.Host));
    EXPECT_EQ(address.Protocol, c.Protocol);
    EXPECT_EQ(address.User, QString::fromUtf8(c.User));
    EXPECT_EQ(address.Password, QString::fromUtf8(c.Password));
    EXPECT_EQ(address.Path, QString::fromUtf8(c.Path));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ServerAddressForms,
    testing::Values(
        TAddressCase{"PlainName", "ftp.example.org", Plain, "ftp.example.org", fpFtp, "", "", ""},
        TAddressCase{"PlainWithPortAndSpaces", " 127.0.0.1:2121 ", Plain, "127.0.0.1:2121", fpFtp, "", "",
                     ""},
        TAddressCase{"PlainIpv6", "[::1]:2121", Plain, "[::1]:2121", fpFtp, "", "", ""},
        TAddressCase{"Sftp", "sftp://example.org", Address, "example.org", fpSftp, "", "", ""},
        TAddressCase{"SftpPortUserPath", "sftp://alice@example.org:2222/home/alice", Address,
                     "example.org:2222", fpSftp, "alice", "", "home/alice"},
        TAddressCase{"SftpUpperCaseScheme", "SFTP://Example.org/", Address, "example.org", fpSftp, "", "",
                     ""},
        TAddressCase{"SftpIpv6", "sftp://[::1]:2222", Address, "[::1]:2222", fpSftp, "", "", ""},
        TAddressCase{"Ftpes", "ftpes://example.org:2121", Address, "example.org:2121", fpFtpTls, "", "", ""},
        TAddressCase{"FtpsIsExplicitTls", "ftps://example.org", Address, "example.org", fpFtpTls, "", "", ""},
        TAddressCase{"FtpWithPassword", "ftp://bob:s%40cret@example.org/pub", Address, "example.org", fpFtp,
                     "bob", "s@cret", "pub"},
        TAddressCase{"EscapedSlashIsAbsolute", "ftp://example.org/%2Fetc/x", Address, "example.org", fpFtp,
                     "", "", "/etc/x"},
        TAddressCase{"DoubleSlashIsAbsolute", "sftp://example.org//srv/data", Address, "example.org", fpSftp,
                     "", "", "/srv/data"},
        TAddressCase{"EscapedSpaceAndUtf8", "sftp://example.org/my%20files/caf%C3%A9", Address, "example.org",
                     fpSftp, "", "", "my files/caf\xC3\xA9"},
        TAddressCase{"UnknownScheme", "http://example.org", Invalid, "", fpFtp, "", "", ""},
        TAddressCase{"PortTooLarge", "sftp://example.org:70000", Invalid, "", fpFtp, "", "", ""},
        TAddressCase{"PortNotANumber", "sftp://user:secret@example.org:ssh", Invalid, "", fpFtp, "", "", ""},
        TAddressCase{"NoHost", "sftp:///path", Invalid, "", fpFtp, "", "", ""},
        TAddressCase{"Query", "sftp://example.org/x?y", Invalid, "", fpFtp, "", "", ""}),
    [](const testing::TestParamInfo<TAddressCase>& info) { return std::string(info.param.Id); });

TEST(ServerAddress, DefaultPortIs22ForSftpAnd21Otherwise) {
    EXPECT_EQ(TServerAddress::DefaultPort(fpSftp), 22);
    EXPECT_EQ(TServerAddress::DefaultPort(fpFtp), 21);
    EXPECT_EQ(TServerAddress::DefaultPort(fpFtpTls), 21);
}
