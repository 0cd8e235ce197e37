#!/usr/bin/env python3
"""The echo server a Python user writes with asyncio streams: read up to
32 KiB, write it back, wait for the write buffer to drain, repeat.

    python3 python-echo.py PORT
"""
import asyncio
import sys

READ_SIZE = 32768


async def echo(reader: asyncio.StreamReader, writer: asyncio.StreamWriter) -> None:
    try:
        while data := await reader.read(READ_SIZE):
            writer.write(data)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    finally:
        writer.close()


async def serve(port: int) -> None:
    # The default backlog of 100 would drop SYNs when thousands connect at once.
    server = await asyncio.start_server(echo, port=port, backlog=4096)
    bound = server.sockets[0].getsockname()[1]
    print(f"python-echo listening on port {bound}", flush=True)
    async with server:
        await server.serve_forever()


def main() -> int:
    if len(sys.argv) != 2 or not sys.argv[1].isdigit() or int(sys.argv[1]) > 65535:
        print("usage: python3 python-echo.py PORT   (PORT 0..65535)", file=sys.stderr)
        return 2
    try:
        asyncio.run(serve(int(sys.argv[1])))
    except OSError as err:
        print(f"python-echo: {err.strerror or err}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
