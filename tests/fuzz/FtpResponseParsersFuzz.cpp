// The PASV, EPSV, PWD, SIZE and MDTM reply parsers on arbitrary reply texts: no crash, only usable
// results, and a directory quoted the RFC 959 way comes back unchanged.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ftp/FtpNameCodec.h"
#include "ftp/FtpResponseParsers.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        TFtpNameCodec::Decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    quint16 port = 0;
    if (ParsePasvReply(text, port))
        Check(port != 0);
    port = 0;
    if (ParseEpsvReply(text, port))
        Check(port != 0);
    QString directory;
    if (ParsePwdReply(text, directory))
        Check(directory.size() < text.size());
    qint64 fileSize = -1;
    if (ParseSizeReply(text, fileSize))
        Check(fileSize >= 0);
    QDateTime time;
    if (ParseMdtmReply(text, time))
        Check(time.isValid() && time.timeSpec() == Qt::UTC);

    // RFC 959 appendix II: the name in quotes, each quote in it doubled.
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    QString parsed;
    Check(
        ParsePwdReply(QStringLiteral("\"") + quoted + QStringLiteral("\" is the current directory"), parsed));
    Check(parsed == text);
    return 0;
}
