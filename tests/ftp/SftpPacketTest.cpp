// TSftpPacketWriter and TSftpPacketReader: the wire form of SFTP fields, and payloads that
// end too early.
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

#include "ftp/FtpErrors.h"
#include "ftp/SftpPacket.h"

namespace {

// The leading length counts what follows it: 1 byte of type, 4 for the number, 4 + 2 for "ab", 8
// for the long number and 4 + 8 for the attributes, 31 in all or 0x1f.
TEST(SftpPacketTest, WritesLengthTypeAndFieldsInNetworkOrder) {
    TSftpPacketWriter writer(Sftp::fxpOpen);
    TSftpAttributes attributes;
    // The flag word sent must lose the owner bit as well, giving 00000001. If the bit stayed, the
    // receiver would take the next eight bytes for owner fields.
    attributes.Flags = Sftp::attrSize | Sftp::attrUidGid; // owner fields are never sent
    attributes.Size = 0x0102030405060708ull;
    writer.Uint32(7).String("ab").Uint64(1).Attributes(attributes);
    const QByteArray expected = QByteArray::fromHex("0000001f"
                                                    "03"
                                                    "00000007"
                                                    "000000026162"
                                                    "0000000000000001"
                                                    "00000001"
                                                    "0102030405060708");
    // Compared as hex so that a failure prints readable digits.
    EXPECT_EQ(writer.Packet().toHex(), expected.toHex());
}

// The fields follow the order of the flag bits, and the extension is a pair of strings: the name
// "a" and empty data.
TEST(SftpPacketTest, ReadsAttributesWithEveryField) {
    const QByteArray payload = QByteArray::fromHex("8000000f"         // flags: all
                                                   "0000000000001000" // size
                                                   "000003e8000003e9" // uid, gid
                                                   "000041ed"         // drwxr-xr-x
                                                   "0000000a6553f100" // atime, mtime
                                                   "00000001"         // one extension
                                                   "00000001"
                                                   "61"
                                                   "00000000"
                                                   "00000005");
    TSftpPacketReader reader(payload);
    // Has to step over the owner fields and the extension pair too, though the test reads neither
    // of them back.
    const TSftpAttributes attributes = reader.Attributes();
    EXPECT_EQ(attributes.Size, 0x1000u);
    // 0x41ed is the directory type 0x4000 plus the mode bits 0755.
    EXPECT_TRUE(attributes.IsDirectory());
    EXPECT_FALSE(attributes.IsLink());
    // The modification time is the second of the two times; the first, 0x0a, is the access time.
    EXPECT_EQ(attributes.Modified(), QDateTime::fromSecsSinceEpoch(0x6553f100, Qt::UTC));
    // The 5 behind the attributes is a marker. It is read correctly only if Attributes() consumed
    // exactly its own bytes.
    EXPECT_EQ(reader.Uint32(), 5u);
    EXPECT_TRUE(reader.AtEnd());
}

struct TTruncatedCase {
    const char* Name;
    const char* Hex;
    std::function<void(TSftpPacketReader&)> Read;
};

void PrintTo(const TTruncatedCase& value, std::ostream* out) {
    *out << value.Name;
}

class SftpPacketTruncatedTest : public ::testing::TestWithParam<TTruncatedCase> {};

TEST_P(SftpPacketTruncatedTest, RaisesAProtocolErrorInsteadOfReadingPastTheEnd) {
    // Built outside EXPECT_THROW, so the error has to come from the read and not from the
    // construction.
    TSftpPacketReader reader(QByteArray::fromHex(GetParam().Hex));
    EXPECT_THROW(GetParam().Read(reader), EFtpProtocolError);
}

// Short numbers lack one byte: 3 of 4 and 7 of 8. "0000000561" promises five bytes and holds one.
// The huge values guard against length arithmetic that wraps or turns negative, and against
// trusting a count: 0xffffffff extensions with no data must raise the error.
INSTANTIATE_TEST_SUITE_P(
    Payloads, SftpPacketTruncatedTest,
    ::testing::Values(
        TTruncatedCase{"EmptyNumber", "", [](TSftpPacketReader& r) { r.Uint32(); }},
        TTruncatedCase{"ShortNumber", "000000", [](TSftpPacketReader& r) { r.Uint32(); }},
        TTruncatedCase{"ShortLongNumber", "00000000000000", [](TSftpPacketReader& r) { r.Uint64(); }},
        TTruncatedCase{"StringLongerThanPayload", "0000000561", [](TSftpPacketReader& r) { r.String(); }},
        TTruncatedCase{"HugeStringLength", "ffffffff61", [](TSftpPacketReader& r) { r.String(); }},
        TTruncatedCase{"AttributesWithoutSize", "00000001", [](TSftpPacketReader& r) { r.Attributes(); }},
        TTruncatedCase{"HugeExtensionCount", "80000000ffffffff",
                       [](TSftpPacketReader& r) { r.Attributes(); }}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
