// TSftpClient: the SFTP packet exchange, the file requests and the pipelined transfers.
#include <sys/stat.h>

#include <cstring>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QQueue>
#include <QScopeGuard>
#include <QtEndian>

#include "ftp/FtpNameCodec.h"
#include "ftp/SftpClient.h"
#include "ftp/SftpClientImpl.h"

namespace {

// The largest packet taken from a server: a read of up to 256 KiB, a long listing chunk.
constexpr quint32 MaxPacketLength = 1024 * 1024;
// libssh ends the session on larger writes to the channel.
constexpr qsizetype MaxChannelWrite = 32 * 1024;
// Reads wait in slices of this length, so that a stop is seen while the server is silent; the
// wait hook is called about this often while the client waits or data flows.
constexpr qint64 ReadSliceMs = 50;
// A stopped transfer waits this long for the answers still owed; a server silent longer is
// left: the session closes and the stop takes effect at once.
constexpr qint64 StoppedSilenceMs = 2000;
// Answers owed to stopped requests that a session keeps dropping; a server owing more is left.
constexpr qsizetype MaxAbandoned = 256;

// Keeps the root folder from giving a double slash: "/" and "a" become "/a", while "/home" and "a"
// become "/home/a".
QString JoinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// Turns the attributes of an SFTP answer into a list item. An entry counts as litOther only when
// permissions were sent and do not say regular file; with no permissions it ends up as a plain
// file.
TFtpListItem ItemOf(const QString& name, const TSftpAttributes& attributes) {
    TFtpListItem item;
    item.FileName = name;
    if (attributes.IsDirectory())
        item.ItemType = litDirectory;
    else if (attributes.IsLink())
        item.ItemType = litSymbolicLink;
    else if (attributes.HasPermissions() && !attributes.IsRegular())
        item.ItemType = litOther;
    else
        item.ItemType = litFile;
    item.SizeAvail = attributes.HasSize();
    // The protocol's size is unsigned with 64 bits, so it is capped at the largest qint64 instead
    // of turning negative. A Size of 0 means an empty file only if SizeAvail is set.
    item.Size = attributes.HasSize() ? qint64(qMin<quint64>(attributes.Size, quint64(INT64_MAX))) : 0;
    item.ModifiedDate = attributes.Modified();
    return item;
}

} // namespace

// Encodes a path for the server and refuses two kinds that could name something else. A server
// working with C strings would end the path at a NUL, and the protocol takes an empty path for the
// user's default folder.
QByteArray SftpPathBytes(const QString& path) {
    const QByteArray bytes = TFtpNameCodec::Encode(path);
    if (bytes.contains('\0'))
        throw EFtpInvalidArgument(QStringLiteral("the path \"%1\" holds a NUL character").arg(path));
    if (bytes.isEmpty())
        throw EFtpInvalidArgument(QStringLiteral("an empty remote path"));
    return bytes;
}

// Packets ------------------------------------------------------------------------------------

void TSftpClient::TImpl::Send(const QByteArray& packet) {
    if (!IsOpen())
        throw EFtpConnectionClosed(QStringLiteral("not connected"));
    // The channel may take less than offered, so at moves by what was really written. A packet of
    // 70000 bytes goes out as at most 32768, 32768 and 4464 if each write is taken whole. After a
    // failure the session is closed, since part of a packet may have been sent and the server
    // could not find the start of the next.
    for (qsizetype at = 0; at < packet.size();) {
        const qsizetype piece = qMin(MaxChannelWrite, packet.size() - at);
        const int written = ssh_channel_write(FChannel, packet.constData() + at, uint32_t(piece));
        if (written <= 0) {
            // The state and the error text belong to the session, so they are read before Close
            // ends it.
            const bool connected = ssh_is_connected(FSession);
            const QString error = QString::fromUtf8(ssh_get_error(FSession));
            Close();
            if (!connected)
                throw EFtpConnectionClosed(QStringLiteral("the server closed the connection: %1").arg(error));
            if (written == 0)
                throw EFtpTimeout(
                    QStringLiteral("the server took no data for %1 s").arg(FOwner.FSettings.ReadTimeout));
            throw EFtpNetworkError(QStringLiteral("sending to the server failed: %1").arg(error));
        }
        at += written;
    }
}

// Runs in every round of ReadExactly, which makes it the place where a waiting request notices
// that it should close and where the wait hook gets its turn. It returns normally or throws after
// closing the session.
void TSftpClient::TImpl::Pass() {
    // exchange reads and clears the flag in one step, so a request to close is used up once.
    if (FCloseRequested.exchange(false)) {
        Close();
        throw EFtpConnectionClosed(QStringLiteral("the connection was closed while a request was under way"));
    }
    // The hook is left out if it ran less than ReadSliceMs ago. A timer never started is invalid,
    // so the first call goes through.
    if (!FOwner.OnWait || (FSinceWait.isValid() && FSinceWait.elapsed() < ReadSliceMs))
        return;
    FSinceWait.start();
    try {
        FOwner.OnWait();
    } catch (...) {
        Close(); // whatever was under way can no longer be read in step
        throw;
    }
    // The hook itself may have led to a request to close; it is honoured before any further read.
    if (FCloseRequested.exchange(false)) {
        Close();
        throw EFtpConnectionClosed(QStringLiteral("the connection was closed while a request was under way"));
    }
}

