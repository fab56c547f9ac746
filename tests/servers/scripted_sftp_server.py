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
  hostile-names    listings also hold ".", "..", "../escape", "a/b", "nul\0name" and the
                   non-UTF-8 name b"caf\xe9"
"""
import argparse
import asyncio
import os
import sys

import asyncssh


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
    return parser.parse_args()


ARGS = parse_arguments()


class LoginServer(asyncssh.SSHServer):
    def begin_auth(self, username):
        return True

    def password_auth_supported(self):
        return not ARGS.no_password

    async def validate_password(self, username, password):
        if ARGS.fault == "stall-login":
            await asyncio.sleep(3600)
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
        return self._adjusted(asyncssh.SFTPAttrs.from_local(super().stat(path)))

    def fstat(self, file_obj):
        return self._adjusted(asyncssh.SFTPAttrs.from_local(super().fstat(file_obj)))

    def listdir(self, path):
        names = list(super().listdir(path))
        if ARGS.fault == "hostile-names":
            attributes = asyncssh.SFTPAttrs(permissions=0o100644, size=1, mtime=0)
            names = [asyncssh.SFTPName(name, attrs=attributes)
                     for name in (b"..", b"../escape", b"a/b", b"nul\0name", b"caf\xe9")] + names
        return names

    def rename(self, oldpath, newpath):
        if ARGS.fault == "refuse-rename":
            raise asyncssh.SFTPError(asyncssh.FX_PERMISSION_DENIED, "renaming is not allowed here")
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


async def main():
    server = await asyncssh.create_server(
        LoginServer, ARGS.address, 0,
        server_host_keys=ARGS.host_key,
        sftp_factory=ScriptedSftpServer,
        allow_scp=False)
    port = server.sockets[0].getsockname()[1]
    sys.stdout.write("%d\n" % port)
    sys.stdout.flush()
    await asyncio.Event().wait()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
