#!/usr/bin/env python3
"""An independent reader and writer of ZIP archives for the backup tests.

  zip_peer.py list <archive>
      prints one line per member in archive order: name, method (stored or
      deflated), size, then "ok" after testing every member's CRC; fails on
      folder entries, encryption or a bad CRC.
  zip_peer.py make <archive> <name>=<text> ...
      writes an archive whose members have exactly these names (any text,
      "../x" and "/abs" included) and contents, deflated.
  zip_peer.py deflate <archive>
      prints one line per member: its name and "same" when its stored bytes
      are exactly zlib's one-pass raw deflate of its content at the default
      level (what minizip writes for a deflated member), else "differs".
"""
import struct
import sys
import zipfile
import zlib


def list_archive(path):
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            if info.is_dir():
                sys.exit("folder entry " + info.filename)
            if info.flag_bits & 0x1:
                sys.exit("encrypted member " + info.filename)
            method = {zipfile.ZIP_STORED: "stored", zipfile.ZIP_DEFLATED: "deflated"}.get(info.compress_type, "other")
            print(info.filename, method, info.file_size)
        bad = archive.testzip()
        if bad is not None:
            sys.exit("bad CRC in " + bad)
    print("ok")


def compare_deflate(path):
    with zipfile.ZipFile(path) as archive, open(path, "rb") as raw:
        for info in archive.infolist():
            raw.seek(info.header_offset)
            local = raw.read(30)
            name_length, extra_length = struct.unpack("<HH", local[26:30])
            raw.seek(info.header_offset + 30 + name_length + extra_length)
            stored = raw.read(info.compress_size)
            packer = zlib.compressobj(zlib.Z_DEFAULT_COMPRESSION, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)
            expected = packer.compress(archive.read(info)) + packer.flush()
            print(info.filename, "same" if stored == expected else "differs")


def make_archive(path, members):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for member in members:
            name, _, text = member.partition("=")
            archive.writestr(zipfile.ZipInfo(name, (2026, 1, 2, 3, 4, 6)), text, zipfile.ZIP_DEFLATED)


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "list":
        list_archive(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "deflate":
        compare_deflate(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == "make":
        make_archive(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)
