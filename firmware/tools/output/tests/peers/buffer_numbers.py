#!/usr/bin/env python3
"""Expected texts of the output buffer's number formats, built independently.

Each argument is KIND:HEX, HEX being the 32-bit pattern of the value (an int
for KIND "int", a single-precision float otherwise). One line per argument.
"""
import struct
import sys


def as_float32(bits):
    return struct.unpack('<f', struct.pack('<I', bits))[0]


def as_int32(bits):
    return struct.unpack('<i', struct.pack('<I', bits))[0]


def clamped(v, bound):
    return bound if v < 0 or v >= bound else v


FORMATS = {
    'f2': lambda v: '%-.2f' % v,
    'f1d': lambda v: '%-.1f' % clamped(v, 99999999.9),
    'f2d': lambda v: '%-.2f' % clamped(v, 999.99),
    'f3d': lambda v: '%-.3f' % v,
    'f86d': lambda v: '%-.6f' % clamped(v, 999999999.999999),
    'f6': lambda v: '%-.6f' % v,
    'g': lambda v: '%g' % v,
    'g7': lambda v: '%7g' % v,
    'angle': lambda v: '0.00' if v < -180.0 or v > 180.0 else '%-.2f' % v,
}


def main():
    for arg in sys.argv[1:]:
        kind, bits = arg.split(':')
        bits = int(bits, 16)
        if kind == 'int':
            print('%d' % as_int32(bits))
        else:
            print(FORMATS[kind](as_float32(bits)))


if __name__ == '__main__':
    main()
