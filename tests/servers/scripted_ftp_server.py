#!/usr/bin/python3
"""A scripted FTP server for fault tests.

It listens on a loopback address with an ephemeral port, prints the port on stdout (one
line) and answers every command from a JSON script that the test writes (and may rewrite at
any time; the file is read again for every command). Whatever the script does not name
gets a plain default answer, so a normal login, FEAT, PWD and transfers work and a test
scripts only its fault.

Script:
  {
    "greeting": <action>,                 optional; default "220 ..."
    "features": ["EPSV", "UTF8", ...],    optional; the FEAT lines
    "rules": [<action with "command">, ...],
    "epoch": <number>                     optional; a new value starts the occurrence counts afresh
  }
An action (the first rule whose command matches wins; "*" matches any command):
  command            verb, letter case ignored
  occurrence         only the Nth time this verb arrives (counted over the server's life)
  reply / reply_b64  bytes sent as they are (text or base64)
  dribble_ms         send the reply one byte at a time, pausing this long between bytes
  silence            true: never answer this command (later commands are still handled)
  delay_ms           wait this long before answering (the reply or the default answer)
  close              true: drop the control connection (after the reply, if any)
  endless_b64        a line sent again and again until the client goes away
  endless_interval_ms  pause between two such lines
  pasv_address       PASV: the address named in the 227 reply (the server still listens
                     on its own loopback address)
  For data commands (LIST, NLST, MLSD, RETR, STOR):
  data_b64           bytes sent over the data connection (RETR, LIST, NLST, MLSD)
  preliminary_b64    the reply before the transfer (default 150)
  final_b64          the reply after it (default 226, 426 after a dropped connection)
  final_delay_ms     wait this long after the data before the final reply
  data_drop_after    reset the data connection after this many bytes
  data_stall_after   stop sending after this many bytes and keep the connection open
  data_pattern_b64   a line sent data_count times after data_b64, "%d" replaced by its number;
                     data_count -1: sent until the client goes away (an endless listing)
  no_data_connection true: after the preliminary reply never open the data connection and
                     never answer (passive: the listener is closed, its pending connection reset)
  final_first        true: the data and the final reply first, the preliminary reply after them
  data_tls_cert, data_tls_key  PROT P sessions: the data connection shows this certificate
                     (PEM files) instead of the control connection's
  data_tls_no_close_notify  true: PROT P data connections end without TLS close_notify
  close_control      "after_preliminary" or "after_data": drop the control connection there
  active_foreign_from  active mode: first connect to the client from this (loopback)
                     address, sending active_foreign_data_b64, then from the server's own
  start_tls          true: after the reply, the TLS handshake (server side, with the
                     --tls-cert and --tls-key files); the session goes on over TLS
In a session that protected its control connection and had PROT P accepted, every data
connection is protected too (the server side of the handshake once the transfer starts).
Logs: every command line to --command-log (PASS argument masked) before it is handled; the
bytes of each STOR to <work-dir>/stor-<n>.bin; data connection events to --event-log; every
byte that arrives in clear on a control connection (before any TLS) to --clear-log.

Run with /usr/bin/python3.
"""

import argparse
import base64
import json
import os
import signal
import socket
import ssl
import struct
import sys
import threading
import time

DATA_COMMANDS = ("LIST", "NLST", "MLSD", "RETR", "STOR")
ACCEPT_TIMEOUT = 20.0
DEFAULT_FEATURES = ["EPRT", "EPSV", "SIZE", "UTF8"]


class Log:
    """A line log shared by all connections, flushed after every line."""

    def __init__(self, path):
        self._lock = threading.Lock()
        self._file = open(path, "ab") if path else None

    def write(self, line):
        self.write_raw(line + b"\n")

    def write_raw(self, data):
        if self._file is None:
            return
        with self._lock:
            self._file.write(data)
            self._file.flush()


class Script:
    """The test's script, read again whenever its file changes."""

    def __init__(self, path):
        self._path = path
        self._raw = None
        self._data = {}
        self._lock = threading.Lock()
        self._counts = {}
        self._epoch = None

    def _load(self):
        # Read whole every time: comparing bytes is cheap and, unlike time stamps, never
        # misses a rewrite.
        try:
            with open(self._path, "rb") as f:
                raw = f.read()
        except OSError:
            return
        if raw != self._raw:
            self._data = json.loads(raw.decode("utf-8")) if raw.strip() else {}
            self._raw = raw
            epoch = self._data.get("epoch")
            if epoch != self._epoch:
                self._epoch = epoch
                self._counts = {}

    def greeting(self):
        with self._lock:
            self._load()
            return self._data.get("greeting")

    def features(self):
        with self._lock:
            self._load()
            return self._data.get("features", DEFAULT_FEATURES)

    def match(self, verb):
        """Counts this arrival of the verb and returns the first matching rule."""
        with self._lock:
            self._load()
            count = self._counts.get(verb, 0) + 1
            self._counts[verb] = count
            for rule in self._data.get("rules", []):
                name = rule.get("command", "").upper()
                if name not in ("*", verb):
                    continue
                if rule.get("occurrence") not in (None, 0, count):
                    continue
                return rule
            return None