// Fills buffer with exactly count bytes, first from the inbox and then from the channel. It
// returns false in one case: the read is stoppable, a stop was asked for and no byte of a packet
// has been taken. Every other failure closes the session and throws, because a half-read packet
// cannot be picked up again.
bool TSftpClient::TImpl::ReadExactly(char* buffer, qsizetype count, bool stoppable, bool withinPacket) {
    // The limit applies to silence, not to the whole read: quiet starts again whenever data
    // arrives, so a slow but steady server does not time out. A setting below 1 counts as one
    // second.
    const qint64 limit = qint64(qMax(1, FOwner.FSettings.ReadTimeout)) * 1000;
    QElapsedTimer quiet;
    quiet.start();
    qsizetype done = 0;
    while (done < count) {
        Pass();
        // What an earlier read took in goes first.
        if (FInboxStart < FInboxEnd) {
            // One read of the channel may hold many packets or end within one, so only what is
            // wanted is taken and the rest waits for the next call.
            const qsizetype piece = qMin(count - done, FInboxEnd - FInboxStart);
            std::memcpy(buffer + done, FInbox.data() + FInboxStart, size_t(piece));
            FInboxStart += piece;
            done += piece;
            continue;
        }
        // Reached only with an empty inbox, so answers that have already arrived are still
        // delivered after a stop. In the middle of a packet there is no way back: its remaining
        // bytes would be read as the next header.
        if (stoppable && FAbort) {
            if (done == 0 && !withinPacket)
                return false;
            Close();
            throw EFtpAborted(
                QStringLiteral("stopped while an answer of the server was arriving; the session was closed"));
        }
        const qint64 left = limit - quiet.elapsed();
        if (left <= 0) {
            Close();
            throw EFtpTimeout(
                QStringLiteral("the server sent no answer for %1 s").arg(FOwner.FSettings.ReadTimeout));
        }
        // libssh lets the server send as much ahead as one read asks for (its own window is
        // 1.28 MB): reads of the whole inbox keep that much in flight, and take in many
        // packets per call.
        const qsizetype window =
            qsizetype(qBound(64 * 1024, FOwner.FSettings.ReceiveWindow, 64 * 1024 * 1024));
        // The inbox is empty at this point, so changing its size or resetting its ends loses
        // nothing.
        if (FInbox.size() != window)
            FInbox.resize(window);
        FInboxStart = FInboxEnd = 0;
        // Waits for one slice at most, then the loop runs Pass and looks at the stop and the time
        // limit again.
        const int rc = ssh_channel_read_timeout(FChannel, FInbox.data(), uint32_t(window), 0,
                                                int(qMin(left, ReadSliceMs)));
        if (rc > 0) {
            FInboxEnd = rc;
            quiet.restart();
            continue;
        }
        // A result of 0 is a mere timeout as long as the channel is open, has no end of file and
        // the session is connected. Otherwise the server has gone.
        if (rc == 0 && ssh_channel_is_open(FChannel) && !ssh_channel_is_eof(FChannel) &&
            ssh_is_connected(FSession)) {
            // This also covers reads that are not stoppable, such as those which collect the
            // answers of a stopped transfer. They give up after StoppedSilenceMs instead of
            // waiting for the full ReadTimeout.
            if (FAbort && quiet.elapsed() >= StoppedSilenceMs) {
                Close();
                throw EFtpAborted(
                    QStringLiteral("stopped while the server sent nothing; the session was closed"));
            }
            continue; // the wait timed out: the loop decides
        }
        // Read before Close, which ends the session the text comes from.
        const QString error = QString::fromUtf8(ssh_get_error(FSession));
        Close();
        throw EFtpConnectionClosed(QStringLiteral("the server closed the connection%1")
                                       .arg(error.isEmpty() ? QString() : QStringLiteral(": ") + error));
    }
    return true;
}

// Takes the next packet from the stream and splits it into type, id and payload. Answers to
// abandoned requests are dropped and the wait goes on. An empty optional means that a stop came
// before the first byte of a packet, so the stream is still in step.
std::optional<TSftpClient::TImpl::TReply> TSftpClient::TImpl::ReceivePacket(bool stoppable) {
    for (;;) {
        if (!IsOpen())
            throw EFtpConnectionClosed(QStringLiteral("not connected"));
        char header[4];
        if (!ReadExactly(header, 4, stoppable, false))
            return std::nullopt;
        // The length counts the type byte, the 4 bytes of the id and the payload, but not itself.
        // A length of 105 therefore leaves a payload of 100 bytes, and anything below 5 cannot
        // hold the id.
        const quint32 length = qFromBigEndian<quint32>(header);
        // The length comes from the server and decides how much memory is taken below, so it is
        // checked first. The stream cannot be followed past a wrong length, hence the close.
        if (length < 5 || length > MaxPacketLength) {
            Close();
            throw EFtpProtocolError(QStringLiteral("the server sent an SFTP packet of %1 bytes").arg(length));
        }
        char typeAndId[5];
        // With withinPacket set, a stop throws instead of returning false, so the results of this
        // read and the next need no test.
        ReadExactly(typeAndId, 5, stoppable, true);
        TReply reply;
        reply.Type = quint8(typeAndId[0]);
        reply.Id = qFromBigEndian<quint32>(typeAndId + 1);
        reply.Payload.resize(qsizetype(length) - 5);
        ReadExactly(reply.Payload.data(), reply.Payload.size(), stoppable, true);
        // The late answer to a stopped request answers nothing any more.
        if (!FAbandoned.isEmpty() && FAbandoned.remove(reply.Id))
            continue;
        return reply;
    }
}

// Used by the pipelined transfers, which have to collect each answer they are owed. A read that is
// not stoppable does not return false, so the optional holds a value whenever ReceivePacket
// returns.
TSftpClient::TImpl::TReply TSftpClient::TImpl::Receive() {
    return *ReceivePacket(false);
}

// Notes that nobody waits for the answer to this request any more; ReceivePacket removes the id
// when the answer comes. Returns false if too many answers are owed and the session was closed for
// it.
bool TSftpClient::TImpl::Abandon(quint32 id) {
    FAbandoned.insert(id);
    if (FAbandoned.size() <= MaxAbandoned)
        return true;
    Close();
    return false;
}

