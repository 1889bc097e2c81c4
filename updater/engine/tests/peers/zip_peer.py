#!/usr/bin/env python3
"""An independent reader and writer of ZIP archives for the backup tests.

  zip_peer.py list <archive>
      prints one line per member in archive order: name, method (stored or
      deflated), size, then "ok" after testing every member's CRC; fails on
      folder entries, encryption or a bad CRC.
  zip_peer.py make <archive> <name>=<text> ...
      writes an archive whose members have exactly these names (any text,
      "../x" and "/abs" included) and contents, deflated.
  zip_peer.py forge <archive> <name>|<content>[|<declared size>] ...
      writes an archive whose members have these names and contents, deflated:
      "text:<text>", "zeros:<count>" (that many zero bytes, streamed) or
      "file:<path>" (that file's bytes). With a declared size, the member's
      unpacked size in its local header and in the central directory says
      that number instead (its data and CRC stay those of the content).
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


def write_content(archive, name, content):
    kind, _, value = content.partition(":")
    info = zipfile.ZipInfo(name, (2026, 1, 2, 3, 4, 6))
    info.compress_type = zipfile.ZIP_DEFLATED
    with archive.open(info, "w") as member:
        if kind == "text":
            member.write(value.encode("latin-1"))
        elif kind == "file":
            with open(value, "rb") as source:
                member.write(source.read())
        elif kind == "zeros":
            chunk = bytes(1 << 20)
            left = int(value)
            while left > 0:
                member.write(chunk[: min(left, len(chunk))])
                left -= len(chunk)
        else:
            sys.exit("unknown content " + content)


def declare_sizes(path, declared):
    """Rewrites the unpacked size of each named member in both of its headers."""
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
        directory = archive.start_dir
    with open(path, "r+b") as raw:
        offset = directory
        for info in infos:
            raw.seek(offset)
            header = raw.read(46)
            name_length, extra_length, comment_length = struct.unpack("<HHH", header[28:34])
            if info.filename in declared:
                size = struct.pack("<I", declared[info.filename])
                raw.seek(offset + 24)
                raw.write(size)
                raw.seek(info.header_offset + 22)
                raw.write(size)
            offset += 46 + name_length + extra_length + comment_length


def forge_archive(path, members):
    declared = {}
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for member in members:
            fields = member.split("|")
            write_content(archive, fields[0], fields[1])
            if len(fields) > 2:
                declared[fields[0]] = int(fields[2], 0)
    declare_sizes(path, declared)


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "list":
        list_archive(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "deflate":
        compare_deflate(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == "forge":
        forge_archive(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) >= 3 and sys.argv[1] == "make":
        make_archive(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)
