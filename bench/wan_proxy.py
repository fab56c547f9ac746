#!/usr/bin/env python3
"""A delaying FTP proxy on loopback, to measure clients as if the server were far away.

It listens on 127.0.0.1 only and forwards every control connection to one FTP server, holding
each chunk of bytes back for --delay-ms milliseconds in each direction (so a round trip
costs twice that). Replies 227 (PASV) and 229 (EPSV, RFC 2428, any delimiter) are rewritten
to name a port of the proxy, which forwards the passive data connection to the server's port
with the same delay both ways, so no data connection bypasses the delay. Active mode
(PORT/EPRT) is not proxied.

With --window W the link also has a window: at most W bytes are in flight per direction per
connection, and the credit for bytes comes back one round trip after they were taken in (as
a receiver's window does), so one connection moves at most W per round trip. Loopback itself
has no such limit. Without --window the proxy reads as fast as the sender sends and holds the
bytes back only in time.

An end or a reset of one side reaches the other one delay later: a client that drops a data
connection with data unread (a range fetched to its end, an abort) stops the server sending,
as over a real link; the proxy never goes on taking in bytes nobody will read.

What it does not model: the TCP handshake of a new connection (the proxy accepts at once),
bandwidth, loss and the sender's congestion window.

Prints its port on stdout (one line) once it listens. Runs until killed.
"""

import argparse
import asyncio
import re
import sys

PASV = re.compile(rb"^227 .*?(\d+),(\d+),(\d+),(\d+),(\d+),(\d+)")
# RFC 2428 3: "229 text (<d><d><d><port><d>)", the delimiter <d> being any one character.
EPSV = re.compile(rb"^229 (.*?)\((.)\2\2(\d+)\2\)")
CHUNK = 256 * 1024


class Window:
    """The bytes in flight on one direction of a connection: a sender takes credit before it
    sends, and the credit returns one round trip later. window 0: no limit."""

    def __init__(self, window, round_trip):
        self.window = window
        self.round_trip = round_trip
        self.in_flight = 0
        self.changed = asyncio.Event()

    async def room(self):
        """Waits until some credit is free and returns how many bytes may be taken now."""
        if self.window <= 0:
            return CHUNK
        while self.in_flight >= self.window:
            self.changed.clear()
            await self.changed.wait()
        return min(CHUNK, self.window - self.in_flight)

    def take(self, count):
        if self.window <= 0 or count <= 0:
            return
        self.in_flight += count
        asyncio.get_running_loop().call_later(self.round_trip, self.give, count)

    def give(self, count):
        self.in_flight -= count
        self.changed.set()


RESET = object()


class Delayed:
    """One direction of a connection: bytes leave delay seconds after they arrived, in order.
    An end (FIN) and a reset (RST) travel the same way, behind the bytes before them; when the
    far side refuses the bytes (it reset its connection), the near side is reset too, as a
    real link would carry the reset back to the sender."""

    def __init__(self, writer, delay, sender=None):
        self.writer = writer
        self.delay = delay
        self.sender = sender  # the writer of the side these bytes come from
        self.queue = asyncio.Queue()
        self.task = asyncio.ensure_future(self.send())

    def put(self, data):
        self.queue.put_nowait((asyncio.get_running_loop().time() + self.delay, data))

    def close(self):
        self.put(None)

    def reset(self):
        self.put(RESET)

    async def send(self):
        loop = asyncio.get_running_loop()
        try:
            while True:
                due, data = await self.queue.get()
                wait = due - loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if data is RESET:
                    self.writer.transport.abort()
                    return
                if data is None:
                    if self.writer.can_write_eof():
                        self.writer.write_eof()
                    await self.writer.drain()
                    return
                self.writer.write(data)
                await self.writer.drain()
        except (ConnectionError, OSError):
            # The receiver is gone: without this the sender would go on sending into the
            # proxy, which a real link would have stopped with the receiver's reset.
            if self.sender is not None:
                self.sender.transport.abort()


async def pump(reader, out, window, rewrite=None):
    """Reads until the end and hands everything to the delayed writer, never more than the
    window allows; rewrite, when given, sees whole lines (the control connection's replies)."""
    pending = b""
    try:
        while True:
            data = await reader.read(await window.room())
            if not data:
                break
            window.take(len(data))
            if rewrite is None:
                out.put(data)
                continue
            pending += data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                out.put(await rewrite(line + b"\n"))
        if pending:
            out.put(pending)
    except (ConnectionError, OSError):
        out.reset()  # the reset reaches the other side after the bytes before it
        return
    out.close()


async def relay(client_reader, client_writer, host, port, link, rewrite=None):
    delay, window = link
    try:
        server_reader, server_writer = await asyncio.open_connection(host, port)
    except OSError:
        client_writer.close()
        return
    to_server = Delayed(server_writer, delay, client_writer)
    to_client = Delayed(client_writer, delay, server_writer)
    await asyncio.gather(pump(client_reader, to_server, Window(window, 2 * delay)),
                         pump(server_reader, to_client, Window(window, 2 * delay), rewrite))
    await asyncio.gather(to_server.task, to_client.task)
    for writer in (client_writer, server_writer):
        try:
            writer.close()
        except OSError:
            pass


async def data_listener(host, port, link):
    """A one-connection listener on 127.0.0.1 that forwards to the server's data port."""

    async def accepted(reader, writer):
        server.close()
        await relay(reader, writer, host, port, link)

    server = await asyncio.start_server(accepted, "127.0.0.1", 0)
    return server.sockets[0].getsockname()[1]


def control_handler(host, port, link):
    async def rewrite(line):
        m = PASV.match(line)
        if m:
            numbers = [int(x) for x in m.groups()]
            data_port = await data_listener(host, numbers[4] * 256 + numbers[5], link)
            return b"227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n" % (data_port // 256, data_port % 256)
        m = EPSV.match(line)
        if m:
            data_port = await data_listener(host, int(m.group(3)), link)
            return b"229 Entering Extended Passive Mode (|||%d|).\r\n" % data_port
        return line

    async def handle(reader, writer):
        await relay(reader, writer, host, port, link, rewrite)

    return handle


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--target", required=True, help="HOST:PORT of the FTP server")
    parser.add_argument("--delay-ms", type=float, required=True, help="delay each way, ms")
    parser.add_argument("--window", type=int, default=0,
                        help="bytes in flight per direction per connection (0: no limit)")
    parser.add_argument("--port", type=int, default=0, help="port to listen on (0: any free one)")
    options = parser.parse_args()
    host, _, port = options.target.rpartition(":")
    link = (options.delay_ms / 1000.0, options.window)
    server = await asyncio.start_server(control_handler(host, int(port), link), "127.0.0.1", options.port)
    sys.stdout.write("%d\n" % server.sockets[0].getsockname()[1])
    sys.stdout.flush()
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
