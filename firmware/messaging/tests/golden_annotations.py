#!/usr/bin/env python3
"""Tool annotation bytes written from the format's description alone, as a
peer of the firmware's encoders: integers least significant byte first
('<I', '<H', '<i'), floats most significant byte first ('>f'), display
heights computed in single precision. Prints one line per case: its name and
its bytes in hexadecimal. AnnotationGoldenTest builds the same cases with the
firmware's classes and compares."""
import math
import struct


def f32(x):
    """x rounded to single precision."""
    return struct.unpack('<f', struct.pack('<f', x))[0]


def u32(v):
    return struct.pack('<I', v)


def u16(v):
    return struct.pack('<H', v & 0xFFFF)


def i32(v):
    return struct.pack('<i', v)


def flt(v):
    return struct.pack('>f', v)


def streak_list(runs):
    return u32(len(runs)) + b''.join(u16(r) + u16(f) + u16(l) for r, f, l in runs)


def image_point_list(points):
    return u32(len(points)) + b''.join(u16(x) + u16(y) for x, y in points)


def float_point_list(points):
    return u32(len(points)) + b''.join(flt(x) + flt(y) for x, y in points)


def int_list(values):
    return u32(len(values)) + b''.join(i32(v) for v in values)


def histogram(values):
    return b''.join(u32(v) for v in values)


def colour_model(mean, bins):
    """bins: {(red bin, green bin): count}; listed green bin by green bin,
    red bins rising within one."""
    ordered = sorted(bins.items(), key=lambda item: (item[0][1], item[0][0]))
    out = bytes([mean]) + u32(len(ordered))
    for (red, green), count in ordered:
        out += bytes([red, green]) + u32(count)
    assert len(out) == 5 + 6 * len(ordered)
    return out


def truncate(x):
    return min(int(x), 0xFFFFFFFF) if x > 0 else 0


def display_heights(counts, n, last_bucket):
    """counts: {bucket: count}. Three passes of the 3-bucket mean, then
    80 x v / max + 20 x ln(v) / ln(max), all in single precision."""
    a = [counts.get(i, 0) for i in range(n)]
    for _ in range(3):
        b = []
        for i in range(n):
            total, k = 0.0, 0
            for j in (i - 1, i, i + 1):
                if 0 <= j < n:
                    total = f32(total + f32(a[j]))
                    k += 1
            b.append(truncate(f32(total / k)))
        a = b
    top = 0.0
    for v in a:
        top = max(top, f32(v))
    if not top > 1.0:
        return [0] * n
    log_top = f32(math.log(top))
    out = list(a)
    for i in range(n):
        j = n - 1 if last_bucket and n >= 4 and i >= n - 4 else i
        v = f32(out[j])
        log_v = f32(math.log(v)) if v > 4.0 else 0.0
        out[i] = truncate(f32(f32(f32(80.0 * v) / top) + f32(f32(20.0 * log_v) / log_top)))
    return out


# Histogram contents shared with the C++ side of the cases.
GREY_SPIKE = {10: 900}
GREY_SATURATED = {100: 300, 254: 40, 255: 5000}
COLOUR_RED = {10: 900}
COLOUR_GREEN = {200: 9}
COLOUR_BLUE = {255: 1000}
COLOUR_HUE = {0: 50, 359: 60}
COLOUR_SATURATION = {100: 77}
COLOUR_INTENSITY = {0: 1234, 128: 4}
MODEL_BINS = {(0, 40): 0xFFFFFFFF, (5, 2): 1000, (63, 2): 7}
BEAD_HISTOGRAM = {50: 640, 51: 12}
BLOB_HISTOGRAM = {3: 17}


def grey(counts):
    out = histogram(display_heights(counts, 256, True))
    assert len(out) == 1024
    return out


def colour(red, green, blue, hue, saturation, intensity, mean, bins):
    out = (histogram(display_heights(red, 256, True)) + histogram(display_heights(green, 256, True)) +
           histogram(display_heights(blue, 256, True)) + histogram(display_heights(hue, 360, False)) +
           histogram(display_heights(saturation, 101, False)) +
           histogram(display_heights(intensity, 256, True)) + colour_model(mean, bins))
    assert len(out) == 5945 + 6 * len(bins)
    return out


