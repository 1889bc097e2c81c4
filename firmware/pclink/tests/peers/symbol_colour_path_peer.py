#!/usr/bin/env python3
"""The PC program's side of the barcode, colour-match, average-colour, bead
and profile runs: each request is built with struct from its message layout
(big-endian fields of the byte requests, words of the word requests), and
the reply expected is laid out the same way from the result fields the test
read from the tool itself ("<" for the fields the sensor writes least
significant byte first).

    symbol_colour_path_peer.py PORT runs CASES.json

Uses pc_client's codec for the frame and the variants and its scenario
runner; every wait is bounded."""
import json
import struct
import sys

import pc_client
from pc_client import Link, check

WORDS, BYTES = 0x2003, 0x2011


def bits(value):
    return struct.unpack(">i", struct.pack(">f", value))[0]


# ---- Requests: (tag, elements) ----

def barcode_request(q):
    return WORDS, list(q["settings"]) + [q["count"]] + list(q["types"])


def colormatch_request(q):
    words = [q.get("count", len(q["regions"]))]
    for shape, a, b, c, d, f1, f2, f3 in q["regions"]:
        words += [shape, a, b, c, d, bits(f1), bits(f2), bits(f3)]
    return WORDS, words + list(q["settings"])


def area_records(records):
    out = struct.pack(">i", len(records))
    for shape, a, b, c, d, rotation in records:
        out += struct.pack(">5i8xf", shape, a, b, c, d, rotation)
    return out


def avgcolor_request(q):
    data = area_records(q["regions"]) + struct.pack(">i2B", q["space"], *q["reject"])
    return BYTES, list(data)


def bead_request(q):
    points = q["points"]
    data = struct.pack(">i", q.get("count", len(points)))
    data += b"".join(struct.pack(">ff", x, y) for x, y in points)
    data += struct.pack(">f", q["span"]) + area_records(q["masks"])
    data += struct.pack(">fif", q["rate"], q["colour"], q["widths"][0])
    data += struct.pack(">fi5B", q["widths"][1], q["threshold_type"], *q["levels"])
    if "count" not in q and not q["masks"]:
        check(len(data) == 37 + 8 * len(points), "bead request of %d bytes" % len(data))
    return BYTES, list(data)


def profile_request(q):
    v = q["values"]
    if q["type"] == 1:
        ribbon = struct.pack(">i7f32x", q["type"], *v)
    else:
        ribbon = struct.pack(">i5f2i3f20x", q["type"], *v[:5], int(v[5]), int(v[6]), *v[7:])
    check(len(ribbon) == 64, "ribbon record of %d bytes" % len(ribbon))
    data = ribbon + struct.pack(">4i", *q["settings"])
    check(len(data) == 80, "profile request of %d bytes" % len(data))
    return BYTES, list(data)


# ---- Replies: (bytes expected, spans of the bytes not compared) ----

