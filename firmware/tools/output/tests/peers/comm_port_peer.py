#!/usr/bin/env python3
"""A receiver on one of the sensor's comm ports, as a PLC or host program is.

    comm_port_peer.py tcp [<address>:]<port> <bytes> <first> <idle> [<end>]
    comm_port_peer.py serial <path> <bytes> <first> <idle> [<end>]

Connects (TCP on the address given, 127.0.0.1 by default, retrying for up to 10 s until the port listens)
or opens the outside end of a serial line in raw mode, prints "ready", then
reads until <bytes> bytes came. The first <bytes> - 1 of them (those the
test expects) may take up to <first> seconds in all, however the sender
spaces its writes; once they are in, a line quiet for <idle> seconds ends
the read (the last byte shows one too many). With <end> (bytes in
hexadecimal), the read ends as soon as they came: a receiver that wants only
the first record of a sender that goes on need not wait out <first>. Prints
what came as one line of hexadecimal digits. Exits 1 when it could not
connect.
"""
import os
import select
import socket
import sys
import termios
import time
import tty


def connect_tcp(where, seconds):
    host, _, port = where.rpartition(":")
    deadline = time.monotonic() + seconds
    while True:
        try:
            return socket.create_connection((host or "127.0.0.1", int(port)), timeout=seconds)
        except OSError:
            if time.monotonic() > deadline:
                return None
            time.sleep(0.02)


def read_until(read_chunk, fd, count, first, idle, end):
    # A pause between the sender's writes is no end of the data: only the
    # wait for a byte beyond the expected ones is cut short.
    deadline = time.monotonic() + first
    data = b""
    while len(data) < count and not (end and end in data):
        if data and len(data) >= count - 1:
            wait = idle
        else:
            wait = max(0.0, deadline - time.monotonic())
        ready, _, _ = select.select([fd], [], [], wait)
        if not ready:
            break
        chunk = read_chunk(count - len(data))
        if not chunk:
            break
        data += chunk
    return data


def main():
    kind, where, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    first, idle = float(sys.argv[4]), float(sys.argv[5])
    end = bytes.fromhex(sys.argv[6]) if len(sys.argv) > 6 else b""
    if kind == "tcp":
        sock = connect_tcp(where, 10.0)
        if sock is None:
            return 1
        print("ready", flush=True)
        data = read_until(sock.recv, sock.fileno(), count, first, idle, end)
        sock.close()
    else:
        fd = os.open(where, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd, termios.TCSANOW)
        print("ready", flush=True)
        data = read_until(lambda n: os.read(fd, n), fd, count, first, idle, end)
        os.close(fd)
    print(data.hex(), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