def bead(counts, lists):
    out = histogram(display_heights(counts, 256, True)) + b''.join(streak_list(runs) for runs in lists)
    assert len(lists) == 6 and len(out) == 1048 + 6 * sum(len(runs) for runs in lists)
    return out


def blob(counts, region, above, threshold, blobs):
    out = histogram(display_heights(counts, 256, True))
    out += streak_list(region) + streak_list(above) + streak_list(threshold) + u32(len(blobs))
    for runs, perimeter in blobs:
        out += streak_list(runs) + image_point_list(perimeter)
    assert len(out) == (1040 + 6 * (len(region) + len(above) + len(threshold)) +
                        sum(8 + 6 * len(r) + 4 * len(p) for r, p in blobs))
    return out


def profile(fitted, other):
    out = float_point_list(fitted) + float_point_list(other)
    assert len(out) == 8 + 8 * len(fitted) + 8 * len(other)
    return out


BEAD_LISTS = [
    [(11, 5, 34), (12, 5, 34)],
    [(70000, 3, 65536 + 9)],  # fields beyond 16 bits keep their low 16 bits
    [],
    [(12, 10, 13), (13, 10, 13), (12, 20, 22)],
    [(1, 2, 3)],
    [(640, 0, 1279)],
]

BLOB_REGION = [(0, 0, 6), (1, 0, 6)]
BLOB_ABOVE = [(3, 5, 5)]
BLOB_THRESHOLD = [(1, 1, 2), (2, 1, 2)]
BLOB_BLOBS = [
    ([(1, 1, 2), (2, 1, 2)], [(1, 1), (2, 1), (1, 2), (2, 2)]),
    ([], []),
    ([(3, 5, 5)], [(5, 3)]),
]

CASES = {
    'scalar-ulong': u32(0x12345678),
    'scalar-ushort': u16(0x1234),
    'scalar-int': i32(-2),
    'scalar-float-one': flt(1.0),
    'scalar-float-negative': flt(-2.5),
    'vector-streaks': streak_list([(5, 3, 7), (65535, 0, 65535)]),
    'vector-image-points': image_point_list([(1279, 1023), (0, 7)]),
    'vector-float-points': float_point_list([(0.5, -1.25), (1e-3, 3.4e38)]),
    'vector-ints': int_list([-1, 0, 2147483647, -2147483648]),
    'vector-empty': int_list([]),
    'grey-default': grey({}),
    'grey-spike': grey(GREY_SPIKE),
    'grey-saturated': grey(GREY_SATURATED),
    'colour-default': colour({}, {}, {}, {}, {}, {}, 0, {}),
    'colour-model': colour(COLOUR_RED, COLOUR_GREEN, COLOUR_BLUE, COLOUR_HUE, COLOUR_SATURATION,
                           COLOUR_INTENSITY, 117, MODEL_BINS),
    'bead-default': bead({}, [[]] * 6),
    'bead-lists': bead(BEAD_HISTOGRAM, BEAD_LISTS),
    'blob-default': blob({}, [], [], [], []),
    'blob-lists': blob(BLOB_HISTOGRAM, BLOB_REGION, BLOB_ABOVE, BLOB_THRESHOLD, BLOB_BLOBS),
    'colour-match-empty': colour_model(200, {}),
    'colour-match-model': colour_model(117, MODEL_BINS),
    'profile-empty': profile([], []),
    'profile-one-point': profile([(1.0, 2.0)], []),
    'profile-lists': profile([(10.5, -3.25), (639.75, 479.0)], [(0.1, 0.2)]),
}

# The examples written out in the format's description.
assert CASES['scalar-ulong'].hex() == '78563412'
assert CASES['scalar-ushort'].hex() == '3412'
assert CASES['scalar-float-one'].hex() == '3f800000'
assert CASES['profile-one-point'].hex() == '01000000' '3f800000' '40000000' '00000000'
assert display_heights({10: 900}, 256, False)[7:14] == [24, 51, 88, 100, 88, 51, 24]
assert display_heights({10: 9}, 256, False)[8:13] == [40, 80, 80, 80, 40]

for name, data in CASES.items():
    print(name, data.hex())
