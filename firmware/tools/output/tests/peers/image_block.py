#!/usr/bin/env python3
"""Reads an image block as a receiver of the image export gets it.

    image_block.py <block file> <bmp file>

The block is a 32-byte header, big-endian: BMP size, frame number, "LMSX",
file format, 16 zero bytes; then the BMP file. Prints one line:
"<size> <frame> <magic> <format> <zeros> <trailing> <bits> <width> <height>"
(zeros: 1 when bytes 16-31 are all zero; trailing: bytes after the BMP;
bits, width, height from the BMP's own headers) and writes the BMP to
<bmp file> for other readers.
"""
import struct
import sys


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    size, frame, magic, fmt = struct.unpack(">II4sI16x", data[:32])
    zeros = 1 if data[16:32] == bytes(16) else 0
    bmp = data[32:32 + size]
    width, height = struct.unpack("<ii", bmp[18:26])
    (bits,) = struct.unpack("<H", bmp[28:30])
    with open(sys.argv[2], "wb") as f:
        f.write(bmp)
    print(size, frame, magic.decode("ascii", "replace"), fmt, zeros, len(data) - 32 - size, bits, width, height)
    return 0


if __name__ == "__main__":
    sys.exit(main())
