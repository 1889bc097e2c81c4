#!/usr/bin/env python3
"""Checks the every-tool inspection's record against the scene it saw.

    all_tools_record.py <facts file> <received bytes in hexadecimal>

The facts file holds what lmsx-all-tools-root drew, one "name value..." line
each. The record is the first line the communication tool sent: the results
its output list names, ';' after each, CR LF at the end. Each field must
agree with the scene as drawn (geometry exactly or to a pixel, levels to
what the colour imager's conversion moves them, texts exactly), and the
derived tools with the fields they were computed from. Prints one line per
disagreement and exits 1 when there was any.
"""
import math
import sys

FIELDS = ('finder_location', 'level_average', 'shade_red', 'shade_green', 'shade_blue', 'hue_match',
          'left_blobs', 'left_area', 'seam_good', 'seam_width', 'rim_edges', 'bar_width', 'span_distance',
          'spot_x', 'spot_y', 'plus_output', 'code_data', 'text_read', 'label_output', 'check_success')

# Levels pass through the colour head's mosaic and its conversion back.
LEVEL_TOLERANCE = 4


def read_facts(path):
    facts = {}
    with open(path) as f:
        for line in f:
            words = line.split()
            if words:
                facts[words[0]] = words[1:]
    return facts


def split_record(data):
    """The fields of the first record, or None with the reason."""
    end = data.find(b'\r\n')
    if end < 0:
        return None, 'no complete record in %r' % data
    line = data[:end].decode('latin-1')
    if not line.endswith(';'):
        return None, 'the record does not end with its delimiter: %r' % line
    values = line[:-1].split(';')
    if len(values) != len(FIELDS):
        return None, 'the record holds %d fields, not %d: %r' % (len(values), len(FIELDS), line)
    return dict(zip(FIELDS, values)), None


def point(text):
    x, y = text.strip('()').split(',')
    return float(x), float(y)


def near(want, tolerance):
    return lambda text: abs(float(text) - want) <= tolerance


def exactly(want):
    return lambda text: text == want


def checks(facts, r):
    """(field, test, what the field should be): the record against the scene."""
    band = float(facts['band_edge'][0])
    grey = float(facts['grey'][0])
    red, green, blue = (float(v) for v in facts['red'])
    lx, ly, lr = (float(v) for v in facts['left_disc'])
    rx, ry, rr = (float(v) for v in facts['right_disc'])
    bead = float(facts['bead_width'][0])
    barcode, ocr = facts['barcode'][0], facts['ocr'][0]
    disc_area = math.pi * lr * lr
    return [
        # The locate tool finds the band's edge on its scan line (row 20).
        ('finder_location', lambda t: abs(point(t)[0] - band) <= 0.5 and point(t)[1] == 20.0,
         '(%g, 20)' % band),
        # Grey, colour and edge tools see their patches only where the
        # locate tool moved their regions.
        ('level_average', near(grey, LEVEL_TOLERANCE), '%g' % grey),
        ('shade_red', near(red, LEVEL_TOLERANCE), '%g' % red),
        ('shade_green', near(green, LEVEL_TOLERANCE), '%g' % green),
        ('shade_blue', near(blue, LEVEL_TOLERANCE), '%g' % blue),
        ('rim_edges', exactly('2'), 'both sides of the left disc'),
        # The colour match's reference is the scene itself.
        ('hue_match', exactly('100'), '100'),
        ('left_blobs', exactly('1'), '1'),
        ('left_area', lambda t: abs(float(t) - disc_area) <= 0.01 * disc_area, '%.0f' % disc_area),
        ('seam_good', exactly('1'), '1'),
        ('seam_width', near(bead, 1.0), '%g' % bead),
        ('bar_width', near(2 * rr, 1.5), '%g' % (2 * rr)),
        ('span_distance', near(math.hypot(rx - lx, ry - ly), 0.5), '%g' % math.hypot(rx - lx, ry - ly)),
        ('spot_x', near(lx, 1.0), '%g' % lx),
        ('spot_y', near(ly, 1.0), '%g' % ly),
        # The math tool adds 10 to the grey tool's average.
        ('plus_output', lambda t: float(t) == float(r['level_average']) + 10, r['level_average'] + ' + 10'),
        ('code_data', exactly(barcode), barcode),
        ('text_read', exactly(ocr), ocr),
        # The string tool appends the OCR line to the barcode's data.
        ('label_output', exactly(r['code_data'] + r['text_read']), r['code_data'] + r['text_read']),
        ('check_success', exactly('1'), '1'),
    ]


def main():
    facts = read_facts(sys.argv[1])
    data = bytes.fromhex(sys.argv[2])
    record, problem = split_record(data)
    if record is None:
        print(problem)
        return 1
    wrong = 0
    for field, test, expected in checks(facts, record):
        try:
            good = test(record[field])
        except ValueError:
            good = False
        if not good:
            print('%s is %r, expected %s' % (field, record[field], expected))
            wrong += 1
    if wrong == 0:
        print('the record agrees with the scene: ' + ';'.join(record[f] for f in FIELDS))
    return 1 if wrong else 0


if __name__ == '__main__':
    sys.exit(main())
