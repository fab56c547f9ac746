// The shared text rules of FtpText: what may be sent, how control characters are shown,
// how the password is masked and how a host and port are written.
#include <gtest/gtest.h>

#include "ftp/FtpErrors.h"
#include "ftp/FtpText.h"

TEST(FtpText, ControlCharactersHaveOneEscapeForm) {
    EXPECT_EQ(FtpText::Printable(QStringLiteral("a\rb\nc")), QStringLiteral("a\\rb\\nc"));
    EXPECT_EQ(FtpText::Printable(QStringLiteral("tab\there")), QStringLiteral("tab\\x09here"));
    EXPECT_EQ(FtpText::Printable(QString::fromLatin1("nul\0end", 7)), QStringLiteral("nul\\x00end"));
    EXPECT_EQ(FtpText::Printable(QStringLiteral("\x1b[2J\x7f")), QStringLiteral("\\x1b[2J\\x7f"));
    EXPECT_EQ(FtpText::Printable(QStringLiteral("Grüße 日本")), QStringLiteral("Grüße 日本"));
    EXPECT_EQ(FtpText::Printable(QStringLiteral("evil\u202etxt.exe\u2066\u200f")),
              QStringLiteral("evil\\u202etxt.exe\\u2066\\u200f"));
}

TEST(FtpText, LineBreaksAndNulCannotBeSent) {
    EXPECT_FALSE(FtpText::HasLineBreakOrNul(QStringLiteral("plain name.txt")));
    for (const QString& bad :
         {QStringLiteral("a\rb"), QStringLiteral("a\nb"), QString::fromLatin1("a\0b", 3)}) {
        EXPECT_TRUE(FtpText::HasLineBreakOrNul(bad));
        EXPECT_THROW(FtpText::CheckArgument(bad, QStringLiteral("DELE")), EFtpInvalidArgument);
    }
    EXPECT_NO_THROW(FtpText::CheckArgument(QStringLiteral("tab\tok"), QStringLiteral("DELE")));
}

TEST(FtpText, PasswordsOfFourCharactersOrMoreAreMasked) {
    EXPECT_EQ(FtpText::MaskPassword(QStringLiteral("530 bad pw s3cret, s3cret"), QStringLiteral("s3cret")),
              QStringLiteral("530 bad pw ****, ****"));
    EXPECT_EQ(FtpText::MaskPassword(QStringLiteral("Transfer complete"), QStringLiteral("ans")),
              QStringLiteral("Transfer complete"));
    EXPECT_EQ(FtpText::MaskPassword(QStringLiteral("anything"), QString()), QStringLiteral("anything"));
    EXPECT_EQ(FtpText::Shown(QStringLiteral("PASS s3cret")), QStringLiteral("PASS ****"));
}

TEST(FtpText, IPv6HostsStandInBracketsBeforeThePort) {
    EXPECT_EQ(FtpText::HostPort(QStringLiteral("127.0.0.1"), 21), QStringLiteral("127.0.0.1:21"));
    EXPECT_EQ(FtpText::HostPort(QStringLiteral("ftp.example.org"), 2121),
              QStringLiteral("ftp.example.org:2121"));
    EXPECT_EQ(FtpText::HostPort(QStringLiteral("::1"), 21), QStringLiteral("[::1]:21"));
}
