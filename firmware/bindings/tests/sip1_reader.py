#!/usr/bin/env python3
"""A PC's reader of the image channel (comm port SIP1): connects to the
sensor, reads framed messages until it has seen a number of end marks
(message 1320) and prints one line per message, decoded independently of
the firmware's own code:

  <type> <payload length> <fields...>

Images print their dimensions, their parameter words and whether the pixels
equal the grey values of a BMP file; scripts print their length and whether
they hold each of the given texts (has0, has1, ...); annotations print their words, name and
byte count. A frame whose payload is not used up exactly is reported as
"leftover <n>".

usage: sip1_reader.py PORT END_MARKS BMP [TEXT...]
"""
import socket
import struct
import sys
import time

TIMEOUT_SECONDS = 20


def read_exactly(sock, count):
    data = bytearray()
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise EOFError("connection closed after %d of %d bytes" % (len(data), count))
        data += chunk
    return bytes(data)


class Payload:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def u32(self):
        (value,) = struct.unpack_from(">I", self.data, self.at)
        self.at += 4
        return value

    def variant(self):
        (tag,) = struct.unpack_from(">H", self.data, self.at)
        self.at += 2
        if tag == 40:  # 64-bit unsigned, high word first
            high, low = struct.unpack_from(">II", self.data, self.at)
            self.at += 8
            return tag, (high << 32) | low
        (count,) = struct.unpack_from(">I", self.data, self.at)
        self.at += 4
        if tag == 0x2013:  # 32-bit unsigned words
            words = list(struct.unpack_from(">%dI" % count, self.data, self.at))
            self.at += 4 * count
            return tag, words
        if tag in (0x2011, 30):  # bytes, text
            value = self.data[self.at:self.at + count]
            self.at += count
            return tag, value
        raise ValueError("variant tag %#x not expected" % tag)

    def leftover(self):
        return len(self.data) - self.at


def connect(port):
    """The sensor listens once its port's task runs: try again until then."""
    deadline = time.monotonic() + TIMEOUT_SECONDS
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT_SECONDS)
        except ConnectionRefusedError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.01)


def bmp_grey(path):
    """The pixels of a 24-bit BMP whose channels are equal, rows top down."""
    with open(path, "rb") as stream:
        data = stream.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    bits, = struct.unpack_from("<H", data, 28)
    if bits != 24:
        raise ValueError("not a 24-bit BMP")
    row_bytes = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        stored = abs(height) - 1 - y if height > 0 else y
        row = data[offset + stored * row_bytes: offset + stored * row_bytes + width * 3]
        rows.append(row[0::3])
    return width, abs(height), b"".join(rows)


def describe(kind, payload, bmp, texts):
    fields = []
    if kind in (1188, 1191):
        xpos = payload.u32()
        payload.variant()
        xdim, ydim = payload.u32(), payload.u32()
        _, words = payload.variant()
        _, pixels = payload.variant()
        width, height, grey = bmp
        equal = (xdim, ydim) == (width, height) and pixels == grey
        fields = ["x=%d" % xpos, "%dx%d" % (xdim, ydim), "words=%s" % ",".join(map(str, words)),
                  "pixels=%d" % len(pixels), "equal=%d" % equal]
    elif kind in (1190, 1193):
        event, length = payload.u32(), payload.u32()
        _, words = payload.variant()
        _, script = payload.variant()
        fields = ["event=%d" % event, "length=%d" % length, "words=%s" % ",".join(map(str, words)),
                  "bytes=%d" % len(script)]
        fields += ["has%d=%d" % (i, text.encode() in script) for i, text in enumerate(texts)]
    elif kind in (1318, 1320):
        _, words = payload.variant()
        fields = ["words=%s" % ",".join(map(str, words))]
    elif kind == 1319:
        event, xpos = payload.u32(), payload.u32()
        _, words = payload.variant()
        _, name = payload.variant()
        _, data = payload.variant()
        fields = ["event=%d" % event, "x=%d" % xpos, "words=%s" % ",".join(map(str, words)),
                  "name=%s" % name.rstrip(b"\0").decode(), "bytes=%d" % len(data)]
    if payload.leftover():
        fields.append("leftover %d" % payload.leftover())
    return fields


def main():
    port, end_marks, bmp_path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    texts = sys.argv[4:]
    bmp = bmp_grey(bmp_path)
    sock = connect(port)
    print("connected", flush=True)
    seen = 0
    while seen < end_marks:
        kind, length = struct.unpack(">II", read_exactly(sock, 8))
        payload = Payload(read_exactly(sock, length))
        print(" ".join([str(kind), str(length)] + describe(kind, payload, bmp, texts)), flush=True)
        if kind == 1320:
            seen += 1
    sock.close()


if __name__ == "__main__":
    main()
