// The protocol in a connection settings file: PROTOCOL, and the older TLS key that a file
// without PROTOCOL still holds.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/ConnectionSettings.h"
#include "tests/support/QtPrinters.h"

namespace {

struct TProtocolReadCase {
    const char* Id;
    QByteArray Content;
    TFtpProtocol Expected;
};

void PrintTo(const TProtocolReadCase& c, std::ostream* os) {
    *os << c.Id;
}

struct TProtocolWriteCase {
    const char* Id;
    TFtpProtocol Protocol;
    QByteArray Lines; // the file's last two lines
};

void PrintTo(const TProtocolWriteCase& c, std::ostream* os) {
    *os << c.Id;
}

class SettingsFile : public testing::Test {
protected:
    QTemporaryDir Dir;
    QString File() const { return Dir.filePath(QStringLiteral("site.ini")); }
    void Write(const QByteArray& content) const {
        QFile file(File());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray Content() const {
        QFile file(File());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

class ConnectionSettingsProtocolRead : public SettingsFile,
                                       public testing::WithParamInterface<TProtocolReadCase> {};
class ConnectionSettingsProtocolWrite : public SettingsFile,
                                        public testing::WithParamInterface<TProtocolWriteCase> {};

} // namespace

TEST_P(ConnectionSettingsProtocolRead, TakesProtocolElseTls) {
    Write(GetParam().Content);
    EXPECT_EQ(LoadConnectionSettings(File()).Protocol, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConnectionSettingsProtocolRead,
    testing::Values(TProtocolReadCase{"Empty", "", fpFtp},
                    TProtocolReadCase{"OnlyTlsSet", "[CONNECTION]\nTLS=1\n", fpFtpTls},
                    TProtocolReadCase{"OnlyTlsClear", "[CONNECTION]\nTLS=0\n", fpFtp},
                    TProtocolReadCase{"Ftp", "[CONNECTION]\nPROTOCOL=FTP\n", fpFtp},
                    TProtocolReadCase{"Ftps", "[CONNECTION]\nPROTOCOL=FTPS\n", fpFtpTls},
                    TProtocolReadCase{"Sftp", "[CONNECTION]\nPROTOCOL=SFTP\n", fpSftp},
                    TProtocolReadCase{"LowerCaseQuoted", "[connection]\nprotocol = \"sftp\"\n", fpSftp},
                    TProtocolReadCase{"ProtocolBeatsTls", "[CONNECTION]\nTLS=1\nPROTOCOL=SFTP\n", fpSftp},
                    TProtocolReadCase{"FtpBeatsTls", "[CONNECTION]\nTLS=1\nPROTOCOL=FTP\n", fpFtp},
                    TProtocolReadCase{"UnknownFallsBackToTls", "[CONNECTION]\nTLS=1\nPROTOCOL=gopher\n",
                                      fpFtpTls},
                    TProtocolReadCase{"UnknownWithoutTls", "[CONNECTION]\nPROTOCOL=gopher\n", fpFtp},
                    TProtocolReadCase{"EmptyValue", "[CONNECTION]\nPROTOCOL=\nTLS=1\n", fpFtpTls}),
    [](const testing::TestParamInfo<TProtocolReadCase>& info) { return std::string(info.param.Id); });

// TLS stays beside PROTOCOL, set exactly for FTP over TLS; what is written reads back the same.
TEST_P(ConnectionSettingsProtocolWrite, KeepsTlsBesideProtocol) {
    TConnectionSettings settings;
    settings.ServerName = QStringLiteral("example.org");
    settings.Protocol = GetParam().Protocol;
    SaveConnectionSettings(File(), settings);
    EXPECT_EQ(Content(),
              "[CONNECTION]\nSERVERNAME=example.org\nUSERNAME=\nHOMEDIR=\nPASSIVE=1\n" + GetParam().Lines);
    EXPECT_EQ(LoadConnectionSettings(File()), settings);
}

INSTANTIATE_TEST_SUITE_P(Protocols, ConnectionSettingsProtocolWrite,
                         testing::Values(TProtocolWriteCase{"Ftp", fpFtp, "TLS=0\nPROTOCOL=FTP\n"},
                                         TProtocolWriteCase{"FtpOverTls", fpFtpTls, "TLS=1\nPROTOCOL=FTPS\n"},
                                         TProtocolWriteCase{"Sftp", fpSftp, "TLS=0\nPROTOCOL=SFTP\n"}),
                         [](const testing::TestParamInfo<TProtocolWriteCase>& info) {
                             return std::string(info.param.Id);
                         });

// A file written with TLS only by an older version, saved again, keeps its choice.
TEST_F(SettingsFile, AnOlderFileSavedAgainKeepsItsChoice) {
    Write("[CONNECTION]\nSERVERNAME=old\nTLS=1\n");
    SaveConnectionSettings(File(), LoadConnectionSettings(File()));
    EXPECT_TRUE(Content().contains("TLS=1\n")) << Content().toStdString();
    EXPECT_TRUE(Content().contains("PROTOCOL=FTPS\n")) << Content().toStdString();
}
