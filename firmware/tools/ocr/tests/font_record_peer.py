#!/usr/bin/env python3
"""Independent codec of the OCR font block, written from its record layout.

  font_record_peer.py pack IN.txt OUT.bin   records (one per line) -> font block
  font_record_peer.py unpack IN.bin         font block -> records (one per line)

A record line: character isPattern heightBits widthBits kind labelHex noticeHex
pieces feature0 ... feature49 (integers decimal, float bits and texts hex).
"""
import struct
import sys

RECORD = struct.Struct('>B3xIffI60s60sI50I')
HEADER = struct.Struct('>II')
assert RECORD.size == 344


def float_bits(value):
    return struct.unpack('>I', struct.pack('>f', value))[0]


def bits_float(bits):
    return struct.unpack('>f', struct.pack('>I', bits))[0]


def pack(text_path, out_path):
    records = []
    for line in open(text_path):
        fields = line.split()
        if not fields:
            continue
        character, is_pattern = int(fields[0]), int(fields[1])
        height, width = bits_float(int(fields[2], 16)), bits_float(int(fields[3], 16))
        kind = int(fields[4])
        label, notice = bytes.fromhex(fields[5]), bytes.fromhex(fields[6])
        pieces = int(fields[7])
        features = [int(f) for f in fields[8:58]]
        records.append(RECORD.pack(character, is_pattern, height, width, kind, label, notice, pieces, *features))
    body = b''.join(records)
    with open(out_path, 'wb') as out:
        out.write(HEADER.pack(1, len(body)) + body)


def unpack(in_path):
    data = open(in_path, 'rb').read()
    version, count = HEADER.unpack_from(data, 0)
    if version > 1 or count != len(data) - 8 or count % RECORD.size:
        sys.exit('bad font block')
    for offset in range(8, 8 + count, RECORD.size):
        fields = RECORD.unpack_from(data, offset)
        character, is_pattern, height, width, kind, label, notice, pieces = fields[:8]
        print(character, is_pattern, '%08x' % float_bits(height), '%08x' % float_bits(width), kind,
              label.hex(), notice.hex(), pieces, *fields[8:])


if __name__ == '__main__':
    if sys.argv[1] == 'pack':
        pack(sys.argv[2], sys.argv[3])
    else:
        unpack(sys.argv[2])
