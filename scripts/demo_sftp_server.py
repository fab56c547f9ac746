#!/usr/bin/python3
"""The demo SFTP server of scripts/run (asyncssh): one folder, served as "/", to one user with a
password, on 127.0.0.1 only.

It listens on --port or, when that is taken, the next free port above it, and prints the port and
then the host key's fingerprint (as OpenSSH shows it, "SHA256:...") on stdout, one a line. The host
key lives in the file --host-key names; a missing file is made (Ed25519), so the key stays the same
from run to run and a key trusted always keeps matching.
"""
import argparse
import asyncio
import errno
import os
import sys

import asyncssh


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--host-key", required=True)
    parser.add_argument("--port", type=int, default=2222)
    parser.add_argument("--user", default="demo")
    parser.add_argument("--password", default="demo")
    parser.add_argument("--log", default=None)
    return parser.parse_args()


ARGS = parse_arguments()


def log(line):
    if ARGS.log:
        with open(ARGS.log, "a", encoding="utf-8") as out:
            out.write(line + "\n")


class DemoLogin(asyncssh.SSHServer):
    def connection_made(self, connection):
        log("connection from %s" % (connection.get_extra_info("peername"),))

    def begin_auth(self, username):
        return True

    def password_auth_supported(self):
        return True

    def validate_password(self, username, password):
        accepted = username == ARGS.user and password == ARGS.password
        log("login %r %s" % (username, "accepted" if accepted else "refused"))
        return accepted


class DemoSftp(asyncssh.SFTPServer):
    def __init__(self, channel):
        super().__init__(channel, chroot=os.path.realpath(ARGS.root).encode())


def host_key():
    if not os.path.exists(ARGS.host_key):
        key = asyncssh.generate_private_key("ssh-ed25519")
        key.write_private_key(ARGS.host_key)
        os.chmod(ARGS.host_key, 0o600)
    return asyncssh.read_private_key(ARGS.host_key)


async def listen(key):
    for port in range(ARGS.port, ARGS.port + 50):
        try:
            return await asyncssh.create_server(
                DemoLogin, "127.0.0.1", port, server_host_keys=[key], sftp_factory=DemoSftp,
                allow_scp=False)
        except OSError as error:
            if error.errno != errno.EADDRINUSE:
                raise
    raise SystemExit("no free port from %d to %d on 127.0.0.1" % (ARGS.port, ARGS.port + 49))


async def main():
    key = host_key()
    server = await listen(key)
    port = server.sockets[0].getsockname()[1]
    sys.stdout.write("%d\n%s\n" % (port, key.get_fingerprint("sha256")))
    sys.stdout.flush()
    await server.wait_closed()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