// Waits for the answer to a single request. No other request may be under way except abandoned
// ones, whose answers are filtered out before they get here.
TSftpClient::TImpl::TReply TSftpClient::TImpl::AwaitReply(quint32 id, const QString& what) {
    std::optional<TReply> received = ReceivePacket(true);
    if (!received) {
        // The request has been sent, so its answer will still come; the note lets the session be
        // used after the stop.
        const bool kept = Abandon(id);
        throw EFtpAborted(QStringLiteral("%1 stopped while waiting for the server's answer%2")
                              .arg(what, kept ? QString() : QStringLiteral("; the session was closed")));
    }
    TReply reply = std::move(*received);
    // A different id means that requests and answers no longer match, and each later answer would
    // be given to the wrong request. The session is closed instead.
    if (reply.Id != id) {
        Close();
        throw EFtpProtocolError(QStringLiteral("%1: the server answered request %2 instead of %3")
                                    .arg(what)
                                    .arg(reply.Id)
                                    .arg(id));
    }
    return reply;
}

// Sends one request and waits for its answer. The id passed has to be the one already written into
// the request, since the answer is matched against it.
TSftpClient::TImpl::TReply TSftpClient::TImpl::Request(TSftpPacketWriter& request, quint32 id,
                                                       const QString& what) {
    // A stop between two requests of one call sends no more of them.
    if (FAbort)
        throw EFtpAborted(QStringLiteral("%1 stopped before the request was sent").arg(what));
    Send(request.Packet());
    return AwaitReply(id, what);
}

// Throws in every case, so callers need no return after it. A status packet becomes
// ESftpStatusError with its code and text, anything else EFtpProtocolError. Even a status of OK
// throws, which is right where a handle, a name or attributes were expected.
void TSftpClient::TImpl::RaiseStatus(const TReply& reply, const QString& what) {
    if (reply.Type != Sftp::fxpStatus)
        throw EFtpProtocolError(
            QStringLiteral("%1 failed: the server answered with packet type %2").arg(what).arg(reply.Type));
    TSftpPacketReader reader(reply.Payload);
    const quint32 status = reader.Uint32();
    // Old servers end the packet after the code.
    const QString text = reader.AtEnd() ? QString() : QString::fromUtf8(reader.String()).trimmed();
    // The server's own text is shown if there is one, otherwise the name of the code. The
    // exception still carries the text as it was sent, so it may be empty.
    const QString shown = text.isEmpty() ? Sftp::StatusName(status) : text;
    throw ESftpStatusError(QStringLiteral("%1 failed: %2 (SFTP status %3)").arg(what, shown).arg(status),
                           status, text);
}

// For requests whose only good answer is a status of OK. Everything else, an unexpected packet
// type included, is left to RaiseStatus.
void TSftpClient::TImpl::ExpectStatusOk(const TReply& reply, const QString& what) {
    if (reply.Type == Sftp::fxpStatus && TSftpPacketReader(reply.Payload).Uint32() == Sftp::fxOk)
        return;
    RaiseStatus(reply, what);
}

// Opens a remote file and returns the server's handle, a string of bytes that is passed back
// unchanged and not interpreted. The empty attributes leave the permissions of a new file to the
// server. Each handle has to be given back through CloseHandle or ReleaseHandle.
QByteArray TSftpClient::TImpl::OpenHandle(const QByteArray& path, quint32 flags, const QString& what) {
    const quint32 id = NextId();
    TSftpPacketWriter request(Sftp::fxpOpen);
    request.Uint32(id).String(path).Uint32(flags).Attributes({});
    const TReply reply = Request(request, id, what);
    if (reply.Type != Sftp::fxpHandle)
        RaiseStatus(reply, what);
    TSftpPacketReader reader(reply.Payload);
    return reader.String();
}

// Closes a handle and waits for the answer, so that a refusal reaches the caller. After a stop,
// Request throws before anything is sent; cleanup therefore goes through ReleaseHandle.
void TSftpClient::TImpl::CloseHandle(const QByteArray& handle, const QString& what) {
    const quint32 id = NextId();
    TSftpPacketWriter request(Sftp::fxpClose);
    request.Uint32(id).String(handle);
    ExpectStatusOk(Request(request, id, what), what);
}

// Closes a handle where nobody can deal with an error: in scope guards and on error paths. An
// EFtpError is kept inside, because a second exception from a guard that runs during another one
// would end the program.
void TSftpClient::TImpl::ReleaseHandle(const QByteArray& handle, const QString& what) {
    if (!IsOpen())
        return;
    try {
        // Request refuses to send once a stop is set, so the close below is written straight to
        // the channel and its answer is left to ReceivePacket to drop.
        if (!FAbort)
            return CloseHandle(handle, what);
        // After a stop the handle is still closed on the server; its answer is not awaited.
        const quint32 id = NextId();
        TSftpPacketWriter request(Sftp::fxpClose);
        request.Uint32(id).String(handle);
        Send(request.Packet());
        Abandon(id);
    } catch (const EFtpError&) {
        // the session is closed, or the handle is gone with a refusal: nothing is left to do
    }
}

// Shared by the requests that ask by path and those that ask by handle. A status in place of
// attributes is thrown as the server's refusal.
TSftpAttributes TSftpClient::TImpl::ReadAttributes(const TReply& reply, const QString& what) {
    if (reply.Type != Sftp::fxpAttrs)
        RaiseStatus(reply, what);
    TSftpPacketReader reader(reply.Payload);
    return reader.Attributes();
}

// The packet type chooses the meaning: fxpStat follows a symbolic link to its target, fxpLstat
// describes the link itself.
TSftpAttributes TSftpClient::TImpl::StatPath(Sftp::TPacketType type, const QByteArray& path,
                                             const QString& what) {
    const quint32 id = NextId();
    TSftpPacketWriter request(type);
    request.Uint32(id).String(path);
    return ReadAttributes(Request(request, id, what), what);
}

// An answer to a request that is not under way shows that the two sides are out of step, so the
// session is not used further.
void TSftpClient::TImpl::RaiseUnasked(const TReply& reply, const QString& what) {
    Close();
    throw EFtpProtocolError(
        QStringLiteral("%1: the server answered request %2, which was not sent").arg(what).arg(reply.Id));
}

