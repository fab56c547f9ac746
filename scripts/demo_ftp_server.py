#!/usr/bin/python3
"""The demo FTP server of scripts/run: pyftpdlib on 127.0.0.1, one user, one folder.

It offers what Skerry uses (MLSD, UTF8, CLNT and the checksum commands XSHA512, XSHA256,
XSHA1, XMD5 and XCRC), with the same command handling as the tests' server. With
--tls-cert it also offers explicit FTP over TLS (AUTH TLS, PBSZ, PROT), optional for the
client, so plain FTP keeps working. It listens on
the first free port from --port on (up to --port + 19) and prints that port on stdout (one
line) once it listens. It stops on SIGINT or SIGTERM, and when the process that started it
has gone. With --slow-ms it answers every command that many milliseconds late, so that a
person can watch the window while it waits and try Stop.
"""

import argparse
import errno
import logging
import os
import signal
import socket
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "servers"))

from pyftpdlib.authorizers import DummyAuthorizer  # noqa: E402
from pyftpdlib.servers import FTPServer  # noqa: E402

from ftp_test_server import CHECKSUM_COMMANDS, FULL_PERMISSIONS, CommandLog, make_handler  # noqa: E402

PORTS_TO_TRY = 20


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="folder served as /")
    parser.add_argument("--port", type=int, default=2121, help="first port to try")
    parser.add_argument("--user", default="demo")
    parser.add_argument("--password", default="demo")
    parser.add_argument("--log", default="", help="file receiving the server's own log")
    parser.add_argument("--tls-cert", default="", help="PEM certificate: offer FTP over TLS as well")
    parser.add_argument("--tls-key", default="", help="PEM private key of the certificate")
    parser.add_argument("--slow-ms", type=int, default=0,
                        help="answer every command this many milliseconds late")
    return parser.parse_args()


def listen(handler, first_port):
    """The server on the first free port from first_port on; exits with a message if none is."""
    for port in range(first_port, first_port + PORTS_TO_TRY):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            sock.bind(("127.0.0.1", port))
        except OSError as err:
            sock.close()
            if err.errno != errno.EADDRINUSE:
                raise
            continue
        sock.listen(5)
        return FTPServer(sock, handler)
    sys.stderr.write("demo FTP server: ports %d to %d on 127.0.0.1 are all taken\n"
                     % (first_port, first_port + PORTS_TO_TRY - 1))
    sys.exit(2)


def main():
    options = parse_arguments()
    log_stream = open(options.log, "a", encoding="utf-8") if options.log else sys.stderr
    logging.basicConfig(level=logging.INFO, stream=log_stream, format="[%(asctime)s] %(message)s")

    features = argparse.Namespace(mlsd=True, utf8=True, clnt=True, checksums=CHECKSUM_COMMANDS,
                                  tls_cert=options.tls_cert, tls_key=options.tls_key, tls_log="",
                                  require_tls_reuse=False, max_connections=0, rate=0,
                                  slow_ms=options.slow_ms)
    handler = make_handler(features, CommandLog(""))
    if options.tls_cert:
        # TLS when the client asks for it (AUTH TLS, then PROT P for the data), clear text otherwise.
        handler.tls_control_required = False
        handler.tls_data_required = False
    handler.banner = "Skerry demo FTP server ready."
    authorizer = DummyAuthorizer()
    authorizer.add_user(options.user, options.password, os.path.abspath(options.root), perm=FULL_PERMISSIONS)
    handler.authorizer = authorizer
    handler.permit_foreign_addresses = False

    server = listen(handler, options.port)

    def stop(signum, frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    parent = os.getppid()

    def watch_parent():
        if os.getppid() != parent:
            raise SystemExit(0)

    server.ioloop.call_every(1.0, watch_parent)
    sys.stdout.write("%d\n" % server.socket.getsockname()[1])
    sys.stdout.flush()
    try:
        server.serve_forever(timeout=0.5, handle_exit=True)
    finally:
        server.close_all()


if __name__ == "__main__":
    main()
