// TFtpTrustStore (certificates trusted always, by host) and the fingerprint forms it accepts.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "ftp/FtpCertificateInfo.h"
#include "ftp/FtpTrustStore.h"
#include "tests/ftp/support/QtPrinters.h"

namespace {

const QString Canonical =
    QStringLiteral("SHA256:") + QStringLiteral("AB:").repeated(31) + QStringLiteral("CD");

TEST(FtpFingerprintTest, ReadsTheFormsPeopleCopyAndRefusesOthers) {
    const struct {
        const char* Id;
        QString Text;
        QString Expected;
    } cases[] = {
        {"canonical", Canonical, Canonical},
        {"lowerCaseWithoutColons", QStringLiteral("sha256:") + QStringLiteral("ab").repeated(31) + "cd",
         Canonical},
        {"surroundingSpace", QStringLiteral("  ") + Canonical + QStringLiteral("\n"), Canonical},
        {"noPrefix", QStringLiteral("AB").repeated(32), QString()},
        {"otherAlgorithm", QStringLiteral("SHA1:") + QStringLiteral("AB").repeated(20), QString()},
        {"tooShort", QStringLiteral("SHA256:") + QStringLiteral("AB").repeated(31), QString()},
        {"notHex", QStringLiteral("SHA256:") + QStringLiteral("AG").repeated(32), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFtpCertificateInfo::NormalizedFingerprint(c.Text), c.Expected) << c.Id;
}

TEST(FtpTrustStoreTest, KeepsFingerprintsByHostInAPrivateFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("config/trusted-certificates"));
    TFtpTrustStore store(path);
    EXPECT_TRUE(store.Fingerprints(QStringLiteral("ftp.example.org")).isEmpty());
    QString error;
    const QString written =
        QStringLiteral("sha256:") + QStringLiteral("ab").repeated(31) + QStringLiteral("cd");
    ASSERT_TRUE(store.Add(QStringLiteral("FTP.Example.org"), written, error)) << error.toStdString();
    ASSERT_TRUE(store.Add(QStringLiteral("ftp.example.org"), Canonical, error)); // already there
    EXPECT_FALSE(store.Add(QStringLiteral("bad host"), Canonical, error));
    EXPECT_FALSE(store.Add(QStringLiteral("ftp.example.org"), QStringLiteral("SHA256:00"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("SHA256:00"))) << error.toStdString();

    const TFtpTrustStore reloaded(path);
    EXPECT_EQ(reloaded.Fingerprints(QStringLiteral("ftp.EXAMPLE.org")), QStringList{Canonical});
    EXPECT_TRUE(reloaded.Fingerprints(QStringLiteral("other.example.org")).isEmpty());
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), (Canonical + QStringLiteral(" ftp.example.org\n")).toUtf8());
}

// Adding a certificate extends the file: comments and lines this version does not read stay
// as they are, byte for byte; a folder the store creates is the owner's alone.
TEST(FtpTrustStoreTest, AddingKeepsEveryOtherLine) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("new/trusted-certificates"));
    QString error;
    ASSERT_TRUE(TFtpTrustStore(path).Add(QStringLiteral("first.example.org"), Canonical, error))
        << error.toStdString();
    EXPECT_EQ(
        QFileInfo(folder.filePath(QStringLiteral("new"))).permissions() &
            (QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
        0);
    const QByteArray others = "# trusted by hand\n"
                              "SHA256:" +
                              QByteArray("AB:").repeated(31) +
                              "CD first.example.org\n"
                              "a line of a later version\n"
                              "\n"
                              "; no end of line";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(others);
    file.close();
    const QString second =
        QStringLiteral("SHA256:") + QStringLiteral("12:").repeated(31) + QStringLiteral("34");
    ASSERT_TRUE(TFtpTrustStore(path).Add(QStringLiteral("second.example.org"), second, error))
        << error.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), others + "\n" + second.toLatin1() + " second.example.org\n");
    EXPECT_EQ(TFtpTrustStore(path).Fingerprints(QStringLiteral("second.example.org")), QStringList{second});
}

} // namespace
