#!/usr/bin/python3
"""A real FTP server for the tests, built on pyftpdlib.

It serves one folder to one user on a loopback address with an ephemeral port and prints
that port on stdout (one line) as soon as it listens. Switches decide what it offers:
MLSD/MLST, UTF8, CLNT and the checksum commands XSHA512, XSHA256, XSHA1, XMD5 and XCRC.
Every command line it receives is appended to a log file before the command is handled,
with the argument of PASS masked.

With --tls-cert it speaks explicit FTP over TLS (RFC 4217, pyftpdlib's TLS handler, which
needs Debian's python3-openssl) and insists on it: USER and PASS only after AUTH TLS, data
connections only after PROT P. --require-tls-reuse also refuses a data connection that does
not resume the control connection's TLS session (as vsftpd does by default); --tls-log gets
one line per protected data connection, "data-tls reused" or "data-tls new".
--list-args MODE imitates servers that do not take LIST's argument as a path: "ignore" lists
the current folder whatever the argument names; "shell" reads it as ls would, split at blanks,
words that begin with "-" taken for options, "*", "?" and "[" expanded, and a word that names
nothing gives an empty listing (226). The default, "path", is pyftpdlib's own reading.
--rate N moves at most N bytes a second on each data connection (not with TLS).
--max-connections N refuses (421) any control connection beyond N open at once.
--tls-wait-for-close ends a data connection as vsftpd does: close_notify, then the connection
stays open (and the transfer's reply waits) until the client has closed its side.

With --slow-ms every command is answered that many milliseconds after it arrived, in order
(the data of a transfer, once started, flows at full speed), as a slow or distant server
would; the server goes on serving meanwhile.

Names travel as raw bytes: what is not valid UTF-8 is kept with surrogate escapes, so a file
whose name is not UTF-8 can be listed, fetched, renamed and deleted.

Run with /usr/bin/python3 (Debian's python3-pyftpdlib).
"""

import argparse
import asynchat
import collections
import fnmatch
import hashlib
import logging
import os
import signal
import sys
import time
import zlib

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

CHECKSUM_COMMANDS = ("XSHA512", "XSHA256", "XSHA1", "XMD5", "XCRC")
FULL_PERMISSIONS = "elradfmwMT"
NAME_ERRORS = "surrogateescape"


class CommandLog:
    """Appends one line per received command and flushes it at once."""

    def __init__(self, path):
        self._file = None
        if path:
            self._file = open(path, "a", encoding="utf-8", errors=NAME_ERRORS, newline="\n")

    def write(self, line):
        if self._file is None:
            return
        verb = line.split(" ", 1)[0]
        if verb.upper() == "PASS":
            line = verb + " ****"
        self._file.write(line + "\n")
        self._file.flush()

    def close(self):
        if self._file is not None:
            self._file.close()
            self._file = None


def digest_of(algorithm, path):
    """Hex digest of a whole file; CRC-32 as 8 hex digits."""
    if algorithm == "XCRC":
        crc = 0
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(65536), b""):
                crc = zlib.crc32(block, crc)
        return "%08x" % (crc & 0xFFFFFFFF)
    names = {"XSHA512": "sha512", "XSHA256": "sha256", "XSHA1": "sha1", "XMD5": "md5"}
    h = hashlib.new(names[algorithm])
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(65536), b""):
            h.update(block)
    return h.hexdigest()


def unquote(argument):
    """The checksum commands take a path, optionally enclosed in one pair of double quotes."""
    if len(argument) >= 2 and argument.startswith('"') and argument.endswith('"'):
        return argument[1:-1]
    return argument


def make_tls_handler_base(options):
    """pyftpdlib's TLS handler with its data channel reporting (and, when asked, requiring)
    the resumption of the control connection's session."""
    from OpenSSL import SSL
    from OpenSSL._util import lib as openssl
    from pyftpdlib.handlers import DTPHandler, TLS_DTPHandler, TLS_FTPHandler

    tls_log = CommandLog(options.tls_log)

    class ReuseCheckingDtpHandler(TLS_DTPHandler):
        def handle_ssl_established(self):
            reused = bool(openssl.SSL_session_reused(self.socket._ssl))
            tls_log.write("data-tls reused" if reused else "data-tls new")
            if options.require_tls_reuse and not reused:
                self.cmd_channel.respond("522 Data connection must resume the TLS session of the "
                                         "control connection.")
                self._error = True
                self.close()
                return
            super().handle_ssl_established()

        def _do_ssl_shutdown(self):
            if not getattr(options, "tls_wait_for_close", False):
                return super()._do_ssl_shutdown()
            # Sends close_notify the first time; done once the client's close_notify or the
            # end of its connection has arrived.
            self._ssl_closing = True
            try:
                done = self.socket.shutdown()
            except (SSL.WantReadError, SSL.WantWriteError):
                done = False
            except (SSL.Error, OSError):
                done = True
            if not done:
                # Reading, also when an event handler of pyftpdlib sets the events it wants
                # on its way out.
                self._ssl_want_read = True
                self.modify_ioloop_events(self.ioloop.READ)
                return
            self._ssl_established = False
            self._ssl_closing = False
            DTPHandler.close(self)

    class TlsBase(TLS_FTPHandler):
        certfile = options.tls_cert
        keyfile = options.tls_key or None
        tls_control_required = True
        tls_data_required = True
        dtp_handler = ReuseCheckingDtpHandler

    return TlsBase