def barcode_reply(r):
    words = list(r["head"])
    for s in r["symbols"]:
        data = bytes.fromhex(s["data"])
        padded = data + bytes(-len(data) % 4)
        words += [s["type"], len(data)]
        words += list(struct.unpack(">%di" % (len(padded) // 4), padded))
        words += [bits(v) for v in s["corners"]] + list(s["dimensions"])
        words += [bits(v) for v in s["quality"]] + [s["symbol_type"], s["read_status"]]
    # Word 1 is the run's execution time.
    return struct.pack(">%di" % len(words), *words), [(4, 8)]


def colormatch_reply(r):
    return struct.pack(">10i", *r["fields"]) + bytes.fromhex(r["annotation"]), []


def avgcolor_reply(r):
    out = struct.pack(">2i", r["success"], r["status"]) + struct.pack("<f", 0)
    for average, deviation in r["channels"]:
        out += struct.pack(">i", average) + struct.pack("<f", deviation)
    if r["channels"][0][1] == 1.5:
        check(out[16:20] == bytes.fromhex("0000c03f"), "a deviation of 1.5 written as %s" % out[16:20].hex())
    # Offset 8 is the execution time.
    return out + bytes.fromhex(r["annotation"]), [(8, 12)]


def bead_region(region):
    length, (x, y) = region
    return struct.pack("<3f", length, x, y)


def bead_reply(r):
    out = struct.pack(">2i", r["success"], r["status"]) + struct.pack("<3f", *r["widths"]) + bytes([r["threshold"]])
    for g in r["groups"]:
        out += struct.pack(">i", g["count"]) + struct.pack("<f", g["total"])
        out += struct.pack(">2i", g["shortest_index"], g["longest_index"])
        out += b"".join(bead_region(region) for region in g["regions"])
        out += bead_region(g["shortest"]) + bead_region(g["longest"])
    out += struct.pack(">i", len(r["points"])) + b"".join(struct.pack("<2f", x, y) for x, y in r["points"])
    return out + bytes.fromhex(r["annotation"]), []


def profile_reply(r):
    success, status, tool_type, found = r["head"]
    mid, start, end, worst, centre, smallest, largest = [struct.pack("<2f", x, y) for x, y in r["points"]]
    out = struct.pack(">2I", success, status) + struct.pack("<f", 0) + struct.pack(">2i", tool_type, found)
    out += struct.pack("<f", r["fit"]) + mid + start + end + struct.pack("<3f", *r["line"]) + worst
    out += centre + struct.pack("<8f", *r["circle"]) + smallest + largest
    check(len(out) == 124, "profile head of %d bytes" % len(out))
    # Offset 8 is the execution time.
    return out + bytes.fromhex(r["annotation"]), [(8, 12)]


RUNS = {
    "barcode": (1234, barcode_request, barcode_reply, WORDS, 6),
    "colormatch": (1290, colormatch_request, colormatch_reply, BYTES, 40),
    "avgcolor": (1308, avgcolor_request, avgcolor_reply, BYTES, 60),
    "bead": (1309, bead_request, bead_reply, BYTES, 141),
    "profile": (1348, profile_request, profile_reply, BYTES, 124),
}


def reply_bytes(tag, values):
    return struct.pack(">%di" % len(values), *values) if tag == WORDS else bytes(values)


def masked(data, spans):
    data = bytearray(data)
    for start, end in spans:
        data[start:end] = bytes(end - start)
    return bytes(data)


def scenario_runs(port, case_file):
    with open(case_file) as cases:
        runs = json.load(cases)
    link = Link(port)
    for case in runs:
        msg_id, build_request, build_reply, reply_tag, refusal = RUNS[case["run"]]
        tag, elements = build_request(case["request"])
        if case["cut"]:
            elements = elements[:-case["cut"]]
        elements = elements + [0] * case["extra"]
        if case["tag"] is not None:
            tag = case["tag"]
        got = link.ask(msg_id, tag, elements)
        raw = reply_bytes(reply_tag, got.value)
        if case["result"] == "any":
            # Values no tool can work with: the run's results or its failure.
            check((got.id, got.tag) == (msg_id, reply_tag) and got.status in (0, 2) and
                  len(raw) >= refusal * (4 if reply_tag == WORDS else 1), "%s: %r" % (case["what"], got))
            continue
        check((got.id, got.status, got.tag) == (msg_id, case["status"], reply_tag),
              "%s: expected status %d, got %r" % (case["what"], case["status"], got))
        if case["status"] != 0:
            want, spans = bytes(refusal * (4 if reply_tag == WORDS else 1)), []
        else:
            want, spans = build_reply(case["result"])
        check(len(raw) == len(want) and masked(raw, spans) == masked(want, spans),
              "%s: got %s, expected %s" % (case["what"], raw.hex(), want.hex()))
    link.close()


if __name__ == "__main__":
    # pc_client runs the scenario: its frame, its reports, its exit codes.
    pc_client.scenario_runs = scenario_runs
    sys.exit(pc_client.main(sys.argv))