def field_bytes(rule, name, default=None):
    if rule is None:
        return default
    if name + "_b64" in rule:
        return base64.b64decode(rule[name + "_b64"])
    if name in rule:
        return rule[name].encode("utf-8", "surrogateescape")
    return default


def reset_close(sock):
    """Closes with RST instead of FIN: the peer sees a broken connection."""
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass
    sock.close()


def is_loopback(address):
    return address.startswith("127.") or address == "::1"


class DropControl(Exception):
    """The script asks to drop the control connection here."""


class Session:
    def __init__(self, server, sock):
        self.server = server
        self.sock = sock
        self.local = sock.getsockname()[0]
        self.peer = sock.getpeername()[0]
        self.family = sock.family
        self.passive_listener = None
        self.active_target = None
        self.buffer = b""
        self.tls = False
        self.protected_data = False

    # --- control connection

    def send(self, data):
        if data:
            self.sock.sendall(data)

    def dribble(self, data, pause):
        for i in range(len(data)):
            self.sock.sendall(data[i:i + 1])
            time.sleep(pause)

    def reply(self, text):
        self.send(text.encode("utf-8", "surrogateescape") + b"\r\n")

    def read_line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            if not self.tls:
                self.server.clear_bytes.write_raw(chunk)
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line[:-1] if line.endswith(b"\r") else line

    def run(self):
        try:
            if not self.perform(self.server.script.greeting()):
                self.reply("220 Scripted test server ready.")
            while True:
                line = self.read_line()
                if line is None:
                    break
                self.log_command(line)
                verb = line.split(b" ", 1)[0].decode("ascii", "replace").upper()
                argument = line[len(verb) + 1:].decode("utf-8", "surrogateescape")
                rule = self.server.script.match(verb)
                if self.perform(rule):
                    continue
                if not self.default(verb, argument, rule):
                    break
        except (OSError, DropControl):
            pass
        finally:
            self.close_passive()
            self.sock.close()

    def log_command(self, line):
        verb = line.split(b" ", 1)[0]
        if verb.upper() == b"PASS":
            line = verb + b" ****"
        self.server.commands.write(line)

    def perform(self, rule):
        """Carries out a rule's scripted answer. True when that settles the command; False
        when the default handler must run (it applies the rule's data and PASV options)."""
        if rule is None:
            return False
        if rule.get("delay_ms"):
            time.sleep(rule["delay_ms"] / 1000.0)
        if rule.get("silence"):
            return True
        endless = field_bytes(rule, "endless")
        if endless is not None:
            interval = rule.get("endless_interval_ms", 0) / 1000.0
            while not self.server.stopping:
                self.send(endless)
                if interval:
                    time.sleep(interval)
            raise DropControl()
        reply = field_bytes(rule, "reply")
        if reply is not None and rule.get("dribble_ms"):
            self.dribble(reply, rule["dribble_ms"] / 1000.0)
        else:
            self.send(reply)
        if rule.get("close"):
            raise DropControl()
        if rule.get("start_tls"):
            self.start_tls()
            return True
        return reply is not None

    def start_tls(self):
        """RFC 4217 4: the handshake right after the 234; a failed one ends the session."""
        if self.server.tls_context is None:
            raise DropControl()
        try:
            self.sock = self.server.tls_context.wrap_socket(self.sock, server_side=True)
        except (ssl.SSLError, OSError):
            raise DropControl()
        self.tls = True

    # --- defaults

    def default(self, verb, argument, rule):
        simple = {
            "USER": "331 Password required.",
            "PASS": "230 Logged in.",
            "SYST": "215 UNIX Type: L8",
            "CWD": "250 Directory changed.",
            "CDUP": "250 Directory changed.",
            "TYPE": "200 Type set.",
            "MODE": "200 Mode set.",
            "STRU": "200 Structure set.",
            "OPTS": "200 OK.",
            "CLNT": "200 Noted.",
            "NOOP": "200 NOOP ok.",
            "RMD": "250 Directory removed.",
            "DELE": "250 File deleted.",
            "RNFR": "350 Ready for RNTO.",
            "RNTO": "250 Renamed.",
            "REST": "350 Restarting.",
            "ABOR": "226 Nothing to abort.",
            "SIZE": "550 Size not known.",
            "MDTM": "550 Date not known.",
            "PBSZ": "200 PBSZ=0.",
            "PROT": "200 Protection level set.",
        }
        if verb in simple:
            self.reply(simple[verb])
            if verb == "PROT":
                self.protected_data = self.tls and argument.strip().upper() == "P"
        elif verb == "QUIT":
            self.reply("221 Goodbye.")
            return False
        elif verb == "PWD":
            self.reply('257 "/" is the current directory.')
        elif verb == "MKD":
            self.reply('257 "%s" created.' % argument.replace('"', '""'))
        elif verb == "FEAT":
            lines = "".join(" %s\r\n" % f for f in self.server.script.features())
            self.send(("211-Features:\r\n%s211 End\r\n" % lines).encode("utf-8"))
        elif verb in ("PASV", "EPSV"):
            self.open_passive(verb, rule)
        elif verb in ("PORT", "EPRT"):
            self.take_active(verb, argument)
        elif verb in DATA_COMMANDS:
            self.transfer(verb, rule)
        else:
            self.reply("502 Command not implemented.")
        return True

    # --- data connections

    def close_passive(self):
        if self.passive_listener is not None:
            self.passive_listener.close()
            self.passive_listener = None

    def open_passive(self, verb, rule):
        self.close_passive()
        self.active_target = None
        if verb == "PASV" and self.family != socket.AF_INET:
            self.reply("522 Use EPSV on IPv6.")
            return
        listener = socket.socket(self.family, socket.SOCK_STREAM)
        listener.bind((self.local, 0))
        listener.listen(4)
        listener.settimeout(ACCEPT_TIMEOUT)
        self.passive_listener = listener
        port = listener.getsockname()[1]
        if verb == "EPSV":
            self.reply("229 Entering Extended Passive Mode (|||%d|)" % port)
            return
        address = (rule or {}).get("pasv_address", self.local)
        self.reply("227 Entering Passive Mode (%s,%d,%d)." %
                   (address.replace(".", ","), port >> 8, port & 255))

    def take_active(self, verb, argument):
        self.close_passive()
        try:
            if verb == "PORT":
                parts = [int(p) for p in argument.split(",")]
                host = ".".join(str(p) for p in parts[:4])
                port = parts[4] * 256 + parts[5]
            else:
                delimiter = argument[0]
                _, _, host, port, _ = argument.split(delimiter)
                port = int(port)
        except (ValueError, IndexError):
            self.reply("501 Bad address.")
            return
        if not is_loopback(host):
            self.reply("504 Only loopback data connections.")
            return
        self.active_target = (host, port)
        self.reply("200 %s command successful." % verb)

    def connect_active(self, source):
        family = socket.AF_INET6 if ":" in self.active_target[0] else socket.AF_INET
        sock = socket.socket(family, socket.SOCK_STREAM)
        sock.settimeout(ACCEPT_TIMEOUT)
        sock.bind((source, 0))
        sock.connect(self.active_target)
        return sock

    def open_data(self, rule):
        """The data connection for one transfer, or None (425 already sent)."""
        if self.passive_listener is not None:
            try:
                sock, peer = self.passive_listener.accept()
            except OSError:
                self.reply("425 No data connection.")
                return None
            finally:
                self.close_passive()
            self.server.events.write(b"data-accept " + peer[0].encode())
            return sock
        if self.active_target is None:
            self.reply("425 Use PORT or PASV first.")
            return None
        foreign = (rule or {}).get("active_foreign_from")
        try:
            if foreign:
                intruder = self.connect_active(foreign)
                self.server.events.write(b"data-foreign-connect " + foreign.encode())
                try:
                    intruder.sendall(field_bytes(rule, "active_foreign_data", b""))
                    intruder.shutdown(socket.SHUT_WR)
                    intruder.settimeout(2.0)
                    intruder.recv(1)
                except OSError:
                    pass
                intruder.close()
            sock = self.connect_active(self.local)
        except OSError as err:
            self.reply("425 Cannot open data connection: %s." % err.strerror)
            return None
        finally:
            self.active_target = None
        self.server.events.write(b"data-connect " + self.local.encode())
        return sock

    def transfer(self, verb, rule):
        rule = rule or {}
        preliminary = field_bytes(rule, "preliminary", b"150 Opening data connection.\r\n")
        final_first = rule.get("final_first")
        if not final_first:
            self.send(preliminary)
        if rule.get("close_control") == "after_preliminary":
            raise DropControl()
        if rule.get("no_data_connection"):
            self.close_passive()
            self.active_target = None
            return
        sock = self.open_data(rule)
        if sock is None:
            return
        if self.protected_data:
            sock = self.protect_data(sock, rule)
            if sock is None:
                return
        dropped = False
        try:
            if verb == "STOR":
                dropped = self.receive(sock, rule)
            else:
                dropped = self.send_data(sock, rule)
        except OSError:
            dropped = True
        finally:
            self.end_data(sock, dropped, rule)
        if rule.get("close_control") == "after_data":
            raise DropControl()
        if rule.get("final_delay_ms"):
            time.sleep(rule["final_delay_ms"] / 1000.0)
        default_final = (b"426 Connection closed; transfer aborted.\r\n" if dropped
                         else b"226 Transfer complete.\r\n")
        self.send(field_bytes(rule, "final", default_final))
        if final_first:
            self.send(preliminary)

    def protect_data(self, sock, rule):
        """RFC 4217 PROT P: the data connection's handshake, the server side."""
        context = self.server.tls_context
        if rule.get("data_tls_cert"):
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(rule["data_tls_cert"], rule.get("data_tls_key") or None)
        try:
            sock.settimeout(ACCEPT_TIMEOUT)
            return context.wrap_socket(sock, server_side=True)
        except (ssl.SSLError, OSError):
            reset_close(sock)
            self.send(b"425 TLS handshake on the data connection failed.\r\n")
            return None

    def end_data(self, sock, dropped, rule):
        if dropped:
            reset_close(sock)
            return
        if isinstance(sock, ssl.SSLSocket) and not rule.get("data_tls_no_close_notify"):
            try:
                sock.settimeout(2.0)
                sock = sock.unwrap()  # close_notify
            except (ssl.SSLError, OSError):
                pass
        sock.close()

    def send_generated(self, sock, rule):
        """Sends data_pattern count times (forever for -1) in large pieces."""
        pattern = field_bytes(rule, "data_pattern").decode("utf-8", "surrogateescape")
        count = rule.get("data_count", -1)
        number = 0
        while count < 0 or number < count:
            if self.server.stopping:
                return True
            end = number + 10000 if count < 0 else min(count, number + 10000)
            piece = "".join(pattern.replace("%d", str(n)) for n in range(number, end))
            sock.sendall(piece.encode("utf-8", "surrogateescape"))
            number = end
        return False

    def send_data(self, sock, rule):
        data = field_bytes(rule, "data", b"")
        if "data_pattern_b64" in rule or "data_pattern" in rule:
            sock.sendall(data)
            return self.send_generated(sock, rule)
        stall = rule.get("data_stall_after")
        drop = rule.get("data_drop_after")
        if stall is not None:
            sock.sendall(data[:stall])
            sock.settimeout(None)
            while sock.recv(65536):  # until the client gives up
                pass
            return True
        if drop is not None:
            sock.sendall(data[:drop])
            time.sleep(0.1)
            return True
        sock.sendall(data)
        return False

    def receive(self, sock, rule):
        drop = rule.get("data_drop_after")
        received = bytearray()  # grows in place: bytes would be copied whole for every chunk
        while drop is None or len(received) < drop:
            chunk = sock.recv(65536)
            if not chunk:
                break
            received += chunk
        self.server.store(bytes(received))
        return drop is not None


