// Feeds arbitrary server bytes to the reply reader in pieces of varying size. The reader may
// refuse input (EFtpProtocolError), but must never crash, and every reply it hands out must
// be well formed; error messages stay printable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ftp/FtpErrors.h"
#include "ftp/FtpReplyReader.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void CheckReply(const TFtpReply& reply) {
    Check(reply.Code >= 0 && reply.Code <= 999);
    Check(!reply.RawLines.isEmpty());
    Check(reply.Text.size() == reply.RawLines.size());
    Check(reply.RawLines.size() <= TFtpReplyReader::MaxReplyLines + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the piece size, so that lines and line ends get split anywhere.
    const qsizetype piece = qsizetype(data[0] % 16) + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype total = qsizetype(size - 1);
    TFtpReplyReader reader;
    for (qsizetype offset = 0; offset < total; offset += piece) {
        try {
            reader.Feed(bytes + offset, qMin(piece, total - offset));
        } catch (const EFtpProtocolError& error) {
            // Quoted server bytes must not bring control characters into the message.
            for (const QChar c : error.Message())
                Check(c.unicode() >= 0x20 && c.unicode() != 0x7f);
            reader.Reset(); // what the client does: drop the connection, start over
        }
        while (reader.HasReply())
            CheckReply(reader.TakeReply());
    }
    return 0;
}
