/*
 * Checks how a skerry-ftp command line becomes a TSkerryFtpArguments object and how the options in
 * it are matched with the protocol of an address. Parse comes first and takes an option without
 * judging whether it suits the protocol; FitProtocol then judges the parsed object and can be
 * asked about several protocols in turn. Both report a refusal through their result and a text in
 * error. The tests walk tables and parse each row into a fresh object, so no row sees the options
 * of another.
 */
#include <gtest/gtest.h>

#include "tools/SkerryFtpArguments.h"

namespace {

// A fingerprint as ssh-keygen -l shows it (32 bytes, unpadded base64).
const QString Key = QStringLiteral("SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8");

// Copies each word into a QString, so a caller may pass constData() of a temporary QByteArray: the
// temporary lives until the end of the full expression around the call.
QStringList Words(std::initializer_list<const char*> words) {
    QStringList list;
    for (const char* word : words)
        list << QString::fromUtf8(word);
    return list;
}

TEST(SkerryFtpArguments, TakesTheSshOptions) {
    // TrustedHostKeys is expected in one normal form: Key.mid(7) drops the seven characters of
    // "SHA256:", and the key rebuilt with a lower-case prefix and a "=" must still come out equal
    // to Key. Repeated options add up in the order given.
    const struct {
        const char* Id;
        QStringList Argv;
        QStringList TrustedHostKeys;
        QString Identity;
    } cases[] = {
        {"key and identity",
         Words({"--trust-host-key", Key.toUtf8().constData(), "--identity", "/k/id", "ls", "u"}),
         {Key},
         QStringLiteral("/k/id")},
        {"with =",
         Words({(QStringLiteral("--trust-host-key=") + Key).toUtf8().constData(), "--identity=k", "ls", "u"}),
         {Key},
         QStringLiteral("k")},
        {"padding and prefix case forgiven",
         Words({"--trust-host-key", ("sha256:" + Key.mid(7) + "=").toUtf8().constData(), "ls", "u"}),
         {Key},
         QString()},
        {"repeated key",
         Words({"--trust-host-key", Key.toUtf8().constData(), "--trust-host-key",
                "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "ls", "u"}),
         {Key, QStringLiteral("SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")},
         QString()},
    };
    for (const auto& c : cases) {
        TSkerryFtpArguments arguments;
        QString error;
        // A failed parse leaves nothing to compare, so the first row that fails ends the test.
        ASSERT_TRUE(TSkerryFtpArguments::Parse(c.Argv, arguments, error))
            << c.Id << ": " << error.toStdString();
        EXPECT_EQ(arguments.TrustedHostKeys, c.TrustedHostKeys) << c.Id;
        EXPECT_EQ(arguments.Identity, c.Identity) << c.Id;
    }
}

TEST(SkerryFtpArguments, RefusesMalformedSshOptions) {
    // A base64 digit holds 6 bits and the digest needs 256. 42 digits give 252 bits, too few; 44
    // give 264, which is 33 bytes; 43 give 258, so the last two bits must be zero, and a final B
    // sets one of them where A sets none.
    const struct {
        const char* Id;
        QStringList Argv;
        const char* Reason;
    } cases[] = {
        {"no value", Words({"ls", "u", "--trust-host-key"}), "--trust-host-key takes"},
        {"hex digest", Words({"--trust-host-key", "SHA256:12:34", "ls", "u"}), "--trust-host-key takes"},
        {"MD5 form",
         Words({"--trust-host-key", "MD5:16:27:ac:a5:76:28:2d:36:63:1b:56:4d:eb:df:a6:48", "ls", "u"}),
         "--trust-host-key takes"},
        {"one digit short", Words({"--trust-host-key", Key.chopped(1).toUtf8().constData(), "ls", "u"}),
         "--trust-host-key takes"},
        {"one digit long", Words({"--trust-host-key", (Key + "A").toUtf8().constData(), "ls", "u"}),
         "--trust-host-key takes"},
        // 43 digits whose spare bits are set hold no 32-byte digest.
        {"spare bits set",
         Words({"--trust-host-key", "SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB", "ls", "u"}),
         "--trust-host-key takes"},
        {"no identity file", Words({"ls", "u", "--identity"}), "--identity takes"},
    };
    for (const auto& c : cases) {
        TSkerryFtpArguments arguments;
        QString error;
        EXPECT_FALSE(TSkerryFtpArguments::Parse(c.Argv, arguments, error)) << c.Id;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Reason))) << c.Id << ": " << error.toStdString();
    }
}

// An option that has no meaning for the address's protocol is bad usage, never ignored.
TEST(SkerryFtpArguments, OptionsMustFitTheProtocol) {
    const struct {
        const char* Option;
        bool ForSftp;
    } options[] = {{"--tls", false},           {"--active", false},
                   {"--ascii", false},         {"--trust-fingerprint", false},
                   {"--trust-host-key", true}, {"--identity", true}};
    for (const auto& option : options) {
        TSkerryFtpArguments arguments;
        QString error;
        // Options that need a value get a well-formed one below, so that Parse succeeds and a
        // refusal can only come from FitProtocol.
        QStringList argv{QString::fromUtf8(option.Option)};
        const QString name = argv.first();
        if (name == QStringLiteral("--trust-fingerprint"))
            argv << QStringLiteral("SHA256:") + QString(64, u'a');
        else if (name == QStringLiteral("--trust-host-key"))
            argv << Key;
        else if (name == QStringLiteral("--identity"))
            argv << QStringLiteral("key");
        ASSERT_TRUE(TSkerryFtpArguments::Parse(argv + QStringList{"ls", "u"}, arguments, error))
            << option.Option;
        for (const TFtpProtocol protocol : {fpFtp, fpFtpTls, fpSftp}) {
            // For --tls, ForSftp is false: fpFtp gives false == false, a fit, while fpSftp gives
            // true == false, a refusal.
            const bool fits = (protocol == fpSftp) == option.ForSftp;
            EXPECT_EQ(arguments.FitProtocol(protocol, error), fits) << option.Option << " " << int(protocol);
            if (!fits) {
                EXPECT_TRUE(error.contains(name)) << error.toStdString();
            }
        }
    }
    // The counterpart: options tied to no protocol must pass for all three.
    TSkerryFtpArguments plain;
    QString error;
    ASSERT_TRUE(TSkerryFtpArguments::Parse({"--parallel", "2", "--continue", "get", "u", "l"}, plain, error));
    for (const TFtpProtocol protocol : {fpFtp, fpFtpTls, fpSftp})
        EXPECT_TRUE(plain.FitProtocol(protocol, error)) << int(protocol);
}

} // namespace