// Reads and drops the given number of answers so that the session can be used again after a failed
// or stopped transfer. The number must match what is owed: one too many waits for an answer that
// does not come, one too few leaves an answer that the next AwaitReply takes for a foreign one.
// The loop ends early if the session is closed.
void TSftpClient::TImpl::Drain(int outstanding) {
    while (outstanding > 0 && IsOpen()) {
        Receive();
        --outstanding;
    }
}

// File requests ------------------------------------------------------------------------------

TFtpListItems TSftpClient::List(const QString& path) {
    // Works in two passes: the folder is read to its end and closed, then each symbolic link among
    // the items is looked up on its own.
    const TOperation operation(*this);
    const QString what = QStringLiteral("listing %1").arg(path);
    const QByteArray pathBytes = SftpPathBytes(path);
    const quint32 openId = FImpl->NextId();
    TSftpPacketWriter open(Sftp::fxpOpendir);
    open.Uint32(openId).String(pathBytes);
    const TImpl::TReply opened = FImpl->Request(open, openId, what);
    if (opened.Type != Sftp::fxpHandle)
        FImpl->RaiseStatus(opened, what);
    const QByteArray handle = TSftpPacketReader(opened.Payload).String();
    bool closed = false;
    // Covers the ways out by an exception while the folder is open; closed keeps it from closing
    // the handle a second time after the regular close.
    const auto closeFolder = qScopeGuard([&] {
        if (!closed)
            FImpl->ReleaseHandle(handle, what);
    });
    TFtpListItems items;
    for (;;) {
        // One answer carries only part of a large folder. The same request is repeated until the
        // server reports the end of file.
        const quint32 id = FImpl->NextId();
        TSftpPacketWriter read(Sftp::fxpReaddir);
        read.Uint32(id).String(handle);
        const TImpl::TReply reply = FImpl->Request(read, id, what);
        if (reply.Type == Sftp::fxpStatus && TSftpPacketReader(reply.Payload).Uint32() == Sftp::fxEof)
            break;
        if (reply.Type != Sftp::fxpName)
            FImpl->RaiseStatus(reply, what);
        TSftpPacketReader reader(reply.Payload);
        const quint32 count = reader.Uint32();
        for (quint32 index = 0; index < count; ++index) {
            // Name, long line and attributes follow each other without a separator. All three are
            // read before an entry may be skipped, or the next one would start in the wrong place.
            const QByteArray name = reader.String();
            reader.String(); // the "ls -l" line, not parsed
            const TSftpAttributes attributes = reader.Attributes();
            // A name that is not one entry of this folder never becomes a path.
            if (name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains('\0'))
                continue;
            items.append(ItemOf(TFtpNameCodec::Decode(name), attributes));
        }
    }
    FImpl->CloseHandle(handle, what);
    closed = true;
    // A link counts as a folder link when what it points at is a folder.
    for (TFtpListItem& item : items) {
        // The listing describes the link itself, not its target. Each link costs two more
        // requests, one for the target's name and one for its type.
        if (item.ItemType != litSymbolicLink)
            continue;
        const QString linkPath = JoinPath(path, item.FileName);
        // SftpPathBytes is not needed again: path passed it above, and names that are empty or
        // hold a NUL were left out of the list.
        const QByteArray linkBytes = TFtpNameCodec::Encode(linkPath);
        const quint32 id = FImpl->NextId();
        TSftpPacketWriter readLink(Sftp::fxpReadlink);
        readLink.Uint32(id).String(linkBytes);
        const TImpl::TReply target = FImpl->Request(readLink, id, what);
        // A refused readlink is not an error for the listing; LinkTarget is just not set.
        if (target.Type == Sftp::fxpName) {
            TSftpPacketReader reader(target.Payload);
            if (reader.Uint32() >= 1)
                item.LinkTarget = TFtpNameCodec::Decode(reader.String());
        }
        // Only a refusal by the server is ignored. A lost connection or a stop ends the listing.
        try {
            if (FImpl->StatPath(Sftp::fxpStat, linkBytes, what).IsDirectory())
                item.ItemType = litSymbolicLinkDir;
        } catch (const ESftpStatusError&) {
            // a dangling link stays a link
        }
    }
    return items;
}

// Follows symbolic links, so the item describes the target. FileName is the path as it was passed
// in, not just its last part.
TFtpListItem TSftpClient::Stat(const QString& path) {
    const TOperation operation(*this);
    return ItemOf(
        path, FImpl->StatPath(Sftp::fxpStat, SftpPathBytes(path), QStringLiteral("stat of %1").arg(path)));
}

// Like Stat, but a symbolic link is reported as a link, which also works if its target is gone.
TFtpListItem TSftpClient::Lstat(const QString& path) {
    const TOperation operation(*this);
    return ItemOf(
        path, FImpl->StatPath(Sftp::fxpLstat, SftpPathBytes(path), QStringLiteral("lstat of %1").arg(path)));
}

// Lets the server turn a path into its absolute form. The answer is a name packet like that of a
// folder listing, but with exactly one entry, of which only the name is read.
QString TSftpClient::RealPath(const QString& path) {
    const TOperation operation(*this);
    const QString what = QStringLiteral("resolving %1").arg(path);
    const quint32 id = FImpl->NextId();
    TSftpPacketWriter request(Sftp::fxpRealpath);
    request.Uint32(id).String(SftpPathBytes(path));
    const TImpl::TReply reply = FImpl->Request(request, id, what);
    if (reply.Type != Sftp::fxpName)
        FImpl->RaiseStatus(reply, what);
    TSftpPacketReader reader(reply.Payload);
    if (reader.Uint32() != 1)
        throw EFtpProtocolError(QStringLiteral("%1: the server named not one path").arg(what));
    const QByteArray resolved = reader.String();
    // The checks SftpPathBytes makes on paths going out are made here on the path coming in, since
    // callers may send it back later.
    if (resolved.isEmpty() || resolved.contains('\0'))
        throw EFtpProtocolError(QStringLiteral("%1: the server named an unusable path").arg(what));
    return TFtpNameCodec::Decode(resolved);
}

