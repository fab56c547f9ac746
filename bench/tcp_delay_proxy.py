#!/usr/bin/env python3
"""A delaying plain TCP proxy on loopback, for protocols on one connection (SSH, SFTP).

It listens on 127.0.0.1 only and forwards every connection to --target, holding each chunk
of bytes back for --delay-ms milliseconds in each direction, so a round trip costs twice that.
Nothing in the stream is read or rewritten (bench/wan_proxy.py is the FTP-aware one, whose
reply rewriting must not see an SSH stream). The proxy reads as fast as each side sends and
holds the bytes back only in time: the only window in flight is the one the protocol itself
keeps (for SSH, the channel window), not a TCP window of the path.

Prints its port on stdout (one line) once it listens. Runs until killed.
"""

import argparse
import asyncio
import sys

CHUNK = 256 * 1024


async def forward(reader, writer, delay):
    """Copies one direction; every chunk leaves delay seconds after it arrived, in order."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def send():
        try:
            while True:
                due, data = await queue.get()
                wait = due - loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if data is None:
                    if writer.can_write_eof():
                        writer.write_eof()
                    await writer.drain()
                    return
                writer.write(data)
                await writer.drain()
        except (ConnectionError, OSError):
            pass

    sender = asyncio.ensure_future(send())
    try:
        while True:
            data = await reader.read(CHUNK)
            if not data:
                break
            queue.put_nowait((loop.time() + delay, data))
    except (ConnectionError, OSError):
        pass
    queue.put_nowait((loop.time() + delay, None))
    await sender


def handler(host, port, delay):
    async def handle(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection(host, port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(forward(client_reader, server_writer, delay),
                             forward(server_reader, client_writer, delay))
        for writer in (client_writer, server_writer):
            try:
                writer.close()
            except OSError:
                pass

    return handle


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--target", required=True, help="HOST:PORT to forward to")
    parser.add_argument("--delay-ms", type=float, required=True, help="delay each way, ms")
    parser.add_argument("--port", type=int, default=0, help="port to listen on (0: any free one)")
    options = parser.parse_args()
    host, _, port = options.target.rpartition(":")
    server = await asyncio.start_server(handler(host, int(port), options.delay_ms / 1000.0),
                                        "127.0.0.1", options.port)
    sys.stdout.write("%d\n" % server.sockets[0].getsockname()[1])
    sys.stdout.flush()
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
