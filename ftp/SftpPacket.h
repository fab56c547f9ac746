#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

// SFTP version 3 (draft-ietf-secsh-filexfer-02): packet types, status codes and the file
// attributes, with a writer and a bounds-checked reader of packet payloads.
namespace Sftp {
enum TPacketType : quint8 {
    fxpInit = 1,
    fxpVersion = 2,
    fxpOpen = 3,
    fxpClose = 4,
    fxpRead = 5,
    fxpWrite = 6,
    fxpLstat = 7,
    fxpFstat = 8,
    fxpSetstat = 9,
    fxpFsetstat = 10,
    fxpOpendir = 11,
    fxpReaddir = 12,
    fxpRemove = 13,
    fxpMkdir = 14,
    fxpRmdir = 15,
    fxpRealpath = 16,
    fxpStat = 17,
    fxpRename = 18,
    fxpReadlink = 19,
    fxpExtended = 200,
    fxpStatus = 101,
    fxpHandle = 102,
    fxpData = 103,
    fxpName = 104,
    fxpAttrs = 105,
    fxpExtendedReply = 201,
};
enum TStatus : quint32 {
    fxOk = 0,
    fxEof = 1,
    fxNoSuchFile = 2,
    fxPermissionDenied = 3,
    fxFailure = 4,
    fxBadMessage = 5,
    fxNoConnection = 6,
    fxConnectionLost = 7,
    fxOpUnsupported = 8,
};
enum TOpenFlags : quint32 {
    fxfRead = 1,
    fxfWrite = 2,
    fxfAppend = 4,
    fxfCreat = 8,
    fxfTrunc = 0x10,
    fxfExcl = 0x20
};
enum TAttrFlags : quint32 {
    attrSize = 1,
    attrUidGid = 2,
    attrPermissions = 4,
    attrAcModTime = 8,
    attrExtended = 0x80000000u
};
// The file type bits of the permissions (POSIX S_IFMT).
constexpr quint32 TypeMask = 0170000, TypeDirectory = 0040000, TypeRegular = 0100000, TypeLink = 0120000;
// The standard name of a status code ("no such file"), for a server that sends no text.
QString StatusName(quint32 status);
} // namespace Sftp

// The attributes of a file as the server sends them; a field counts only with its flag.
struct TSftpAttributes {
    quint32 Flags = 0;
    quint64 Size = 0;
    quint32 Permissions = 0;
    quint32 ModifiedTime = 0; // seconds since 1970, UTC
    bool HasSize() const { return Flags & Sftp::attrSize; }
    bool HasPermissions() const { return Flags & Sftp::attrPermissions; }
    bool IsDirectory() const {
        return HasPermissions() && (Permissions & Sftp::TypeMask) == Sftp::TypeDirectory;
    }
    bool IsLink() const { return HasPermissions() && (Permissions & Sftp::TypeMask) == Sftp::TypeLink; }
    bool IsRegular() const { return HasPermissions() && (Permissions & Sftp::TypeMask) == Sftp::TypeRegular; }
    QDateTime Modified() const; // invalid without the time
};

// Builds one packet: the length, the type and the fields in network byte order.
class TSftpPacketWriter {
public:
    explicit TSftpPacketWriter(Sftp::TPacketType type);
    TSftpPacketWriter& Uint32(quint32 value);
    TSftpPacketWriter& Uint64(quint64 value);
    TSftpPacketWriter& String(const QByteArray& bytes);
    TSftpPacketWriter& Attributes(const TSftpAttributes& attributes);
    // The whole packet, its length field filled in.
    QByteArray Packet() const;

private:
    QByteArray FBytes;
};

// Reads the fields of a received payload (the bytes after the type). Reading past its end, or
// a string longer than what is left, raises EFtpProtocolError naming what was read.
class TSftpPacketReader {
public:
    explicit TSftpPacketReader(const QByteArray& payload);
    quint32 Uint32();
    quint64 Uint64();
    QByteArray String();
    // The same string without a copy: valid while the payload lives.
    QByteArrayView StringView();
    TSftpAttributes Attributes();
    bool AtEnd() const { return FAt >= FPayload.size(); }

private:
    void Need(qsizetype count, const char* what) const;
    QByteArray FPayload;
    qsizetype FAt = 0;
};