// Sends empty attributes, which leaves the permissions of the new folder to the server. A folder
// that already exists comes back as a refusal and is thrown.
void TSftpClient::MakeDir(const QString& path) {
    const TOperation operation(*this);
    const QString what = QStringLiteral("creating the folder %1").arg(path);
    const quint32 id = FImpl->NextId();
    TSftpPacketWriter request(Sftp::fxpMkdir);
    request.Uint32(id).String(SftpPathBytes(path)).Attributes({});
    FImpl->ExpectStatusOk(FImpl->Request(request, id, what), what);
}

// Asks for one folder and does not go through its contents; a refusal, for instance because it is
// not empty, is thrown as ESftpStatusError.
void TSftpClient::RemoveDir(const QString& path) {
    const TOperation operation(*this);
    const QString what = QStringLiteral("removing the folder %1").arg(path);
    const quint32 id = FImpl->NextId();
    TSftpPacketWriter request(Sftp::fxpRmdir);
    request.Uint32(id).String(SftpPathBytes(path));
    FImpl->ExpectStatusOk(FImpl->Request(request, id, what), what);
}

// Removes a file or a link by its path; folders have a request of their own in RemoveDir.
void TSftpClient::Remove(const QString& path) {
    const TOperation operation(*this);
    const QString what = QStringLiteral("removing %1").arg(path);
    const quint32 id = FImpl->NextId();
    TSftpPacketWriter request(Sftp::fxpRemove);
    request.Uint32(id).String(SftpPathBytes(path));
    FImpl->ExpectStatusOk(FImpl->Request(request, id, what), what);
}

// Looks for the target first and refuses to rename onto anything that exists, whatever the server
// would do. Renaming an existing file to its own name is refused as well.
void TSftpClient::Rename(const QString& from, const QString& to) {
    const TOperation operation(*this);
    const QString what = QStringLiteral("renaming %1 to %2").arg(from, to);
    const QByteArray fromBytes = SftpPathBytes(from);
    const QByteArray toBytes = SftpPathBytes(to);
    // Version 3 leaves it to the server whether an existing target is replaced.
    bool targetExists = true;
    // Lstat is used so that a link whose target is gone still counts as existing.
    try {
        FImpl->StatPath(Sftp::fxpLstat, toBytes, what);
    } catch (const ESftpStatusError& error) {
        // Only "no such file" shows that the name is free. Any other refusal, such as a missing
        // permission, leaves the question open and is passed on.
        if (error.Status() != Sftp::fxNoSuchFile)
            throw;
        targetExists = false;
    }
    if (targetExists)
        throw EFtpTargetExists(QStringLiteral("%1 refused: %2 already exists").arg(what, to));
    const quint32 id = FImpl->NextId();
    TSftpPacketWriter request(Sftp::fxpRename);
    request.Uint32(id).String(fromBytes).String(toBytes);
    FImpl->ExpectStatusOk(FImpl->Request(request, id, what), what);
}

// Transfers ----------------------------------------------------------------------------------

