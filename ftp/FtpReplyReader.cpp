#include "ftp/FtpReplyReader.h"

#include "ftp/FtpErrors.h"
#include "ftp/FtpNameCodec.h"
#include "ftp/FtpText.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool StartsWithCode(const QByteArray& line) {
    return line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]);
}

QString Shortened(const QByteArray& line) {
    const QString text = FtpText::Printable(TFtpNameCodec::Decode(line.left(80)));
    return line.size() > 80 ? text + QStringLiteral("...") : text;
}

} // namespace

void TFtpReplyReader::Feed(const char* data, qsizetype size) {
    qsizetype start = 0;
    while (start < size) {
        const void* found = memchr(data + start, '\n', size_t(size - start));
        if (!found) {
            FPartialLine.append(data + start, size - start);
            if (FPartialLine.size() > MaxLineLength)
                throw EFtpProtocolError(
                    QStringLiteral("The server sent a reply line longer than %1 bytes").arg(MaxLineLength));
            return;
        }
        const qsizetype end = static_cast<const char*>(found) - data;
        FPartialLine.append(data + start, end - start);
        start = end + 1;
        if (FPartialLine.size() > MaxLineLength + 1)
            throw EFtpProtocolError(
                QStringLiteral("The server sent a reply line longer than %1 bytes").arg(MaxLineLength));
        if (FPartialLine.endsWith('\r'))
            FPartialLine.chop(1);
        QByteArray line;
        line.swap(FPartialLine);
        AddLine(std::move(line));
    }
}

TFtpReply TFtpReplyReader::TakeReply() {
    return FReady.takeFirst();
}

void TFtpReplyReader::Reset() {
    FPartialLine.clear();
    FCurrent = TFtpReply();
    FCodePrefix.clear();
    FCurrentBytes = 0;
    FReady.clear();
}

void TFtpReplyReader::StartReply(const QByteArray& line) {
    // Other services greet first too; their greeting is no malformed reply but a wrong port.
    if (line.startsWith("SSH-") || line.startsWith("HTTP/"))
        throw EFtpProtocolError(
            QStringLiteral("The server is not an FTP server: it sent \"%1\"").arg(Shortened(line)));
    // RFC 959 4.2: "xyz text" is a whole reply, "xyz-text" opens a multi-line one.
    if (!StartsWithCode(line) || (line.size() > 3 && line[3] != ' ' && line[3] != '-'))
        throw EFtpProtocolError(
            QStringLiteral("The server sent a malformed reply (no three-digit code): \"%1\"")
                .arg(Shortened(line)));
    FCurrent = TFtpReply();
    FCurrent.Code = line.left(3).toInt();
    FCurrent.RawLines.append(TFtpNameCodec::Decode(line));
    FCurrent.Text.append(TFtpNameCodec::Decode(line.mid(4)));
    FCurrentBytes = line.size();
    if (line.size() > 3 && line[3] == '-') {
        FCodePrefix = line.left(3);
        return;
    }
    FReady.append(FCurrent);
    FCurrent = TFtpReply();
    FCodePrefix.clear();
}

void TFtpReplyReader::AddLine(QByteArray line) {
    if (FCodePrefix.isEmpty()) {
        StartReply(line);
        return;
    }
    FCurrentBytes += line.size();
    if (FCurrent.RawLines.size() >= MaxReplyLines || FCurrentBytes > MaxReplyBytes)
        throw EFtpProtocolError(QStringLiteral("The server sent a reply of more than %1 lines or %2 bytes")
                                    .arg(MaxReplyLines)
                                    .arg(MaxReplyBytes));
    const bool hasCode = line.startsWith(FCodePrefix);
    const bool isLast = hasCode && (line.size() == 3 || line[3] == ' ');
    FCurrent.RawLines.append(TFtpNameCodec::Decode(line));
    // Inner lines may repeat the code with a hyphen ("211-MLST"); that prefix is not text.
    const bool codePrefixed = hasCode && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
    FCurrent.Text.append(TFtpNameCodec::Decode(codePrefixed ? line.mid(4) : line));
    if (!isLast)
        return;
    FReady.append(FCurrent);
    FCurrent = TFtpReply();
    FCodePrefix.clear();
    FCurrentBytes = 0;
}
