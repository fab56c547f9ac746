// MLSD fact lines (RFC 3659 7) and whole MLSD listings: no crash, and every entry is usable:
// a name that goes back to the server byte for byte as it stood in the line, no size without
// the size fact, a unique fact short enough to keep, and never the listed directory itself or
// its parent among the entries of a listing.
#include <QByteArray>
#include <QDateTime>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ftp/FtpListParser.h"
#include "ftp/FtpNameCodec.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void CheckEntry(const QByteArray& data, const TFtpListItem& item) {
    Check(!item.FileName.isEmpty());
    Check(item.Size >= 0);
    Check(item.SizeAvail || item.Size == 0);
    Check(item.Unique.size() <= 256);
    Check(item.ModifiedDate.isNull() || item.ModifiedDate.isValid());
    const QByteArray name = TFtpNameCodec::Encode(item.FileName);
    Check(TFtpNameCodec::Decode(name) == item.FileName);
    Check(data.contains(name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    TFtpListItem item;
    if (TFtpListParser::ParseMlsdLine(bytes, item))
        CheckEntry(bytes, item);
    for (const TFtpListItem& entry : TFtpListParser::ParseListing(bytes, true)) {
        CheckEntry(bytes, entry);
        Check(entry.FileName != QStringLiteral(".") && entry.FileName != QStringLiteral(".."));
    }
    const QString identity = TFtpListParser::MlsdDirectoryIdentity(bytes);
    Check(identity.size() <= 256);
    return 0;
}
