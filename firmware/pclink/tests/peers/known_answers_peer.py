#!/usr/bin/env python3
"""The PC program's side of the one-shot runs, checked against answers known
without the sensor's tools: the test paints pictures whose edges, discs,
patches and symbols it knows by construction and names the figures each
reply must carry, each within a tolerance. The requests are built by the
other peers' builders (struct, from the message layouts); the replies are
read here field by field from the same layouts.

    known_answers_peer.py PORT runs CASES.json

Each case: "what", "run", "request" (the run's request fields) and
"expect", a list of [field, value, tolerance]; a value may be a list,
compared element by element."""
import colorsys
import json
import struct
import sys

import pc_client
from blob_and_pattern_client import blob_request, pattern_request
from pc_client import Link, check, float_bits
from symbol_colour_path_peer import avgcolor_request, barcode_request, colormatch_request, profile_request

BYTES, WORDS = 0x2011, 0x2003


def path_request(q):
    return q["tag"], list(q["words"]) + [float_bits(f) for f in q.get("floats", [])]


class Reader:
    """Fields of a byte reply in order, each in its own byte order."""

    def __init__(self, data):
        self.data = bytes(data)
        self.at = 0

    def take(self, form):
        values = struct.unpack_from(form, self.data, self.at)
        self.at += struct.calcsize(form)
        return values if len(values) > 1 else values[0]


def sign(mark):
    return 1 if mark > 0 else -1 if mark < 0 else 0


def edge_reply(data):
    r = Reader(data)
    b2d, d2b, total, p, s, n, success = r.take("<6HB")
    r.at += p + s
    edges = [r.take("<bff") for _ in range(n)]
    # In scan order, and where they lie whatever the order.
    return {"b2d": b2d, "d2b": d2b, "total": total, "success": success,
            "edges": [[sign(m), x, y] for m, x, y in edges], "points_by_y": sorted(([x, y] for _, x, y in edges), key=lambda p: p[1])}


def object_reply(data):
    r = Reader(data)
    bright, dark, total = r.take("<3H")
    widths = list(r.take("<4f"))
    p, s, n, success = r.take("<3HB")
    r.at += p + s
    objects = [list(r.take("<Bfff")) for _ in range(n)]
    return {"bright": bright, "dark": dark, "total": total, "widths": widths, "success": success,
            "objects": objects}


def blob_record(r):
    area, *rest = r.take("<I18f")
    # area, centroid, bounding box corners
    return [area] + list(rest[:6])


def blob_reply(data):
    r = Reader(data)
    count, total = r.take("<II")
    largest, smallest = blob_record(r), blob_record(r)
    largest_index, smallest_index, success, threshold, status = r.take("<iiBBi")
    blobs = sorted((blob_record(r) for _ in range(count)), key=lambda b: -b[0])
    return {"count": count, "total": total, "largest": largest, "smallest": smallest, "success": success,
            "threshold": threshold, "blobs": blobs, "length": len(data)}


def pattern_reply(data):
    r = Reader(data)
    success, level, status, count, low, high, tx, ty = r.take("<BBIBBBff")
    matches = [r.take("<4f") for _ in range(count)]
    places = sorted([x, y] for _, x, y, _ in matches)
    return {"success": success, "count": count, "percents": [m[3] for m in matches], "places": places,
            "shifts": [[b[0] - a[0], b[1] - a[1]] for a, b in zip(places, places[1:])],
            # The offset from the reference point (0, 0) of the run: a match's place.
            "translation": [tx, ty],
            "translation_in_places": int(any(abs(tx - x) < 0.5 and abs(ty - y) < 0.5 for x, y in places))}


def barcode_reply(words):
    raw = struct.pack(">%di" % len(words), *words)
    success, _, found, exceeded, generic, count = words[:6]
    at = 6
    symbols = []
    for _ in range(count):
        kind, length = words[at], words[at + 1]
        at += 2
        text = raw[4 * at:4 * at + length].decode("latin-1")
        at += (length + 3) // 4
        corners = struct.unpack(">8f", raw[4 * at:4 * at + 32])
        at += 8 + 2 + {2: 17, 3: 19, 4: 19}.get(kind, 0)
        symbols.append({"kind": kind, "text": text, "centre": [sum(corners[0::2]) / 4, sum(corners[1::2]) / 4],
                        "symbol_type": words[at], "read_status": words[at + 1]})
        at += 2
    check(at == len(words), "barcode reply of %d words, %d read" % (len(words), at))
    fields = {"success": success, "found": found, "count": count}
    for i, s in enumerate(symbols):
        fields.update({"%s%d" % (k, i): v for k, v in s.items()})
    return fields