void TSftpClient::Get(const QString& remoteFile, const QString& localFile, qint64 offset, qint64 overlap) {
    // The order protects a partial local copy: remote handle, remote size and overlap are dealt
    // with first, and the local file is opened for writing after that.
    const TOperation operation(*this);
    const QString what = QStringLiteral("downloading %1").arg(remoteFile);
    // Turns true just before the local file is opened for writing. While it is false, a failed
    // download has left the local file as it was.
    FLocalOpened = false;
    const QByteArray remoteBytes = SftpPathBytes(remoteFile);
    QFile local(localFile);
    if (overlap < 0 || overlap > offset)
        throw EFtpInvalidArgument(QStringLiteral("%1: %2 bytes cannot be compared before byte %3")
                                      .arg(what)
                                      .arg(overlap)
                                      .arg(offset));
    // The local file must hold all the bytes before the resume point; otherwise resize would fill
    // the missing part with bytes that never came from the server.
    if (offset < 0 || (offset > 0 && QFileInfo(localFile).size() < offset))
        throw EFtpLocalFileError(QStringLiteral("%1: %2 holds fewer than the %3 bytes to resume after")
                                     .arg(what, localFile)
                                     .arg(offset));
    // A resume needs ReadWrite, because QFile empties a file opened with WriteOnly alone.
    const QIODevice::OpenMode mode =
        offset > 0 ? QIODevice::ReadWrite : (QIODevice::WriteOnly | QIODevice::Truncate);
    const QByteArray handle = FImpl->OpenHandle(remoteBytes, Sftp::fxfRead, what);
    const auto closeRemote = qScopeGuard([&] { FImpl->ReleaseHandle(handle, what); });
    // The size announced at the start bounds the transfer: data beyond it is refused at once.
    qint64 announced = -1;
    {
        // The size is asked for through the handle, so it belongs to the file that was opened even
        // if the path now names another one. A size that is missing or does not fit into qint64
        // leaves announced at -1, and only the end of file bounds the transfer.
        const quint32 id = FImpl->NextId();
        TSftpPacketWriter request(Sftp::fxpFstat);
        request.Uint32(id).String(handle);
        const TSftpAttributes attributes = FImpl->ReadAttributes(FImpl->Request(request, id, what), what);
        if (attributes.HasSize() && attributes.Size <= quint64(INT64_MAX))
            announced = qint64(attributes.Size);
    }
    if (announced >= 0 && announced < offset)
        throw EFtpResumeMismatch(
            QStringLiteral("%1: the remote file holds %2 bytes, fewer than the %3 to resume after")
                .arg(what)
                .arg(announced)
                .arg(offset));
    // The bytes before the resume point must be the remote file's, or the copy is another file.
    if (overlap > 0) {
        // A second, read-only QFile is used so that the comparison cannot change the partial copy.
        QFile partial(localFile);
        QByteArray localPart;
        if (partial.open(QIODevice::ReadOnly) && partial.seek(offset - overlap))
            localPart = partial.read(overlap);
        if (localPart.size() != overlap)
            throw EFtpLocalFileError(
                QStringLiteral("%1: cannot read %2: %3").arg(what, localFile, partial.errorString()));
        // If the remote file ends inside the overlap, this part is shorter and the difference
        // below lies at its end.
        const QByteArray remotePart = FImpl->ReadHandleRange(handle, offset - overlap, overlap, what);
        const qint64 difference = SftpFirstDifference(localPart, remotePart);
        if (difference >= 0)
            throw EFtpResumeMismatch(
                QStringLiteral("%1: the %2 bytes before the resume point %3 differ from the partial copy "
                               "%4 (first at byte %5); it is not a part of this file")
                    .arg(what)
                    .arg(overlap)
                    .arg(offset)
                    .arg(localFile)
                    .arg(offset - overlap + difference));
    }
    // The local file changes only once the remote side agreed to what is asked.
    FLocalOpened = true;
    // resize cuts off what lies behind the resume point: a partial copy of 5000 bytes resumed at
    // 4096 loses its last 904, which are fetched again.
    if (!local.open(mode) || !local.resize(offset))
        throw EFtpLocalFileError(
            QStringLiteral("%1: cannot write %2: %3").arg(what, localFile, local.errorString()));

    // A part of the remote file that was asked for or still has to be.
    struct TRange {
        qint64 Offset;
        qint64 Length;
    };
    QHash<quint32, TRange> outstanding;
    QQueue<TRange> gaps; // parts of short reads still to fetch
    qint64 next = offset;
    // The largest value stands for an end not reported yet. The check after the loop compares
    // endAt with what arrived, so a download completes only after an end-of-file answer, even when
    // the size was announced.
    qint64 endAt = INT64_MAX; // where the server reported the end of the file
    qint64 received = 0;
    qint64 dataEnd = offset; // the end of the furthest data that arrived
    const qint64 chunk = qBound(1024, FSettings.ChunkSize, 256 * 1024);
    const int inFlight = qBound(1, FSettings.RequestsInFlight, 1024);
    // An eighth of the requests in flight, from 1 to 16: 64 in flight give batches of 8, and fewer
    // than 16 give single requests.
    const int requestBatch = qBound(1, inFlight / 8, 16);
    FImpl->FTransferring = true;
    const auto idle = qScopeGuard([&] { FImpl->FTransferring = false; });
    if (OnWorkBegin)
        OnWorkBegin(wmRead, qMax<qint64>(announced, 0));
    // The parameter is auto so that each error is thrown with its own type. The owed answers are
    // read first, which keeps the session usable for the next call.
    const auto fail = [&](auto error) {
        FImpl->Drain(int(outstanding.size()));
        outstanding.clear();
        throw error;
    };
    for (;;) {
        // Requests go out in batches, several in one channel write, once a batch's worth of
        // answers came in: one SSH packet and one system call for them instead of one each.
        QByteArray requests;
        // With 64 in flight and batches of 8, new requests wait until 56 or fewer are outstanding.
        // With none outstanding this is always true, so the loop cannot wait for an answer nobody
        // owes.
        const bool refill = outstanding.size() <= inFlight - requestBatch;
        while (refill && outstanding.size() < inFlight && !FImpl->FAbort) {
            TRange range{};
            if (!gaps.isEmpty()) {
                // The rest of a short read goes out before new ranges.
                range = gaps.dequeue();
            } else if (next < endAt && (announced < 0 || next <= announced)) {
                // With a known size, one read at the end itself asks for the end of file.
                range = {next, chunk};
                // For 65536 announced bytes and a chunk of 32768, reads start at 0, 32768 and
                // 65536, and the last one gets the end of file. For 100000 bytes the read at 98304
                // brings 1696, and its remainder, starting at 100000, gets it.
                next += chunk;
            } else {
                break;
            }
            const quint32 id = FImpl->NextId();
            TSftpPacketWriter request(Sftp::fxpRead);
            request.Uint32(id).String(handle).Uint64(quint64(range.Offset)).Uint32(quint32(range.Length));
            requests += request.Packet();
            outstanding.insert(id, range);
        }
        if (!requests.isEmpty())
            FImpl->Send(requests);
        if (outstanding.isEmpty())
            break;
        const TImpl::TReply reply = FImpl->Receive();
        const TRange range = FImpl->TakeAnswered(outstanding, reply, what);
        if (reply.Type == Sftp::fxpData) {
            TSftpPacketReader reader(reply.Payload);
            // A view into reply.Payload that saves a copy of each chunk; it holds only as long as
            // reply does.
            const QByteArrayView data = reader.StringView();
            const qint64 end = range.Offset + data.size();
            // An empty answer would queue the same range again and again, and one longer than
            // asked for would run into the range of another request.
            if (data.isEmpty() || data.size() > range.Length)
                fail(EFtpProtocolError(QStringLiteral("%1: the server sent %2 bytes for a read of %3")
                                           .arg(what)
                                           .arg(data.size())
                                           .arg(range.Length)));
            if (end > endAt || (announced >= 0 && end > announced))
                fail(EFtpProtocolError(
                    QStringLiteral("%1: the server sent data beyond the %2 bytes it announced")
                        .arg(what)
                        .arg(announced >= 0 ? qMin(announced, endAt) : endAt)));
            // Answers may come out of order, so the position is set by the range. The seek is left
            // out when the data continues where the last write ended, the usual case.
            if ((local.pos() != range.Offset && !local.seek(range.Offset)) ||
                local.write(data.data(), data.size()) != data.size())
                fail(EFtpLocalFileError(
                    QStringLiteral("%1: cannot write %2: %3").arg(what, localFile, local.errorString())));
            // The server may send less than asked for. The missing part is queued, since next has
            // already moved past it.
            if (data.size() < range.Length)
                gaps.enqueue({end, range.Length - data.size()});
            received += data.size();
            dataEnd = qMax(dataEnd, end);
            // Reports offset plus the bytes received, a total rather than a position in the file.
            if (OnWork)
                OnWork(wmRead, offset + received);
        } else if (reply.Type == Sftp::fxpStatus &&
                   TSftpPacketReader(reply.Payload).Uint32() == Sftp::fxEof) {
            // Reads sent ahead past the end all report it, so the lowest offset is kept. A server
            // that sent data beyond that point contradicts itself, and the download is given up.
            endAt = qMin(endAt, range.Offset);
            if (dataEnd > endAt)
                fail(EFtpProtocolError(
                    QStringLiteral("%1: the server reported the end of the file at %2 after "
                                   "sending data up to %3")
                        .arg(what)
                        .arg(endAt)
                        .arg(dataEnd)));
            // Parts of short reads past the end are gone with it.
            gaps.removeIf([&](const TRange& gap) { return gap.Offset >= endAt; });
        } else {
            try {
                FImpl->RaiseStatus(reply, what);
            } catch (const EFtpError&) {
                FImpl->Drain(int(outstanding.size()));
                throw;
            }
        }
        // Looked at after each answer. The requests already sent cannot be taken back, so their
        // answers are read and dropped before the stop is thrown.
        if (FImpl->FAbort) {
            FImpl->Drain(int(outstanding.size()));
            throw EFtpAborted(QStringLiteral("%1 stopped after %2 bytes").arg(what).arg(offset + received));
        }
    }
    // The ranges asked for do not overlap and no answer exceeds its range, so the sum of bytes
    // reaches the end only if no part is missing.
    if (endAt != offset + received)
        throw EFtpProtocolError(QStringLiteral("%1: %2 bytes arrived, but the file ended at %3")
                                    .arg(what)
                                    .arg(offset + received)
                                    .arg(endAt));
    // The remote file became shorter during the download, or its announced size was wrong. Either
    // way the copy is not the file that was promised.
    if (announced >= 0 && endAt < announced)
        throw EFtpProtocolError(
            QStringLiteral("%1: the file ended after %2 of the %3 bytes the server announced")
                .arg(what)
                .arg(endAt)
                .arg(announced));
    // QFile holds back part of the data in its buffer, so a full disk may show only here. Without
    // this test the download would pass as complete.
    if (!local.flush())
        throw EFtpLocalFileError(
            QStringLiteral("%1: cannot write %2: %3").arg(what, localFile, local.errorString()));
    if (OnWorkEnd)
        OnWorkEnd(wmRead);
}

