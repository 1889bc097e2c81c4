#!/usr/bin/env python3
"""Persistence archive files (map .NVM, data .NVA/.NVB), big-endian, written
and read with python's struct, independently of the updater's code.

  nvm_peer.py write <folder> <name> <json>
      json: {"version": [0,0,0],             map header version
             "map": [[tag, size], ...],      map records in order ("map": null: no map file)
             "header": {...},                optional overrides of map header fields
             "A": {"generation": 5, "values": [...], "version": [...], "pad": 0}, "B": {...}}
      values are integers (4 bytes) or strings (padded with zeros to the record's
      size; "hex:..." for raw bytes). "pad" appends bytes to the data file.
  nvm_peer.py read <folder> <name>
      prints the map header, then for each data file its header and each
      record as tag=hex of its value.
"""
import json
import os
import struct
import sys


def value_bytes(value, size):
    if isinstance(value, int):
        return struct.pack(">i", value)
    if value.startswith("hex:"):
        return bytes.fromhex(value[4:])
    raw = value.encode("ascii")
    return raw + b"\0" * (size - len(raw))


def write(folder, name, spec):
    base = os.path.join(folder, name)
    records = spec.get("map") or spec["records"]
    version = spec.get("version", [0, 0, 0])
    total = sum(size for _, size in records)
    if spec.get("map") is not None:
        header = {"magic": 0xAAAA0001, "entries": len(records),
                  "tag": max(len(tag) + 1 for tag, _ in records),
                  "value": max(size for _, size in records), "sum": total}
        header.update(spec.get("header", {}))
        with open(base + ".NVM", "wb") as f:
            f.write(struct.pack(">8I", header["magic"], *version, header["entries"], header["tag"],
                                header["value"], header["sum"]))
            for tag, size in records:
                f.write(struct.pack(">II", len(tag) + 1, size) + tag.encode("ascii") + b"\0")
    for which in ("A", "B"):
        data = spec.get(which)
        if data is None:
            continue
        body = b"".join(value_bytes(v, size) for v, (_, size) in zip(data["values"], records))
        with open(base + ".NV" + which, "wb") as f:
            f.write(struct.pack(">7I", 0xBBBB0001, *data.get("version", version), len(records),
                                data["generation"], len(body)))
            f.write(body + b"\0" * data.get("pad", 0))


def read(folder, name):
    base = os.path.join(folder, name)
    with open(base + ".NVM", "rb") as f:
        raw = f.read()
    header = struct.unpack(">8I", raw[:32])
    print("map %08X %d.%d.%d entries=%d tag=%d value=%d sum=%d" % header)
    records, at = [], 32
    for _ in range(header[4]):
        tag_size, size = struct.unpack(">II", raw[at:at + 8])
        records.append((raw[at + 8:at + 8 + tag_size].rstrip(b"\0").decode("ascii"), size))
        at += 8 + tag_size
    for which in ("A", "B"):
        path = base + ".NV" + which
        if not os.path.exists(path):
            print(which, "missing")
            continue
        with open(path, "rb") as f:
            data = f.read()
        magic, v1, v2, v3, count, generation, total = struct.unpack(">7I", data[:28])
        ok = magic == 0xBBBB0001 and len(data) == 28 + total
        print("%s %08X %d.%d.%d entries=%d generation=%d sum=%d %s" % (
            which, magic, v1, v2, v3, count, generation, total, "valid" if ok else "invalid"))
        at = 28
        for tag, size in records:
            print("  %s=%s" % (tag, data[at:at + size].hex()))
            at += size


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3], json.loads(sys.argv[4]))
    elif len(sys.argv) == 4 and sys.argv[1] == "read":
        read(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
