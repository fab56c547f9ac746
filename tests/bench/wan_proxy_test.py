#!/usr/bin/python3
"""Tests of bench/wan_proxy.py, the delaying proxy the WAN benchmarks measure through.

Each case starts the test FTP server (tests/servers/ftp_test_server.py) with its passive
ports in a known range, and the proxy in front of it, then talks FTP to the proxy with
ftplib. A data connection counts as proxied when the reply names a port outside the server's
range and the data arrive no sooner than a whole round trip after the command went out
(straight from the server they would come after half of it). Lower bounds on time hold
however busy the machine is.

Run with /usr/bin/python3; exits non-zero when a case fails or a server cannot start.
"""

import ftplib
import os
import random
import re
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SERVER = os.path.join(ROOT, "tests", "servers", "ftp_test_server.py")
PROXY = os.path.join(ROOT, "bench", "wan_proxy.py")
DELAY_MS = 150
FILE_SIZE = 96 * 1024


def start(command):
    """Starts a process that prints its port on the first line of stdout."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    line = process.stdout.readline()
    if not line.strip().isdigit():
        process.kill()
        process.wait()
        raise RuntimeError("%s did not start" % command[1])
    return process, int(line)


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    process.stdout.close()


def read_all(data):
    chunks = []
    while True:
        chunk = data.recv(65536)
        if not chunk:
            return b"".join(chunks)
        chunks.append(chunk)


class WanProxyTest(unittest.TestCase):
    window = 0

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.content = os.urandom(FILE_SIZE)
        with open(os.path.join(self.folder.name, "file.bin"), "wb") as out:
            out.write(self.content)
        # Below the kernel's ephemeral range, where the proxy's own listeners never land.
        self.passive_low = random.randrange(20000, 30000, 100)
        self.passive_high = self.passive_low + 49
        self.server, server_port = start(
            [sys.executable, SERVER, "--root", self.folder.name,
             "--passive-ports", "%d-%d" % (self.passive_low, self.passive_high)])
        self.addCleanup(self.cleanup_server)
        self.proxy, self.proxy_port = start(
            [sys.executable, PROXY, "--target", "127.0.0.1:%d" % server_port,
             "--delay-ms", str(DELAY_MS), "--window", str(self.window)])
        self.addCleanup(stop, self.proxy)
        self.ftp = ftplib.FTP()
        self.ftp.connect("127.0.0.1", self.proxy_port, timeout=30)
        self.addCleanup(self.ftp.close)
        self.ftp.login("user", "secret")
        self.ftp.voidcmd("TYPE I")

    def cleanup_server(self):
        stop(self.server)
        self.folder.cleanup()

    def passive_port(self, verb):
        """Sends PASV or EPSV through the proxy and returns the port its reply names."""
        reply = self.ftp.sendcmd(verb)
        if verb == "PASV":
            self.assertTrue(reply.startswith("227 "), reply)
            self.assertEqual(ftplib.parse227(reply)[0], "127.0.0.1", reply)
            return ftplib.parse227(reply)[1]
        self.assertTrue(reply.startswith("229 "), reply)
        match = re.search(r"\(\|\|\|(\d+)\|\)", reply)
        self.assertIsNotNone(match, reply)
        return int(match.group(1))

    def fetch(self, verb):
        """Fetches the file over a data connection opened with verb; returns the bytes and the
        seconds from sending RETR to the first data byte and to the end of the data."""
        port = self.passive_port(verb)
        self.assertFalse(self.passive_low <= port <= self.passive_high,
                         "%s data port %d is the server's own: the proxy was bypassed" % (verb, port))
        data = socket.create_connection(("127.0.0.1", port), timeout=30)
        with data:
            sent = time.monotonic()
            self.ftp.putcmd("RETR file.bin")
            first = data.recv(65536)
            first_at = time.monotonic() - sent
            content = first + read_all(data)
            done_at = time.monotonic() - sent
        self.assertTrue(self.ftp.getresp().startswith("1"), "RETR was not accepted")
        self.assertTrue(self.ftp.voidresp().startswith("226"))
        return content, first_at, done_at


class DelayTest(WanProxyTest):
    def test_pasv_and_epsv_data_go_through_the_delay(self):
        round_trip = 2 * DELAY_MS / 1000.0
        for verb in ("PASV", "EPSV"):
            with self.subTest(verb=verb):
                content, first_at, _ = self.fetch(verb)
                self.assertEqual(content, self.content)
                self.assertGreaterEqual(first_at, 0.95 * round_trip,
                                        "%s data came sooner than one round trip" % verb)

    def test_epsv_with_another_delimiter_is_rewritten(self):
        # RFC 2428 lets the server pick the delimiter; this one keeps "|", so check the
        # pattern itself on a reply written with "!".
        sys.dont_write_bytecode = True  # nothing written into the source tree
        sys.path.insert(0, os.path.dirname(PROXY))
        import wan_proxy

        match = wan_proxy.EPSV.match(b"229 Entering Extended Passive Mode (!!!40001!)\r\n")
        self.assertIsNotNone(match)
        self.assertEqual(int(match.group(3)), 40001)
        self.assertIsNone(wan_proxy.EPSV.match(b"229 Entering Extended Passive Mode (|!|40001|)\r\n"))


class WindowTest(WanProxyTest):
    window = 16 * 1024

    def test_a_window_bounds_the_bytes_per_round_trip(self):
        # FILE_SIZE / window rounds of credit: all but the first wait a round trip each.
        round_trip = 2 * DELAY_MS / 1000.0
        content, _, done_at = self.fetch("EPSV")
        self.assertEqual(content, self.content)
        rounds = FILE_SIZE // self.window
        self.assertGreaterEqual(done_at, 0.95 * rounds * round_trip)


class ResetTest(WanProxyTest):
    """A client that drops its data connection with data unread (the end of a range) resets
    it; the reset must reach the server, which then stops sending. A proxy that kept reading
    would let a slow server send the rest of a large file into nowhere first."""

    rate = 256 * 1024
    big_size = 4 * 1024 * 1024  # 16 s at the rate

    def setUp(self):
        super().setUp()
        with open(os.path.join(self.folder.name, "big.bin"), "wb") as out:
            out.write(os.urandom(self.big_size))
        stop(self.proxy)
        stop(self.server)
        self.server, server_port = start(
            [sys.executable, SERVER, "--root", self.folder.name, "--rate", str(self.rate),
             "--passive-ports", "%d-%d" % (self.passive_low, self.passive_high)])
        self.proxy, self.proxy_port = start(
            [sys.executable, PROXY, "--target", "127.0.0.1:%d" % server_port,
             "--delay-ms", str(DELAY_MS), "--window", "0"])
        self.addCleanup(stop, self.proxy)
        self.ftp = ftplib.FTP()
        self.ftp.connect("127.0.0.1", self.proxy_port, timeout=30)
        self.addCleanup(self.ftp.close)
        self.ftp.login("user", "secret")
        self.ftp.voidcmd("TYPE I")

    def test_a_reset_data_connection_stops_the_server(self):
        port = self.passive_port("EPSV")
        data = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.ftp.putcmd("RETR big.bin")
        self.assertTrue(self.ftp.getresp().startswith("1"), "RETR was not accepted")
        self.assertTrue(data.recv(65536))
        # SO_LINGER 0: close sends a reset, as a close with unread data does.
        data.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        dropped = time.monotonic()
        data.close()
        try:
            reply = self.ftp.getresp()
        except ftplib.Error as error:
            reply = str(error)
        waited = time.monotonic() - dropped
        self.assertFalse(reply.startswith("226"), "the server sent the whole file: %s" % reply)
        self.assertLess(waited, 5.0, "the server went on sending for %.1f s" % waited)


if __name__ == "__main__":
    unittest.main(verbosity=2)