void TSftpClient::Put(const QString& localFile, const QString& remoteFile, qint64 offset, qint64 overlap) {
    // Checks the local file and, on a resume, the remote bytes before offset. Then it sends writes
    // without waiting for each answer, waits for the rest at the end and closes the handle. The
    // closing answer counts as part of the upload.
    const TOperation operation(*this);
    const QString what = QStringLiteral("uploading %1 to %2").arg(localFile, remoteFile);
    // Reset before anything can fail, so that the count of an earlier upload is not taken for this
    // one's.
    FLastSentBytes = 0;
    const QByteArray remoteBytes = SftpPathBytes(remoteFile);
    // Only a regular file is opened: a FIFO or device could block or never end.
    struct stat status {};
    if (::stat(QFile::encodeName(localFile).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        throw EFtpLocalFileError(QStringLiteral("%1: not a readable regular file").arg(what));
    QFile local(localFile);
    if (!local.open(QIODevice::ReadOnly))
        throw EFtpLocalFileError(QStringLiteral("%1: cannot read it: %2").arg(what, local.errorString()));
    // The size is taken once and bounds the upload. Bytes added to the file later are not sent,
    // and a file that shrinks makes a read come back empty, which ends in an error.
    const qint64 localSize = local.size();
    if (offset < 0 || offset > localSize || !local.seek(offset))
        throw EFtpLocalFileError(QStringLiteral("%1: the file holds fewer than the %2 bytes to resume after")
                                     .arg(what)
                                     .arg(offset));
    if (overlap < 0 || overlap > offset)
        throw EFtpInvalidArgument(QStringLiteral("%1: %2 bytes cannot be compared before byte %3")
                                      .arg(what)
                                      .arg(overlap)
                                      .arg(offset));
    // The remote bytes before the resume point are read back: they must be the local file's.
    if (overlap > 0) {
        QByteArray localPart;
        // The same QFile is used for the comparison, so it has to be moved back to offset
        // afterwards: the upload loop reads on from wherever it stands.
        if (local.seek(offset - overlap))
            localPart = local.read(overlap);
        if (localPart.size() != overlap || !local.seek(offset))
            throw EFtpLocalFileError(QStringLiteral("%1: cannot read it: %2").arg(what, local.errorString()));
        // ReadRange uses a read handle of its own and closes it again, since the upload opens its
        // handle only for writing. Its limit of 64 MiB applies to overlap as well.
        const QByteArray remotePart = ReadRange(remoteFile, offset - overlap, overlap);
        // Tested before the bytes are compared, so that a remote file that is too short is
        // reported with its size and not as different content.
        if (remotePart.size() < overlap)
            throw EFtpResumeMismatch(
                QStringLiteral("%1: the remote file holds %2 bytes, fewer than the %3 to resume after")
                    .arg(what)
                    .arg(offset - overlap + remotePart.size())
                    .arg(offset));
        const qint64 difference = SftpFirstDifference(localPart, remotePart);
        if (difference >= 0)
            throw EFtpResumeMismatch(
                QStringLiteral("%1: the remote file's %2 bytes before the resume point %3 differ from the "
                               "local file (first at byte %4); it is not a part of this file")
                    .arg(what)
                    .arg(overlap)
                    .arg(offset)
                    .arg(offset - overlap + difference));
    }
    // Only an upload from the start empties the remote file. On a resume that would destroy the
    // bytes the upload is meant to continue.
    const quint32 flags = Sftp::fxfWrite | Sftp::fxfCreat | (offset == 0 ? quint32(Sftp::fxfTrunc) : 0u);
    const QByteArray handle = FImpl->OpenHandle(remoteBytes, flags, what);
    bool closed = false;
    // Gives the handle back on every way out before the regular close at the end.
    const auto closeRemote = qScopeGuard([&] {
        if (!closed)
            FImpl->ReleaseHandle(handle, what);
    });
    // Asks through the open handle and gives -1 if the server sends no size. A resume calls it
    // before the first write and again after the last.
    const auto remoteSize = [&]() -> qint64 {
        const quint32 id = FImpl->NextId();
        TSftpPacketWriter request(Sftp::fxpFstat);
        request.Uint32(id).String(handle);
        const TSftpAttributes attributes = FImpl->ReadAttributes(FImpl->Request(request, id, what), what);
        return attributes.HasSize() ? qint64(qMin<quint64>(attributes.Size, quint64(INT64_MAX))) : -1;
    };
    // Needed also when overlap is 0 and nothing was compared: writing past the end of a shorter
    // file would leave a hole in front of the new data.
    if (offset > 0) {
        const qint64 size = remoteSize();
        if (size >= 0 && size < offset)
            throw EFtpResumeMismatch(
                QStringLiteral("%1: the remote file holds %2 bytes, fewer than the %3 to resume after")
                    .arg(what)
                    .arg(size)
                    .arg(offset));
    }
    // Write chunks stop at 32 KiB, less than the 256 KiB a read may ask for.
    const qint64 chunk = qBound<qint64>(1024, qint64(FSettings.ChunkSize), qint64(MaxChannelWrite));
    const int inFlight = qBound(1, FSettings.RequestsInFlight, 1024);
    QHash<quint32, qint64> outstanding; // id -> bytes
    // position is the end of what was sent, while acknowledged adds up what the server confirmed.
    // The bytes between them are still under way.
    qint64 position = offset;
    qint64 acknowledged = offset;
    FImpl->FTransferring = true;
    const auto idle = qScopeGuard([&] { FImpl->FTransferring = false; });
    if (OnWorkBegin)
        OnWorkBegin(wmWrite, localSize);
    // Takes one answer, whichever request it belongs to, and counts the bytes noted for it. If a
    // write was refused, the answers to the others are read before the error goes on.
    const auto awaitOne = [&] {
        const TImpl::TReply reply = FImpl->Receive();
        const qint64 bytes = FImpl->TakeAnswered(outstanding, reply, what);
        try {
            FImpl->ExpectStatusOk(reply, what);
        } catch (const EFtpError&) {
            FImpl->Drain(int(outstanding.size()));
            throw;
        }
        acknowledged += bytes;
        // Updated with each confirmed write, so that the count is also right after an upload that
        // fails or is stopped later.
        FLastSentBytes = acknowledged - offset;
        if (OnWork)
            OnWork(wmWrite, acknowledged);
    };
    // A stop only ends the sending. The answers to what was already sent are collected by the loop
    // after this one.
    while (position < localSize && !FImpl->FAbort) {
        const QByteArray data = local.read(qMin(chunk, localSize - position));
        // Bytes were still expected, so an empty read means an error or a file that has become
        // shorter.
        if (data.isEmpty()) {
            FImpl->Drain(int(outstanding.size()));
            throw EFtpLocalFileError(
                QStringLiteral("%1: reading the file failed: %2").arg(what, local.errorString()));
        }
        const quint32 id = FImpl->NextId();
        TSftpPacketWriter request(Sftp::fxpWrite);
        request.Uint32(id).String(handle).Uint64(quint64(position)).String(data);
        FImpl->Send(request.Packet());
        outstanding.insert(id, data.size());
        position += data.size();
        // Once the limit is reached, each further write waits for one answer. This bounds the data
        // under way to inFlight chunks.
        if (outstanding.size() >= inFlight)
            awaitOne();
    }
    while (!outstanding.isEmpty())
        awaitOne();
    // Tested after all the answers are in, so the number reported covers each confirmed byte. The
    // guard then closes the remote handle without waiting.
    if (FImpl->FAbort)
        throw EFtpAborted(QStringLiteral("%1 stopped after %2 bytes").arg(what).arg(acknowledged));
    // A resumed upload onto a longer remote file cuts what lies beyond the local end.
    if (offset > 0 && remoteSize() > localSize) {
        // A local file of 5000 bytes resumed onto a remote one of 8000 is cut to 5000 here. A new
        // upload was emptied on opening, and an unknown size of -1 is never larger, so neither
        // gets this far.
        const quint32 id = FImpl->NextId();
        TSftpAttributes attributes;
        // With only this flag set, the request changes the size and leaves the other attributes as
        // they are.
        attributes.Flags = Sftp::attrSize;
        attributes.Size = quint64(localSize);
        TSftpPacketWriter request(Sftp::fxpFsetstat);
        request.Uint32(id).String(handle).Attributes(attributes);
        FImpl->ExpectStatusOk(FImpl->Request(request, id, what), what);
    }
    // Set before the close, so that the guard does not close the handle a second time if the
    // server answers with an error.
    closed = true;
    // The server may report a failed write only when the file is closed.
    FImpl->CloseHandle(handle, what);
    // Reached only by an upload that succeeded; one that was stopped or failed has begun with
    // OnWorkBegin but does not end with this call.
    if (OnWorkEnd)
        OnWorkEnd(wmWrite);
}