class Server:
    def __init__(self, options):
        self.script = Script(options.script)
        self.commands = Log(options.command_log)
        self.events = Log(options.event_log)
        self.clear_bytes = Log(options.clear_log)
        self.tls_context = None
        if options.tls_cert:
            self.tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls_context.load_cert_chain(options.tls_cert, options.tls_key or None)
        self.work_dir = options.work_dir
        self.stopping = False
        self._stored = 0
        self._lock = threading.Lock()
        family = socket.AF_INET6 if ":" in options.host else socket.AF_INET
        self.listener = socket.socket(family, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((options.host, 0))
        self.listener.listen(8)

    def store(self, data):
        with self._lock:
            self._stored += 1
            name = os.path.join(self.work_dir, "stor-%d.bin" % self._stored)
        with open(name, "wb") as f:
            f.write(data)

    def serve(self):
        while True:
            sock, _ = self.listener.accept()
            session = Session(self, sock)
            threading.Thread(target=session.run, daemon=True).start()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--script", required=True)
    parser.add_argument("--host", default="127.0.0.1", choices=("127.0.0.1", "::1"))
    parser.add_argument("--command-log", default="")
    parser.add_argument("--event-log", default="")
    parser.add_argument("--work-dir", default=".")
    parser.add_argument("--clear-log", default="", help="file receiving the bytes that arrive in clear")
    parser.add_argument("--tls-cert", default="", help="PEM certificate for start_tls")
    parser.add_argument("--tls-key", default="", help="PEM private key for start_tls")
    options = parser.parse_args()

    server = Server(options)

    def stop(signum, frame):
        server.stopping = True
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(1.0)
        os.kill(os.getpid(), signal.SIGTERM)

    threading.Thread(target=watch_parent, daemon=True).start()

    sys.stdout.write("%d\n" % server.listener.getsockname()[1])
    sys.stdout.flush()
    try:
        server.serve()
    finally:
        server.listener.close()


if __name__ == "__main__":
    main()
