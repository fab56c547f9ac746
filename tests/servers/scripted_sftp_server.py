#!/usr/bin/python3
"""A scripted SFTP server for the tests (asyncssh).

It serves one folder (as "/") to one user with password and, when asked, keyboard-interactive
login, on 127.0.0.1 (or ::1) with an ephemeral port, and prints the port on stdout. --fault makes it
misbehave the way a test asks:
  drop-on-read     the connection is dropped at the first read of a file
  refuse-rename    every rename is refused with "permission denied"
  stall-read       reads of a file are never answered
  size-larger      stat and fstat report 1000 bytes more than the file holds
  size-smaller     stat and fstat report half the file's size
  short-reads      reads return at most 1000 bytes
  long-reads       reads return 100 bytes more than asked for
  stall-login      a password is never answered
  stall-list, stall-stat, stall-rename, stall-check-file
                   the first listing (opendir), stat or lstat, rename or check-file request
                   is answered only after --stall-seconds; later ones at once
  stall-greeting   the first connection is taken and never spoken to (no SSH greeting); later
                   ones are served
  stall-kex        the first connection gets the server's greeting line and nothing after it
                   (the key exchange never ends); later ones are served
  stall-first-login  the first password is never answered; later ones are
  hostile-names    listings also hold ".", "..", "../escape", "a/b", "nul\0name" and the
                   non-UTF-8 name b"caf\xe9"
  check-file-wrong         check-file answers the hash of other bytes
  check-file-handle-only   check-file-name is unsupported, check-file-handle works
  check-file-short         check-file answers a hash one byte short
  check-file-refused       check-file requests are refused with "failure"
--check-file ALGORITHMS offers the check-file extension (draft-ietf-secsh-filexfer-extensions-00)
with that comma list of hashes in VERSION ("" names none); asyncssh has no such extension, so
the script answers it.
"""
import argparse
import asyncio
import hashlib
import os
import sys

import asyncssh
from asyncssh.constants import FXP_EXTENDED_REPLY
from asyncssh.packet import String
from asyncssh.sftp import SFTPServerHandler


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--host-key", action="append", required=True)
    parser.add_argument("--user", default="user")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--kbdint", action="store_true", help="offer keyboard-interactive login")
    parser.add_argument("--no-password", action="store_true", help="do not offer password login")
    parser.add_argument("--fault", default="")
    parser.add_argument("--address", default="127.0.0.1", choices=["127.0.0.1", "::1"])
    parser.add_argument("--check-file", default=None, help="offer check-file with these hashes")
    parser.add_argument("--stall-seconds", type=float, default=3600.0,
                        help="how long the stall-* faults hold their first answer")
    return parser.parse_args()


ARGS = parse_arguments()
STALLED = set()  # the stall-* faults that held their one answer already


async def stall_first(fault, seconds=None):
    """Holds the first request of the fault's kind (when that fault is set)."""
    if ARGS.fault != fault or fault in STALLED:
        return
    STALLED.add(fault)
    await asyncio.sleep(ARGS.stall_seconds if seconds is None else seconds)


class LoginServer(asyncssh.SSHServer):
    def begin_auth(self, username):
        return True

    def password_auth_supported(self):
        return not ARGS.no_password

    async def validate_password(self, username, password):
        if ARGS.fault == "stall-login":
            await asyncio.sleep(3600)
        await stall_first("stall-first-login", 3600)
        return username == ARGS.user and password == ARGS.password

    def kbdint_auth_supported(self):
        return ARGS.kbdint

    def get_kbdint_challenge(self, username, lang, submethods):
        return "", "", "", [("Password: ", False), ("Favourite colour: ", True)]

    def validate_kbdint_response(self, username, responses):
        return username == ARGS.user and list(responses) == [ARGS.password, "blue"]


class ScriptedSftpServer(asyncssh.SFTPServer):
    def __init__(self, channel):
        super().__init__(channel, chroot=ARGS.root.encode())

    def _adjusted(self, attributes):
        if ARGS.fault == "size-larger" and attributes.size is not None:
            attributes.size += 1000
        elif ARGS.fault == "size-smaller" and attributes.size is not None:
            attributes.size //= 2
        return attributes

    def stat(self, path):
        attributes = self._adjusted(asyncssh.SFTPAttrs.from_local(super().stat(path)))
        return self._stalled("stall-stat", attributes)

    def lstat(self, path):
        return self._stalled("stall-stat", super().lstat(path))

    def _stalled(self, fault, result):
        """The result, or a coroutine that holds it when this is the fault's first request."""
        if ARGS.fault != fault or fault in STALLED:
            return result

        async def held():
            await stall_first(fault)
            return result
        return held()

    def fstat(self, file_obj):
        return self._adjusted(asyncssh.SFTPAttrs.from_local(super().fstat(file_obj)))

    def listdir(self, path):
        names = list(super().listdir(path))
        if ARGS.fault == "hostile-names":
            attributes = asyncssh.SFTPAttrs(permissions=0o100644, size=1, mtime=0)
            names = [asyncssh.SFTPName(name, attrs=attributes)
                     for name in (b"..", b"../escape", b"a/b", b"nul\0name", b"caf\xe9")] + names
        return self._stalled("stall-list", names)

    def rename(self, oldpath, newpath):
        if ARGS.fault == "refuse-rename":
            raise asyncssh.SFTPError(asyncssh.FX_PERMISSION_DENIED, "renaming is not allowed here")
        if ARGS.fault == "stall-rename" and "stall-rename" not in STALLED:
            async def held():
                await stall_first("stall-rename")
                return super(ScriptedSftpServer, self).rename(oldpath, newpath)
            return held()
        return super().rename(oldpath, newpath)

    async def read(self, file_obj, offset, size):
        if ARGS.fault == "drop-on-read":
            self.channel.get_connection().abort()
            await asyncio.sleep(3600)
        if ARGS.fault == "stall-read":
            await asyncio.sleep(3600)
        if ARGS.fault == "short-reads":
            size = min(size, 1000)
        if ARGS.fault == "long-reads":
            return super().read(file_obj, offset, size) + b"x" * 100
        return super().read(file_obj, offset, size)


