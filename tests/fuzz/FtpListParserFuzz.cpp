// Parses arbitrary listings as MLSD and as LIST. Besides not crashing, every entry must
// carry a name that goes back to the server byte for byte as it stood in the line.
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

void CheckItem(const QByteArray& line, const TFtpListItem& item) {
    Check(!item.FileName.isEmpty());
    Check(item.Size >= 0);
    Check(item.SizeAvail || item.Size == 0);
    const QByteArray name = TFtpNameCodec::Encode(item.FileName);
    Check(TFtpNameCodec::Decode(name) == item.FileName);
    Check(line.contains(name));
    if (!item.LinkTarget.isEmpty())
        Check(line.contains(TFtpNameCodec::Encode(item.LinkTarget)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QDateTime now(QDate(2024, 6, 15), QTime(12, 0));
    TFtpListItem item;
    if (TFtpListParser::ParseMlsdLine(bytes, item))
        CheckItem(bytes, item);
    if (TFtpListParser::ParseListLine(bytes, item, now))
        CheckItem(bytes, item);
    for (const bool mlsd : {true, false})
        for (const TFtpListItem& entry : TFtpListParser::ParseListing(bytes, mlsd))
            CheckItem(bytes, entry);
    return 0;
}
