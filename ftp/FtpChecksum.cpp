#include "ftp/FtpChecksum.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <zlib.h>

#include "ftp/FtpErrors.h"
#include "ftp/FtpLocalFile.h"

namespace {

constexpr qint64 ChunkSize = 1024 * 1024;

// Hands the file to consume chunk by chunk, calling betweenChunks after each.
void ReadInChunks(QFile& file, const std::function<void(const char*, qint64)>& consume,
                  const std::function<void()>& betweenChunks) {
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 count = file.read(buffer.data(), buffer.size());
        if (count < 0)
            throw EFtpLocalFileError(
                QStringLiteral("Could not read %1: %2").arg(file.fileName(), file.errorString()));
        if (count == 0)
            return;
        consume(buffer.constData(), count);
        if (betweenChunks)
            betweenChunks();
    }
}

QCryptographicHash::Algorithm AlgorithmOf(const QString& command) {
    if (command == QLatin1String("XSHA512"))
        return QCryptographicHash::Sha512;
    if (command == QLatin1String("XSHA256"))
        return QCryptographicHash::Sha256;
    if (command == QLatin1String("XSHA1"))
        return QCryptographicHash::Sha1;
    return QCryptographicHash::Md5;
}

} // namespace

const QStringList& TFtpChecksum::Commands() {
    static const QStringList commands = {QStringLiteral("XSHA512"), QStringLiteral("XSHA256"),
                                         QStringLiteral("XSHA1"), QStringLiteral("XMD5"),
                                         QStringLiteral("XCRC")};
    return commands;
}

QString TFtpChecksum::HashLocalFile(const QString& command, const QString& localFile,
                                    const std::function<void()>& betweenChunks) {
    QFile file;
    TFtpLocalFile::OpenForReading(file, localFile, QStringLiteral("verification"));
    if (command == QLatin1String("XCRC")) {
        uLong crc = crc32(0L, Z_NULL, 0);
        ReadInChunks(
            file,
            [&crc](const char* data, qint64 count) {
                crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(count));
            },
            betweenChunks);
        return QStringLiteral("%1").arg(qulonglong(crc), 8, 16, QLatin1Char('0'));
    }
    QCryptographicHash hash(AlgorithmOf(command));
    ReadInChunks(
        file, [&hash](const char* data, qint64 count) { hash.addData(QByteArrayView(data, count)); },
        betweenChunks);
    return QString::fromLatin1(hash.result().toHex());
}

QString TFtpChecksum::DigestInReply(const QString& command, const QString& replyText) {
    static const QRegularExpression separators(QStringLiteral("[\\s\"']+"));
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]+$"));
    const bool crc = command == QLatin1String("XCRC");
    const qsizetype length = crc ? 8 : 2 * QCryptographicHash::hashLength(AlgorithmOf(command));
    for (const QString& token : replyText.split(separators, Qt::SkipEmptyParts)) {
        const bool sized = crc ? token.size() <= length : token.size() == length;
        if (sized && hexDigits.match(token).hasMatch())
            return token.toLower();
    }
    return QString();
}

bool TFtpChecksum::ReplyHoldsDigest(const QString& command, const QString& replyText, const QString& digest) {
    static const QRegularExpression separators(QStringLiteral("[\\s\"']+"));
    const QStringList tokens = replyText.split(separators, Qt::SkipEmptyParts);
    const bool crc = command == QLatin1String("XCRC");
    bool digestOk = false;
    const qulonglong digestValue = digest.toULongLong(&digestOk, 16);
    for (const QString& token : tokens) {
        if (token.compare(digest, Qt::CaseInsensitive) == 0)
            return true;
        if (crc && digestOk && token.size() <= 8) {
            bool ok = false;
            const qulonglong value = token.toULongLong(&ok, 16);
            if (ok && value == digestValue)
                return true;
        }
    }
    return false;
}