class CheckFileReply:
    """The extended reply of check-file: its name, the hash used, the hash bytes."""

    def __init__(self, algorithm, digest):
        self.algorithm = algorithm
        self.digest = digest

    def encode(self, version):
        return String(b"check-file") + String(self.algorithm) + self.digest


def check_file(fd, algorithms, start, length):
    """Hashes [start, start + length) of an open file (length 0: to its end) with the first
    of the client's algorithms that the server offers."""
    offered = [name for name in ARGS.check_file.encode().split(b",") if name] or \
        [b"md5", b"sha1", b"sha224", b"sha256", b"sha384", b"sha512"]
    chosen = next((name for name in algorithms.split(b",") if name in offered), None)
    if chosen is None:
        raise asyncssh.SFTPError(asyncssh.FX_OP_UNSUPPORTED, "no hash in common")
    if ARGS.fault == "check-file-refused":
        raise asyncssh.SFTPError(asyncssh.FX_FAILURE, "hashing is switched off here")
    digest = hashlib.new(chosen.decode())
    size = os.fstat(fd).st_size
    end = size if length == 0 else min(size, start + length)
    at = start
    while at < end:
        block = os.pread(fd, min(1 << 20, end - at), at)
        if not block:
            break
        digest.update(block)
        at += len(block)
    if ARGS.fault == "check-file-wrong":
        digest.update(b"x")
    result = digest.digest()
    if ARGS.fault == "check-file-short":
        result = result[:-1]
    return CheckFileReply(chosen, result)


async def check_file_name(handler, packet):
    await stall_first("stall-check-file")
    if ARGS.fault == "check-file-handle-only":
        raise asyncssh.SFTPError(asyncssh.FX_OP_UNSUPPORTED, "check-file-name is not supported")
    path = packet.get_string()
    algorithms, start, length, _block = (packet.get_string(), packet.get_uint64(),
                                         packet.get_uint64(), packet.get_uint32())
    fd = os.open(handler._server.map_path(path), os.O_RDONLY)
    try:
        return check_file(fd, algorithms, start, length)
    finally:
        os.close(fd)


async def check_file_handle(handler, packet):
    file_obj = handler._file_handles.get(packet.get_string())
    if file_obj is None:
        raise asyncssh.SFTPError(asyncssh.FX_FAILURE, "invalid handle")
    algorithms, start, length, _block = (packet.get_string(), packet.get_uint64(),
                                         packet.get_uint64(), packet.get_uint32())
    return check_file(file_obj.fileno(), algorithms, start, length)


def offer_check_file():
    SFTPServerHandler._extensions = SFTPServerHandler._extensions + [
        (b"check-file", ARGS.check_file.encode())]
    SFTPServerHandler._packet_handlers = dict(SFTPServerHandler._packet_handlers)
    SFTPServerHandler._packet_handlers[b"check-file-name"] = check_file_name
    SFTPServerHandler._packet_handlers[b"check-file-handle"] = check_file_handle
    SFTPServerHandler._return_types = dict(SFTPServerHandler._return_types)
    SFTPServerHandler._return_types[b"check-file-name"] = FXP_EXTENDED_REPLY
    SFTPServerHandler._return_types[b"check-file-handle"] = FXP_EXTENDED_REPLY


async def silent_front(ssh_port):
    """A listener whose first connection hears nothing (stall-greeting) or only the greeting
    line (stall-kex); the others reach the SSH server."""
    async def pipe(reader, writer, greeting_only=False):
        try:
            if greeting_only:
                writer.write(await reader.readline())
                await writer.drain()
                await asyncio.sleep(3600)
            while True:
                data = await reader.read(65536)
                if not data:
                    break
                writer.write(data)
                await writer.drain()
        except (ConnectionError, OSError):
            pass
        finally:
            writer.close()

    async def serve(reader, writer):
        first = ARGS.fault not in STALLED
        STALLED.add(ARGS.fault)
        if first and ARGS.fault == "stall-greeting":
            await reader.read()  # until the client leaves
            writer.close()
            return
        ssh_reader, ssh_writer = await asyncio.open_connection(ARGS.address, ssh_port)
        await asyncio.gather(pipe(reader, ssh_writer), pipe(ssh_reader, writer, greeting_only=first))

    return await asyncio.start_server(serve, ARGS.address, 0)


async def main():
    if ARGS.check_file is not None:
        offer_check_file()
    server = await asyncssh.create_server(
        LoginServer, ARGS.address, 0,
        server_host_keys=ARGS.host_key,
        sftp_factory=ScriptedSftpServer,
        allow_scp=False)
    port = server.sockets[0].getsockname()[1]
    if ARGS.fault in ("stall-greeting", "stall-kex"):
        front = await silent_front(port)
        port = front.sockets[0].getsockname()[1]
    sys.stdout.write("%d\n" % port)
    sys.stdout.flush()
    await asyncio.Event().wait()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
