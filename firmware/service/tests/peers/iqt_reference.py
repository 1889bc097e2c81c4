#!/usr/bin/env python3
"""Reference of the imager quality test, written apart from the firmware.

Prints one generated case a line: width, height, the pixels in hex, then the
counts the test must find (locally and globally failed pixels, failed rows and
columns, clusters, largest cluster) and the verdict (1 good, 0 failed), with
the constructor's thresholds and clusters checked at most 3 pixels, 1 allowed.
"""
import random
import sys

ROWCOL, BORDER_ROWCOL, PIXEL, ALLOW_LOCAL = 5, 9, 20, 5
GLOBAL, ALLOW_GLOBAL, BORDER, BORDER_PIXEL = 100, 1, 1, 20
LARGEST_CLUSTER, CLUSTERS_ALLOWED = 3, 1


def axis_average(values, p):
    n = len(values)
    total = sum(values)
    if n > 2:
        total -= min(values) + max(values)
        n -= 2
    return total // n if n else p


def local_deltas(img, w, h):
    deltas = [[0] * w for _ in range(h)]
    for r in range(h):
        for c in range(w):
            p = img[r][c]
            vert = [img[r + o][c] for o in (-2, -1, 1, 2) if 0 <= r + o < h]
            horz = [img[r][c + o] for o in (-2, -1, 1, 2) if 0 <= c + o < w]
            deltas[r][c] = max(abs(p - axis_average(vert, p)), abs(p - axis_average(horz, p)))
    return deltas


def border(i, n):
    return i < BORDER or i >= n - BORDER


def clusters_of(mask, w, h):
    """Sizes of the side-connected groups of two or more marked pixels."""
    seen = [[False] * w for _ in range(h)]
    sizes = []
    for r in range(h):
        for c in range(w):
            if not mask[r][c] or seen[r][c]:
                continue
            stack, size = [(r, c)], 0
            seen[r][c] = True
            while stack:
                y, x = stack.pop()
                size += 1
                for dy, dx in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    ny, nx = y + dy, x + dx
                    if 0 <= ny < h and 0 <= nx < w and mask[ny][nx] and not seen[ny][nx]:
                        seen[ny][nx] = True
                        stack.append((ny, nx))
            if size >= 2:
                sizes.append(size)
    return sizes


def judge(img, w, h):
    d = local_deltas(img, w, h)
    fails = [[d[r][c] > (BORDER_PIXEL if border(r, h) or border(c, w) else PIXEL) for c in range(w)]
             for r in range(h)]
    local = sum(map(sum, fails))
    mean = sum(map(sum, img)) // (w * h)
    glob = sum(1 for r in range(h) for c in range(w) if abs(mean - img[r][c]) > GLOBAL)
    rows = sum(1 for r in range(h) if sum(d[r]) / w > (BORDER_ROWCOL if border(r, h) else ROWCOL))
    cols = sum(1 for c in range(w)
               if sum(d[r][c] for r in range(h)) / h > (BORDER_ROWCOL if border(c, w) else ROWCOL))
    sizes = clusters_of(fails, w, h)
    largest = max(sizes, default=0)
    ok = (rows == 0 and cols == 0 and local <= ALLOW_LOCAL and glob <= ALLOW_GLOBAL
          and len(sizes) <= CLUSTERS_ALLOWED and largest <= LARGEST_CLUSTER)
    return local, glob, rows, cols, len(sizes), largest, int(ok)


def generate(rng, w, h):
    img = [[100 + rng.randint(-2, 2) for _ in range(w)] for _ in range(h)]
    for _ in range(rng.randint(0, 2)):  # hot pixels
        img[rng.randrange(2, h - 2)][rng.randrange(2, w - 2)] = 255
    for _ in range(rng.randint(0, 2)):  # spots and small clumps
        r, c = rng.randrange(3, h - 4), rng.randrange(3, w - 4)
        for dy, dx in rng.sample([(0, 0), (0, 1), (1, 0), (1, 1), (1, -1)], rng.randint(1, 4)):
            img[r + dy][c + dx] = 135
    return img


def main():
    rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
    for _ in range(int(sys.argv[2]) if len(sys.argv) > 2 else 40):
        w, h = rng.randint(48, 64), rng.randint(40, 56)
        img = generate(rng, w, h)
        pixels = "".join("%02x" % v for row in img for v in row)
        print(w, h, pixels, *judge(img, w, h))


if __name__ == "__main__":
    main()
