#!/usr/bin/env python3
"""Decodes the flat form of an inspection script model, written from its
layout: tool definition count and block count (32-bit, most significant byte
first), each definition a type byte and its zero-terminated name, each block
a 32-bit line count and its zero-terminated lines.

Prints one line per item ("def <type> <name hex>", "block <line count>",
"line <hex>"); exits 1 when the bytes do not follow the layout exactly."""
import struct
import sys


def cstring(data, at):
    end = data.index(b"\0", at)
    return data[at:end], end + 1


def decode(data):
    out = []
    defs, blocks = struct.unpack_from(">II", data, 0)
    at = 8
    for _ in range(defs):
        (kind,) = struct.unpack_from(">B", data, at)
        name, at = cstring(data, at + 1)
        out.append("def %d %s" % (kind, name.hex()))
    for _ in range(blocks):
        (lines,) = struct.unpack_from(">I", data, at)
        at += 4
        out.append("block %d" % lines)
        for _ in range(lines):
            line, at = cstring(data, at)
            out.append("line %s" % line.hex())
    if at != len(data):
        raise ValueError("%d bytes left over" % (len(data) - at))
    return out


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        lines = decode(data)
    except (struct.error, ValueError) as error:
        print("malformed: %s" % error)
        return 1
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