def colormatch_reply(data):
    fields = struct.unpack_from(">10i", bytes(data))
    return {"match": fields[0], "percent": fields[1], "status": fields[6], "success": fields[7]}


def avgcolor_reply(data):
    r = Reader(data)
    success, status = r.take(">2i")
    r.at += 4
    channels = [[r.take(">i"), r.take("<f")] for _ in range(6)]
    names = ["red", "green", "blue", "hue", "saturation", "intensity"]
    return dict({"success": success, "status": status}, **dict(zip(names, channels)))


def profile_reply(data):
    r = Reader(data)
    success, status = r.take(">2i")
    r.at += 4
    tool_type, found = r.take(">2i")
    fit = r.take("<f")
    mid, start, end = [list(r.take("<2f")) for _ in range(3)]
    angle, length, worst = r.take("<3f")
    r.at += 8
    centre = list(r.take("<2f"))
    radius = r.take("<f")
    # Where the line lies: its direction folded into [0, 180).
    return {"success": success, "found": found, "tool_type": tool_type, "mid": mid, "direction": angle % 180.0,
            "length": length, "centre": centre, "radius": radius}


# run: message id, request builder, reply tag, reply reader
RUNS = {
    "edge": (1130, path_request, BYTES, edge_reply),
    "edge_arc": (1301, path_request, BYTES, edge_reply),
    "object": (1131, path_request, BYTES, object_reply),
    "object_arc": (1302, path_request, BYTES, object_reply),
    "blob": (1133, lambda q: (BYTES, blob_request(q)), BYTES, blob_reply),
    "pattern": (1152, lambda q: (0x2012, pattern_request(q)), BYTES, pattern_reply),
    "barcode": (1234, barcode_request, WORDS, barcode_reply),
    "colormatch": (1290, colormatch_request, BYTES, colormatch_reply),
    "avgcolor": (1308, avgcolor_request, BYTES, avgcolor_reply),
    "profile": (1348, profile_request, BYTES, profile_reply),
}

REPLY_IDS = {1301: 1130, 1302: 1131}


def close(got, want, tolerance):
    if isinstance(want, list):
        return isinstance(got, list) and len(got) == len(want) and all(
            close(g, w, tolerance) for g, w in zip(got, want))
    if isinstance(want, str):
        return got == want
    return abs(got - want) <= tolerance


def hsv(rgb):
    """Hue in degrees and saturation in percent of a colour, from python's
    own conversion, for the cases that name a colour instead of figures."""
    h, s, _ = colorsys.rgb_to_hsv(*(c / 255.0 for c in rgb))
    return [h * 360.0, s * 100.0]


def scenario_runs(port, case_file):
    with open(case_file) as cases:
        runs = json.load(cases)
    link = Link(port)
    for case in runs:
        msg_id, build, reply_tag, read = RUNS[case["run"]]
        tag, elements = build(case["request"])
        got = link.ask(msg_id, tag, elements)
        check((got.id, got.status, got.tag) == (REPLY_IDS.get(msg_id, msg_id), 0, reply_tag),
              "%s: %r" % (case["what"], got))
        fields = read(got.value)
        if "colour" in case:
            hue, saturation = hsv(case["colour"])
            case["expect"] += [["hue", [round(hue), 0], 1], ["saturation", [round(saturation), 0], 1]]
        for name, want, tolerance in case["expect"]:
            check(name in fields and close(fields[name], want, tolerance),
                  "%s: %s is %r, expected %r within %r" % (case["what"], name, fields.get(name), want, tolerance))
    link.close()


if __name__ == "__main__":
    pc_client.scenario_runs = scenario_runs
    sys.exit(pc_client.main(sys.argv))