def make_handler(options, command_log):
    base = make_tls_handler_base(options) if options.tls_cert else FTPHandler
    commands = dict(base.proto_cmds)
    if not getattr(options, "rest", True):
        commands.pop("REST", None)
    if not options.mlsd:
        commands.pop("MLSD", None)
        commands.pop("MLST", None)
    if options.clnt:
        commands["CLNT"] = dict(perm=None, auth=False, arg=True,
                                help="Syntax: CLNT <SP> client-name (identify client).")
    for name in options.checksums:
        commands[name] = dict(perm="r", auth=True, arg=True,
                              help="Syntax: %s <SP> \"path\" (file checksum)." % name)

    slow_seconds = getattr(options, "slow_ms", 0) / 1000.0
    open_controls = set()

    class TestHandler(base):
        proto_cmds = commands
        unicode_errors = NAME_ERRORS
        banner = "Test FTP server ready."

        def handle(self):
            # Control connections only: data connections never count against the limit.
            if options.max_connections > 0:
                if len(open_controls) >= options.max_connections:
                    self.respond("421 Too many connections from this address, try again later.")
                    self.close_when_done()
                    return
                open_controls.add(self)
            super().handle()

        def _count_file(self):
            # A server that ends every session after so many files (a flaky link, a limit).
            if getattr(options, "drop_after_files", 0) <= 0:
                return
            self._files_done = getattr(self, "_files_done", 0) + 1
            # The next command finds the connection gone, as after a server-side timeout or
            # a dropped link: the transfer's own reply has been sent.
            if self._files_done >= options.drop_after_files:
                self._drop_at_next_command = True

        def on_login(self, username):
            # A login that leads into a folder below the served one, as on servers whose
            # logins are not chrooted: relative paths start there.
            super().on_login(username)
            login_dir = getattr(options, "login_dir", "")
            if login_dir:
                self.fs.chdir(self.fs.ftp2fs(login_dir))

        def on_file_sent(self, file):
            super().on_file_sent(file)
            self._count_file()

        def on_file_received(self, file):
            super().on_file_received(file)
            self._count_file()

        def push(self, s):
            # Replies may carry names that are not valid UTF-8 (surrogate escapes).
            asynchat.async_chat.push(self, s.encode("utf8", NAME_ERRORS))

        def _listing_argument(self, arg):
            """What a server that does not read LIST's argument as a path lists instead:
            "" for the current folder, a path, or None for nothing."""
            if options.list_args == "ignore":
                return ""
            words = [word for word in arg.split() if not word.startswith("-")]
            if not words:
                return ""
            word = words[0]
            if any(c in word for c in "*?["):
                folder, pattern = os.path.split(self.fs.ftp2fs(word))
                try:
                    names = sorted(n for n in os.listdir(folder) if fnmatch.fnmatchcase(n, pattern))
                except OSError:
                    names = []
                return self.fs.fs2ftp(os.path.join(folder, names[0])) if names else None
            return word if os.path.lexists(self.fs.ftp2fs(word)) else None

        def pre_process_command(self, line, cmd, arg):
            command_log.write(line)
            if getattr(self, "_drop_at_next_command", False):
                self.close()
                return
            if cmd in options.checksums:
                arg = unquote(arg)
            if cmd in ("LIST", "NLST") and arg and options.list_args != "path":
                arg = self._listing_argument(arg)
                if arg is None:
                    self.push_dtp_data(b"", cmd=cmd)
                    return None
            if slow_seconds:
                self.answer_late(line, cmd, arg)
                return None
            return super().pre_process_command(line, cmd, arg)

        def answer_late(self, line, cmd, arg):
            """Queues the command; each is handled slow_seconds after its arrival, in order."""
            if not hasattr(self, "late_commands"):
                self.late_commands = collections.deque()
                self.late_call = None
            self.late_commands.append((time.monotonic() + slow_seconds, line, cmd, arg))
            if self.late_call is None:
                self.schedule_next_late()

        def schedule_next_late(self):
            due = self.late_commands[0][0]
            self.late_call = self.ioloop.call_later(max(0.0, due - time.monotonic()), self.answer_next_late)

        def answer_next_late(self):
            self.late_call = None
            if self._closed or not self.late_commands:
                return
            _, line, cmd, arg = self.late_commands.popleft()
            try:
                super().pre_process_command(line, cmd, arg)
            finally:
                if not self._closed and self.late_commands:
                    self.schedule_next_late()

        def close(self):
            open_controls.discard(self)
            if getattr(self, "late_call", None) is not None:
                self.late_call.cancel()
                self.late_call = None
            super().close()

        def ftp_ABOR(self, line):
            """A transfer command that still waits for its data connection (the client closed
            it first, as a stopping client does when the command is answered late) ends here
            too: 426 for it, then 226 for ABOR (RFC 959 4.1.3). Left queued, it would send its
            data over the next command's data connection."""
            if self._out_dtp_queue is None and self._in_dtp_queue is None:
                return super().ftp_ABOR(line)
            for queued in (self._out_dtp_queue, self._in_dtp_queue):
                opened = queued and (queued[2] if len(queued) == 4 else queued[0])
                if opened is not None and hasattr(opened, "close"):
                    opened.close()
            self._out_dtp_queue = None
            self._in_dtp_queue = None
            self._shutdown_connecting_dtp()
            if self.data_channel is not None:
                self.data_channel.close()
                self.data_channel = None
            self.respond("426 Data connection closed; transfer aborted.")
            self.respond("226 ABOR command successful.")
            return None

        def ftp_FEAT(self, line):
            """RFC 2389: the features this configuration offers, one per line."""
            features = {"TVFS"}
            if options.utf8:
                features.add("UTF8")
            features.update(f for f in ("EPRT", "EPSV", "MDTM", "MFMT", "SIZE")
                            if f in self.proto_cmds)
            if options.clnt:
                features.add("CLNT")
            features.update(options.checksums)
            if "MLST" in self.proto_cmds or "MLSD" in self.proto_cmds:
                facts = "".join(f + ("*;" if f in self._current_facts else ";")
                                for f in self._available_facts)
                features.add("MLST " + facts)
            if "REST" in self.proto_cmds:
                features.add("REST STREAM")
            if "AUTH" in self.proto_cmds:
                features.update(("AUTH TLS", "PBSZ", "PROT"))
            self.push("211-Features supported:\r\n")
            self.push("".join(" %s\r\n" % f for f in sorted(features)))
            self.respond("211 End FEAT.")

        def ftp_OPTS(self, line):
            if options.utf8 and line.upper().split() in (["UTF8", "ON"], ["UTF-8", "ON"]):
                self.respond("200 Always in UTF8 mode.")
                return
            super().ftp_OPTS(line)

        def ftp_CLNT(self, line):
            self.respond("200 Noted.")

        def _checksum(self, algorithm, path):
            try:
                if not self.fs.isfile(path):
                    self.respond('550 "%s" is not a file.' % self.fs.fs2ftp(path))
                    return
                digest = self.run_as_current_user(digest_of, algorithm, path)
            except OSError as err:
                self.respond("550 %s." % err.strerror)
                return
            self.respond("250 %s" % digest)

        def ftp_XSHA512(self, path):
            self._checksum("XSHA512", path)

        def ftp_XSHA256(self, path):
            self._checksum("XSHA256", path)

        def ftp_XSHA1(self, path):
            self._checksum("XSHA1", path)

        def ftp_XMD5(self, path):
            self._checksum("XMD5", path)

        def ftp_XCRC(self, path):
            self._checksum("XCRC", path)

    if options.rate > 0 and not options.tls_cert:
        from pyftpdlib.handlers import ThrottledDTPHandler

        class SlowDtpHandler(ThrottledDTPHandler):
            read_limit = options.rate
            write_limit = options.rate

        TestHandler.dtp_handler = SlowDtpHandler
    if getattr(options, "drop_after_bytes", 0) > 0:
        dropping_base = TestHandler.dtp_handler

        class DroppingDtpHandler(dropping_base):
            """Ends the whole session once it has sent so many data bytes, in the middle of a
            transfer, as a link that breaks does."""

            def use_sendfile(self):
                return False  # every byte goes through send, where it is counted

            def send(self, data):
                channel = self.cmd_channel
                left = options.drop_after_bytes - getattr(channel, "_data_bytes_sent", 0)
                if left <= 0:
                    channel.close()
                    return 0
                sent = super().send(data[:left])
                channel._data_bytes_sent = getattr(channel, "_data_bytes_sent", 0) + sent
                return sent

        TestHandler.dtp_handler = DroppingDtpHandler
    if getattr(options, "transfer_log", ""):
        # One line per data connection, for measuring what a client made the server send.
        transfer_log = open(options.transfer_log, "a", encoding="utf-8")
        counted_base = TestHandler.dtp_handler

        class CountingDtpHandler(counted_base):
            def close(self):
                if not self._closed:
                    if self.receive:
                        transfer_log.write("received %d\n" % self.tot_bytes_received)
                    else:
                        transfer_log.write("sent %d\n" % self.tot_bytes_sent)
                    transfer_log.flush()
                super().close()

        TestHandler.dtp_handler = CountingDtpHandler
    return TestHandler


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="folder served as /")
    parser.add_argument("--host", default="127.0.0.1", choices=("127.0.0.1", "::1"))
    parser.add_argument("--user", default="user")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--no-mlsd", dest="mlsd", action="store_false",
                        help="offer neither MLST nor MLSD")
    parser.add_argument("--no-utf8", dest="utf8", action="store_false",
                        help="leave UTF8 out of FEAT and refuse OPTS UTF8 ON")
    parser.add_argument("--clnt", action="store_true", help="offer and accept CLNT")
    parser.add_argument("--checksums", default=",".join(CHECKSUM_COMMANDS),
                        help="comma-separated checksum commands to offer (empty: none)")
    parser.add_argument("--command-log", default="", help="file receiving every command line")
    parser.add_argument("--tls-cert", default="", help="PEM certificate: speak FTP over TLS")
    parser.add_argument("--tls-key", default="", help="PEM private key of the certificate")
    parser.add_argument("--require-tls-reuse", action="store_true",
                        help="refuse data connections that do not resume the TLS session")
    parser.add_argument("--tls-log", default="", help="file receiving one line per TLS data connection")
    parser.add_argument("--list-args", default="path", choices=("path", "ignore", "shell"),
                        help="how LIST and NLST read their argument")
    parser.add_argument("--rate", type=int, default=0,
                        help="bytes per second each data connection moves at most (0: no limit)")
    parser.add_argument("--max-connections", type=int, default=0,
                        help="answer 421 to any connection beyond this many at once (0: no limit)")
    parser.add_argument("--transfer-log", default="",
                        help="file receiving one line per data connection: sent N or received N")
    parser.add_argument("--no-rest", dest="rest", action="store_false",
                        help="neither offer nor accept REST")
    parser.add_argument("--drop-after-bytes", type=int, default=0,
                        help="drop each control connection (and its data connection) once this many data "
                             "bytes have been sent in its session")
    parser.add_argument("--drop-after-files", type=int, default=0,
                        help="drop each control connection at the first command after this many files "
                             "sent or received")
    parser.add_argument("--tls-wait-for-close", action="store_true",
                        help="close a data connection only after the client has closed it")
    parser.add_argument("--login-dir", default="",
                        help="folder (below the served one, as /a/b) a login starts in")
    parser.add_argument("--slow-ms", type=int, default=0,
                        help="answer every command this many milliseconds late")
    parser.add_argument("--passive-ports", default="",
                        help="LOW-HIGH: the ports passive data connections listen on (default: any)")
    options = parser.parse_args()
    wanted = [c.strip().upper() for c in options.checksums.split(",") if c.strip()]
    unknown = [c for c in wanted if c not in CHECKSUM_COMMANDS]
    if unknown:
        parser.error("unknown checksum commands: %s" % ", ".join(unknown))
    options.checksums = tuple(wanted)
    return options


def main():
    options = parse_arguments()
    logging.basicConfig(level=logging.INFO, stream=sys.stderr,
                        format="[%(asctime)s] %(message)s")
    command_log = CommandLog(options.command_log)

    authorizer = DummyAuthorizer()
    authorizer.add_user(options.user, options.password, os.path.abspath(options.root),
                        perm=FULL_PERMISSIONS)
    handler = make_handler(options, command_log)
    handler.authorizer = authorizer
    # Passive data connections listen on the control connection's local (loopback)
    # address; PORT/EPRT naming an address other than the client's stays refused.
    handler.permit_foreign_addresses = False
    if options.passive_ports:
        low, _, high = options.passive_ports.partition("-")
        handler.passive_ports = range(int(low), int(high or low) + 1)

    server = FTPServer((options.host, 0), handler)

    def stop(signum, frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    # Stop when the test process that started us has gone.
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
        command_log.close()


if __name__ == "__main__":
    main()

