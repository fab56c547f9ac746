#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// The checksum commands of transfer verification ("XSHA512", "XSHA256", "XSHA1", "XMD5",
// "XCRC"): picks the strongest one a server offers, hashes a local file the same way and
// finds the digest in the server's answer.
class TFtpChecksum {
public:
    // The commands in order of preference, strongest first.
    static const QStringList& Commands();
    // Lower-case hex digest of the whole local file for the command (CRC-32 as 8 digits),
    // calling betweenChunks after every MiB read (a large file takes seconds). Raises
    // EFtpLocalFileError when the file cannot be read.
    static QString HashLocalFile(const QString& command, const QString& localFile,
                                 const std::function<void()>& betweenChunks = {});
    // True when one whitespace-separated token of the reply text (quotes around it ignored)
    // equals the digest, letter case ignored. For CRC-32 leading zeros may be missing.
    static bool ReplyHoldsDigest(const QString& command, const QString& replyText, const QString& digest);
    // The first token of the reply text that has the form of a digest of the command's kind
    // (hex digits of its length; CRC-32 up to 8 digits), in lower case; empty when none has.
    static QString DigestInReply(const QString& command, const QString& replyText);
};
