// Parses arbitrary listings as MLSD and as LIST, with and without a system hint. Besides not
// crashing, every entry must carry a name that goes back to the server byte for byte as it
// stood in the line, and a system hint must never make a line acceptable that is not
// acceptable without it.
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

// The name's bytes stand in the input; z/VM joins its two name fields with a dot.
bool NameStandsIn(const QByteArray& data, const QByteArray& name) {
    if (data.contains(name))
        return true;
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 && data.contains(name.first(dot)) && data.contains(name.sliced(dot + 1));
}

void CheckItem(const QByteArray& data, const TFtpListItem& item) {
    Check(!item.FileName.isEmpty());
    Check(item.Size >= 0);
    Check(item.SizeAvail || item.Size == 0);
    const QByteArray name = TFtpNameCodec::Encode(item.FileName);
    Check(TFtpNameCodec::Decode(name) == item.FileName);
    Check(NameStandsIn(data, name));
    if (!item.LinkTarget.isEmpty())
        Check(data.contains(TFtpNameCodec::Encode(item.LinkTarget)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QDateTime now(QDate(2024, 6, 15), QTime(12, 0));
    // The first byte picks the system hint; the whole input is still parsed.
    const TFtpListSystem system = size > 0 ? TFtpListSystem(data[0] % (lsOs2 + 1)) : lsUnknown;
    TFtpListItem item;
    if (TFtpListParser::ParseMlsdLine(bytes, item))
        CheckItem(bytes, item);
    const bool plain = TFtpListParser::ParseListLine(bytes, item, now);
    if (plain)
        CheckItem(bytes, item);
    TFtpListItem hinted;
    Check(TFtpListParser::ParseListLine(bytes, hinted, now, system) == plain);
    for (const bool mlsd : {true, false})
        for (const TFtpListItem& entry : TFtpListParser::ParseListing(bytes, mlsd, system))
            CheckItem(bytes, entry);
    return 0;
}
