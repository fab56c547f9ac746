/*
 * Encodes and decodes SFTP packets, whose numbers are big-endian and whose strings carry a 32-bit
 * length in front. The writer appends fields to a growing buffer and fills in the packet length at
 * the end. The reader moves a position through the payload and checks the remaining size before
 * each access. Fields carry no tags, so callers must write and read them in protocol order.
 */
#include "ftp/SftpPacket.h"

#include <QtEndian>

#include "ftp/FtpErrors.h"

QString Sftp::StatusName(quint32 status) {
    switch (status) {
    case fxOk:
        return QStringLiteral("success");
    case fxEof:
        return QStringLiteral("end of file");
    case fxNoSuchFile:
        return QStringLiteral("no such file");
    case fxPermissionDenied:
        return QStringLiteral("permission denied");
    case fxFailure:
        return QStringLiteral("failure");
    case fxBadMessage:
        return QStringLiteral("bad message");
    case fxNoConnection:
        return QStringLiteral("no connection");
    case fxConnectionLost:
        return QStringLiteral("connection lost");
    case fxOpUnsupported:
        return QStringLiteral("operation unsupported");
    default:
        return QStringLiteral("status %1").arg(status);
    }
}

QDateTime TSftpAttributes::Modified() const {
    // The flag decides, not the value: a time of 0 with the flag set is a valid date in 1970.
    if (!(Flags & Sftp::attrAcModTime))
        return {};
    return QDateTime::fromSecsSinceEpoch(ModifiedTime, Qt::UTC);
}

TSftpPacketWriter::TSftpPacketWriter(Sftp::TPacketType type) {
    FBytes.reserve(64);
    // Four bytes are held free for the length, which is not known until all fields are in;
    // Packet() fills them.
    FBytes.append(4, '\0');
    FBytes.append(char(type));
}

TSftpPacketWriter& TSftpPacketWriter::Uint32(quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    FBytes.append(bytes, 4);
    return *this;
}

TSftpPacketWriter& TSftpPacketWriter::Uint64(quint64 value) {
    char bytes[8];
    qToBigEndian(value, bytes);
    FBytes.append(bytes, 8);
    return *this;
}

TSftpPacketWriter& TSftpPacketWriter::String(const QByteArray& bytes) {
    Uint32(quint32(bytes.size()));
    FBytes.append(bytes);
    return *this;
}

TSftpPacketWriter& TSftpPacketWriter::Attributes(const TSftpAttributes& attributes) {
    // Owner ids and extended pairs are not written, so their flags are masked out; otherwise the
    // server would expect fields that do not follow.
    Uint32(attributes.Flags & (Sftp::attrSize | Sftp::attrPermissions | Sftp::attrAcModTime));
    if (attributes.Flags & Sftp::attrSize)
        Uint64(attributes.Size);
    if (attributes.Flags & Sftp::attrPermissions)
        Uint32(attributes.Permissions);
    // One flag covers access and modification time together, so both must be sent, and both get
    // the modification time.
    if (attributes.Flags & Sftp::attrAcModTime)
        Uint32(attributes.ModifiedTime).Uint32(attributes.ModifiedTime);
    return *this;
}

QByteArray TSftpPacketWriter::Packet() const {
    QByteArray packet = FBytes;
    // The length does not count its own four bytes. A type byte and one Uint32 make 9 bytes in
    // all, with 5 in this field. It is written into a copy, so FBytes keeps its placeholder.
    qToBigEndian(quint32(packet.size() - 4), packet.data());
    return packet;
}

TSftpPacketReader::TSftpPacketReader(const QByteArray& payload) : FPayload(payload) {}

void TSftpPacketReader::Need(qsizetype count, const char* what) const {
    // Compares with what is left instead of adding to FAt, which could overflow for a huge length.
    // A 32-bit length can turn negative where qsizetype has 32 bits, hence the first test.
    if (count < 0 || count > FPayload.size() - FAt)
        throw EFtpProtocolError(QStringLiteral("malformed SFTP packet from the server: %1 runs past its end")
                                    .arg(QLatin1String(what)));
}

quint32 TSftpPacketReader::Uint32() {
    Need(4, "a number");
    const quint32 value = qFromBigEndian<quint32>(FPayload.constData() + FAt);
    FAt += 4;
    return value;
}

quint64 TSftpPacketReader::Uint64() {
    Need(8, "a number");
    const quint64 value = qFromBigEndian<quint64>(FPayload.constData() + FAt);
    FAt += 8;
    return value;
}

QByteArray TSftpPacketReader::String() {
    const quint32 length = Uint32();
    Need(qsizetype(length), "a string");
    const QByteArray value = FPayload.mid(FAt, qsizetype(length));
    FAt += qsizetype(length);
    return value;
}

QByteArrayView TSftpPacketReader::StringView() {
    const quint32 length = Uint32();
    Need(qsizetype(length), "a string");
    const QByteArrayView value(FPayload.constData() + FAt, qsizetype(length));
    FAt += qsizetype(length);
    return value;
}

TSftpAttributes TSftpPacketReader::Attributes() {
    TSftpAttributes attributes;
    attributes.Flags = Uint32();
    if (attributes.Flags & Sftp::attrSize)
        attributes.Size = Uint64();
    // The owner and group ids are not kept, but they must be read to bring the position to the
    // next field.
    if (attributes.Flags & Sftp::attrUidGid) {
        Uint32();
        Uint32();
    }
    if (attributes.Flags & Sftp::attrPermissions)
        attributes.Permissions = Uint32();
    if (attributes.Flags & Sftp::attrAcModTime) {
        Uint32(); // access time
        attributes.ModifiedTime = Uint32();
    }
    if (attributes.Flags & Sftp::attrExtended) {
        const quint32 count = Uint32();
        // The count comes from the server. One that is too large ends in the exception from Need,
        // since each pair takes at least 8 bytes.
        for (quint32 index = 0; index < count; ++index) {
            String();
            String();
        }
    }
    return attributes;
}
