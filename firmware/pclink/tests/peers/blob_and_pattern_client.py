#!/usr/bin/env python3
"""The PC program's side of the blob run and the two pattern searches, with
the request and reply layouts written here from the message tables with
struct ('<' and '>' per field as the tables give them).

    blob_and_pattern_client.py PORT SCENARIO [ARGS...]

The codec of the command port is pc_client.py's."""
import json
import struct
import sys

from pc_client import Failure, Link, check, expect, float_bits


def signed(word):
    return struct.unpack(">i", struct.pack(">I", word & 0xFFFFFFFF))[0]


def float_word(value):
    return signed(float_bits(value))


# ---- Blob run ----

def blob_request(r):
    out = struct.pack("<IIBBBBB", r["min_size"], r["max_size"], r["threshold"], r["reject"], r["type"],
                      r["discard_edges"], len(r["regions"]))
    for shape, *values in r["regions"]:
        out += struct.pack("<B" + ("4h" if shape == 0 else "4H") + "3f", shape, *values)
    out += struct.pack("<BBBBIBBB", r["threshold_type"], r["adaptive_high"], r["adaptive_low"], r["fill_holes"],
                       r["max_hole"], r["optional_stats"], r["annotate"], len(r["morphology"]))
    out += bytes(r["morphology"])
    out += struct.pack("<BBB", r["remote_teach"], r["smoothing"], len(r["probes"]))
    for hue, saturation, intensity, shape, a, b, c, d, rotation in r["probes"]:
        # Tolerances little-endian, the area-region record big-endian.
        out += struct.pack("<HBxBx", hue, saturation, intensity) + struct.pack(">5i8xf", shape, a, b, c, d, rotation)
    f = r["filters"]
    out += struct.pack(">ifffiiiii", f["find"], *f["reference"], f["angle"], f["force_absolute"], f["rotation"],
                       f["use_area"], f["area_min"], f["area_max"])
    for use, low, high in f["ranges"]:
        out += struct.pack(">iff", use, low, high)
    out += struct.pack(">ii", f["sort_order"], f["sort_direction"])
    return list(out)


def blob_record(values):
    return struct.pack("<I18f", values[0], *values[1:])


def blob_reply(r):
    out = struct.pack("<II", len(r["blobs"]), r["total"]) + blob_record(r["largest"]) + blob_record(r["smallest"])
    out += struct.pack("<iiBBi", r["largest_index"], r["smallest_index"], r["success"], r["threshold"] & 0xFF,
                       r["status"])
    out += b"".join(blob_record(b) for b in r["blobs"])
    out += b"".join(struct.pack("<3I", *p) for p in r["probes"])
    out += bytes.fromhex(r["annotation"])
    return out + struct.pack(">9i", *r["flags"]) + bytes(104)


# ---- Pattern find ----

def pattern_request(r):
    shape, a, b, c, d, *floats = r["region"]
    halves = []
    for value in floats:
        bits = float_bits(value)
        halves += [bits & 0xFFFF, bits >> 16]
    return (list(r["search"]) + [r["type"], r["count"], r["acceptance"], r["tolerance"], r["rotation"],
                                 r["regions"], shape] + [v & 0xFFFF for v in (a, b, c, d)] + halves)


def pattern_reply(r):
    out = struct.pack("<BBIBBBff", r["success"], r["level"], r["status"], len(r["matches"]), r["min"], r["max"],
                      r["tx"], r["ty"])
    return out + b"".join(struct.pack("<4f", *m) for m in r["matches"])


# ---- Geometric find ----

def geo_request(r):
    words = list(r["search"]) + [r["type"], r["count"], r["acceptance"], float_word(r["scales"][0]),
                                 float_word(r["scales"][1]), r["adaptive"], r["threshold"], r["ccw"], r["cw"],
                                 r["extra_length"], r["extra"], r["missing_length"], r["missing"],
                                 r["reference_length"], r["upper"], r["lower"], r["max_time"], len(r["regions"])]
    for shape, a, b, c, d, *floats in r["regions"]:
        words += [shape, a, b, c, d] + [float_word(f) for f in floats]
    return words


def upper_word(value):
    """The first word of a double laid out most significant byte first."""
    return struct.unpack(">ii", struct.pack(">d", value))[0]


def edge_words(edges):
    """The edge list encoded with code 2: the row count, then per row its
    number, its point count and per point column << 16 | strength."""
    rows = []
    for row, column, strength in edges:
        if not rows or rows[-1][0] != row:
            rows.append((row, []))
        rows[-1][1].append(signed(((column & 0xFFFF) << 16) | (strength & 0xFFFF)))
    words = [2, len(rows)]
    for row, points in rows:
        words += [row, len(points)] + points
    return words


def geo_reply(r):
    words = [r["success"], len(r["matches"]), r["min"], r["max"], r["status"], r["level"], upper_word(r["tx"]),
             upper_word(r["ty"]), r["threshold"], *r["after_threshold"], float_word(r["angular_resolution"]),
             r["adaptive"], r["upper"], r["exceeded"], r["after_exceeded"]]
    for angle, x, y, percent, scale, aux, extra, missing, oof in r["matches"]:
        words += [float_word(angle), float_word(x), float_word(y), float_word(percent), float_word(scale), aux, extra,
                  missing, oof]
    return words + edge_words(r["edges"])


# kind: request builder, request tag, reply tag, reply builder, refusal length
KINDS = {
    "blob": (blob_request, 0x2011, 0x2011, lambda r: list(blob_reply(r)), 174),
    "pattern": (pattern_request, 0x2012, 0x2011, lambda r: list(pattern_reply(r)), 17),
    "geo": (geo_request, 0x2003, 0x2003, geo_reply, 17),
}


def scenario_runs(port, case_file):
    """Cases from a JSON file: the request's fields, elements set over it,
    how it is cut or lengthened, and the reply's fields as the test read them from the tool
    (none for a refusal, which is zero-filled)."""
    with open(case_file) as cases:
        runs = json.load(cases)
    link = Link(port)
    for case in runs:
        build, tag, reply_tag, lay_out, refusal = KINDS[case["kind"]]
        value = build(case["request"])
        if "length" in case:
            check(len(value) == case["length"], "%s: request of %d elements" % (case["what"], len(value)))
        for index, element in case.get("set", []):
            value[index] = element
        if "cut" in case:
            value = value[:case["cut"]]
        value += [0] * case.get("extra", 0)
        got = link.ask(case["id"], case.get("tag", tag), value)
        expect(got, case["reply_id"], case["status"], reply_tag)
        want = lay_out(case["reply"]) if "reply" in case else [0] * refusal
        check(got.value == want, "%s: got %r, expected %r" % (case["what"], got.value, want))
    link.close()


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    scenario = globals().get("scenario_" + argv[2])
    if scenario is None:
        print("no scenario " + argv[2])
        return 2
    try:
        scenario(int(argv[1]), *argv[3:])
    except (Failure, OSError, struct.error, KeyError) as failure:
        print("%s: %s" % (argv[2], failure))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
