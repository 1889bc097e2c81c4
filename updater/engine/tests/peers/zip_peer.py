#!/usr/bin/env python3
"""An independent reader and writer of ZIP archives for the backup tests.

  zip_peer.py list <archive>
      prints one line per member in archive order: name, method (stored or
      deflated), size, then "ok" after testing every member's CRC; fails on
      folder entries, encryption or a bad CRC.
  zip_peer.py make <archive> <name>=<text> ...
      writes an archive whose members have exactly these names (any text,
      "../x" and "/abs" included) and contents, deflated.
"""
import sys
import zipfile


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


def make_archive(path, members):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for member in members:
            name, _, text = member.partition("=")
            archive.writestr(zipfile.ZipInfo(name, (2026, 1, 2, 3, 4, 6)), text, zipfile.ZIP_DEFLATED)


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "list":
        list_archive(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == "make":
        make_archive(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)
