#!/usr/bin/env python3
"""Expected output of the blob tool's result item, built from the item's
description: the result and statistics tables (labels, units, formats, when
a value is written), the list rule, and the PLC words with their validity.
Prints every case in the line protocol of resultpeer."""
import math

from resultpeer import Converter, emit, f32, num

# Directive kinds.
PARAM, RESULT, STAT, TEXT, EOL = 0, 1, 2, 4, 5

# Blob features, in record order.
FEATURES = ['area', 'location', 'perimeter', 'compactness', 'major', 'minor', 'angle',
            'eccentricity', 'minr', 'maxr', 'minrpos', 'maxrpos']
DISTANCES = {'perimeter', 'major', 'minor', 'minr', 'maxr'}
POINTS = {'location', 'minrpos', 'maxrpos'}

# id -> (label, unit kind, what, feature, text format)
#   unit kind: '' none, 'dist' the converter's unit, 'loc' the location unit
#   what: scalar source, 'L'/'S' largest/smallest blob, 'N' the list, 'F' a filter flag
SCALARS = {
    7: ('Success', '', 'success', None, 'int'),
    4: ('Execution Time', '', 'exec', None, 'f1d'),
    9: ('Count', '', 'count', None, 'int'),
    10: ('Total Area', '', 'total', None, 'int'),
    15: ('Threshold', '', 'threshold', None, 'int'),
    248: ('Offset', 'loc', 'offset', None, 'point'),
    249: ('Rotation', '', 'rotation', None, 'f2'),
    250: ('Location Point', 'loc', 'origin', None, 'point'),
}

LARGEST_IDS = [11, 12, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155]
SMALLEST_IDS = [13, 14, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165]
LIST_IDS = list(range(166, 178))
FILTER_IDS = list(range(237, 246))

FEATURE_LABELS = ['Area', 'Location', 'Perimeter', 'Compactness', 'Major Axis Length',
                  'Minor Axis Length', 'Major Axis Angle', 'Eccentricity', 'Min Radius',
                  'Max Radius', 'Min Radius Location', 'Max Radius Location']
LIST_LABELS = ['Areas', 'Locations', 'Perimeters', 'Compactnesses', 'Major Axis Lengths',
               'Minor Axis Lengths', 'Major Axis Angles', 'Eccentricities', 'Min Radii',
               'Max Radii', 'Min Radius Locations', 'Max Radius Locations']
FILTER_LABELS = ['Area', 'Perimeter', 'Compactness', 'Major Axis Length', 'Minor Axis Length',
                 'Major Axis Angle', 'Eccentricity', 'Minimum Radius', 'Maximum Radius']

STATS = {
    5: ('Execution Time Min', 'f1d'),
    6: ('Execution Time Max', 'f1d'),
    16: ('Threshold Min', 'int'),
    17: ('Threshold Max', 'int'),
}


def unit_kind(feature):
    if feature in POINTS:
        return 'loc'
    return 'dist' if feature in DISTANCES else ''


def result_row(ident):
    """(label, unit kind, what, feature, text format) of a result id, or None."""
    if ident in SCALARS:
        return SCALARS[ident]
    for ids, what, prefix in ((LARGEST_IDS, 'L', 'Largest'), (SMALLEST_IDS, 'S', 'Smallest')):
        if ident in ids:
            k = ids.index(ident)
            feature = FEATURES[k]
            if feature == 'location':
                label = prefix + ' Location'
            else:
                label = prefix + ' Blob ' + FEATURE_LABELS[k]
            fmt = {'area': 'int', 'compactness': 'f6', 'angle': 'f6', 'eccentricity': 'f6'}.get(
                feature, 'point' if feature in POINTS else 'conv')
            return (label, unit_kind(feature), what, feature, fmt)
    if ident in LIST_IDS:
        k = ident - 166
        feature = FEATURES[k]
        fmt = {'area': 'int', 'compactness': 'f86', 'angle': 'trunc',
               'eccentricity': 'f86'}.get(feature, 'point' if feature in POINTS else 'conv')
        return ('All Blob ' + LIST_LABELS[k], unit_kind(feature), 'N', feature, fmt)
    if ident in FILTER_IDS:
        k = ident - 237
        return ('Filtered on ' + FILTER_LABELS[k], '', 'F', k, 'int')
    return None


def blob(area, x, y, perimeter=0.0, compactness=0.0, major=0.0, minor=0.0, angle=0.0,
         eccentricity=0.0, minr=0.0, maxr=0.0, minrpos=(0.0, 0.0), maxrpos=(0.0, 0.0)):
    return {'area': area, 'location': (x, y), 'perimeter': f32(perimeter),
            'compactness': f32(compactness), 'major': f32(major), 'minor': f32(minor),
            'angle': f32(angle), 'eccentricity': f32(eccentricity), 'minr': f32(minr),
            'maxr': f32(maxr), 'minrpos': minrpos, 'maxrpos': maxrpos}


def blob_line(which, b):
    values = [b['area'], *b['location'], b['perimeter'], b['compactness'], b['major'],
              b['minor'], b['angle'], b['eccentricity'], b['minr'], b['maxr'], *b['minrpos'],
              *b['maxrpos']]
    return 'blob %s %s' % (which, ' '.join(num(v) if isinstance(v, float) else str(v)
                                           for v in values))


class Case:
    def __init__(self, name, success=1, exec_time=1234, blobs=(), count=None, total=0,
                 threshold=128, filters=(0,) * 9, origin=(0.0, 0.0), rotation=0.0,
                 offset=(0.0, 0.0), largest=None, smallest=None, stats=(12.0, 1234.0, 90.0, 131.9),
                 results=True, item_converter=None, now_converter=None):
        self.name = name
        self.results = results
        self.success = success
        self.exec_time = exec_time
        self.blobs = list(blobs)
        self.count = len(self.blobs) if count is None else count
        self.total = total
        self.threshold = threshold
        self.filters = filters
        self.origin = origin
        self.rotation = f32(rotation)
        self.offset = offset
        self.largest = largest or (max(self.blobs, key=lambda b: b['area']) if self.blobs else blob(0, 0.0, 0.0))
        self.smallest = smallest or (min(self.blobs, key=lambda b: b['area']) if self.blobs else blob(0, 0.0, 0.0))
        self.stats = stats
        self.rwc = item_converter or Converter()
        self.now = now_converter or self.rwc
        self.directives = []

    # --- values, as the item's getters give them ---

    def feature(self, b, feature):
        value = b[feature]
        if feature in POINTS:
            return self.rwc.location(*value)
        if feature in DISTANCES:
            return self.rwc.distance(value)
        return value  # angles: the converter is not calibrated, so they pass unchanged

    def scalar(self, what):
        if what == 'success':
            return self.success
        if what == 'exec':
            return f32(self.exec_time / 10.0)
        if what == 'count':
            return self.count
        if what == 'total':
            return self.total
        if what == 'threshold':
            return self.threshold
        if what == 'offset':
            return (self.rwc.offset(self.offset[0]), self.rwc.offset(self.offset[1]))
        if what == 'rotation':
            return self.rotation
        return self.rwc.location(*self.origin)

    def stat(self, ident):
        emin, emax, tmin, tmax = self.stats
        return {5: f32(f32(emin) / 10.0), 6: f32(f32(emax) / 10.0),
                16: math.trunc(tmin), 17: math.trunc(tmax)}[ident]

    # --- text ---

    def write(self, out, fmt, value):
        if fmt == 'int':
            out.int(value)
        elif fmt == 'f1d':
            out.float_1d(value)
        elif fmt == 'f2':
            out.float2(value)
        elif fmt == 'f6':
            out.float_ncdot6(value)
        elif fmt == 'f86':
            out.float_8_6d(value)
        elif fmt == 'trunc':
            out.int(math.trunc(value))
        elif fmt == 'conv':
            out.add(self.rwc.format(value))
        else:
            out.point(*value)

    def unit(self, kind):
        if kind == 'dist':
            return ' (%s)' % self.rwc.abbreviation()
        if kind == 'loc':
            return ' (%s)' % (self.rwc.abbreviation() if self.rwc.apply else 'px')
        return ''

    def render_text(self, out):
        for kind, ident, location, count, length, text in self.directives:
            if out.fixed(kind, text):
                continue
            if kind == RESULT and self.results and result_row(ident):
                self.text_result(out, ident, location)
            elif kind == STAT and self.stats is not None and ident in STATS:
                label, fmt = STATS[ident]
                out.label(label)
                self.write(out, fmt, self.stat(ident))
                out.delim()

    def text_result(self, out, ident, element):
        label, unit, what, feature, fmt = result_row(ident)
        out.label(label, self.unit(unit))
        found = self.count != 0
        if what == 'N':
            n = self.count
            if element <= 0:
                chosen = range(n)
            else:
                chosen = [element - 1] if element <= n else []
            for i, index in enumerate(chosen):
                if i > 0 and fmt != 'point':
                    out.add(' ')
                self.write(out, fmt, self.feature(self.blobs[index], feature))
        elif what in ('L', 'S'):
            if found:
                b = self.largest if what == 'L' else self.smallest
                self.write(out, fmt, self.feature(b, feature))
        elif what == 'F':
            out.int(1 if self.filters[feature] else 0)
        else:
            when = {'success': True, 'exec': self.success != 0, 'count': self.success != 0,
                    'threshold': self.success != 0, 'total': found, 'offset': found,
                    'origin': found, 'rotation': True}[what]
            if when:
                self.write(out, fmt, self.scalar(what))
        out.delim()

    # --- PLC ---

    def store(self, table, location, fmt, value, valid):
        if fmt == 'point':
            x, y = value if valid else (0.0, 0.0)
            table.point(location, x, y, valid)
        elif fmt == 'int':
            table.u32(location, value if valid else 0, valid)
        else:
            table.float(location, value if valid else 0.0, valid)

    def render_plc(self, table):
        for kind, ident, location, count, length, text in self.directives:
            if location < 1 or location > 464 or count == 0:
                continue
            if not self.results:
                return  # the console names the missing results; nothing more is stored
            s = self.success != 0
            found = s and self.count > 0
            if kind == TEXT:
                table.string(location, text, length // 4 + 2, True)
            elif kind == RESULT and result_row(ident):
                label, unit, what, feature, fmt = result_row(ident)
                if what == 'N':
                    step = 2 if fmt == 'point' else 1
                    for i in range(max(count, 0)):
                        listed = s and i < self.count
                        value = self.feature(self.blobs[i], feature) if listed else None
                        self.store(table, location + step * i, 'point' if fmt == 'point' else
                                   ('int' if fmt == 'int' else 'float'), value, listed)
                elif what in ('L', 'S'):
                    b = self.largest if what == 'L' else self.smallest
                    self.store(table, location, fmt if fmt in ('point', 'int') else 'float',
                               self.feature(b, feature), found)
                elif what == 'F':
                    self.store(table, location, 'int', 1 if self.filters[feature] else 0, found)
                else:
                    valid = {'success': True, 'exec': s, 'count': s, 'threshold': s}.get(what, found)
                    self.store(table, location, fmt if fmt in ('point', 'int') else 'float',
                               self.scalar(what), valid)
            elif kind == STAT and self.stats is not None and ident in STATS:
                label, fmt = STATS[ident]
                self.store(table, location, fmt if fmt == 'int' else 'float', self.stat(ident), s)

    # --- output ---

    def lines(self):
        lines = []
        if self.results:
            lines.append('blobresults %d %d %d %d %d %s %s %s %s %s %s' % (
                self.success, self.exec_time, self.count, self.total, self.threshold,
                ' '.join(str(f) for f in self.filters), num(self.origin[0]), num(self.origin[1]),
                num(self.rotation), num(self.offset[0]), num(self.offset[1])))
            lines.append(blob_line('L', self.largest))
            lines.append(blob_line('S', self.smallest))
            lines.extend(blob_line('N', b) for b in self.blobs)
        if self.stats is not None:
            lines.append('blobstats %s' % ' '.join(num(v) for v in self.stats))
        return lines

    def emit(self):
        emit(self.name, self.lines(), self.directives, self.rwc, self.now, self.render_text,
             self.render_plc)


ALL_RESULT_IDS = [7, 4, 9, 10, 15] + LARGEST_IDS + SMALLEST_IDS + LIST_IDS + FILTER_IDS + [248, 249, 250]


def words_of(ident, count):
    """PLC words a directive takes."""
    label, unit, what, feature, fmt = result_row(ident)
    size = 2 if fmt == 'point' else 1
    return size * count if what == 'N' else size


def standard_directives(list_count=4, first=1):
    """Every result, statistic and the tool's name twice: once with no
    location (text: every list element; PLC: skipped) and once laid out one
    after the other in the PLC table (text: a list shows only the element
    of that number), with the silent kinds in between."""
    ds = [(TEXT, 3, 0, 0, 0, 'Blob1')]
    ds += [(RESULT, i, 0, 0, 0, None) for i in ALL_RESULT_IDS]
    ds += [(STAT, i, 0, 0, 0, None) for i in (5, 6, 16, 17)]
    ds += [(EOL, 0, 0, 0, 0, None)]
    # Written by nothing: a parameter, the status, an id of another tool, a
    # result id given as a statistic, kinds 3 and 9.
    ds += [(PARAM, 246, 1, 1, 40, None), (RESULT, 145, 1, 1, 40, None),
           (RESULT, 213, 1, 1, 40, None), (STAT, 9, 1, 1, 40, None), (3, 9, 1, 1, 40, None),
           (9, 9, 1, 1, 40, None)]
    location = first
    ds.append((TEXT, 3, location, 1, 12, 'Blob1'))
    location += 12 // 4 + 2
    for ident in ALL_RESULT_IDS:
        ds.append((RESULT, ident, location, list_count, 40, None))
        location += words_of(ident, list_count)
    for ident in (5, 6, 16, 17):
        ds.append((STAT, ident, location, 1, 40, None))
        location += 1
    ds.append((EOL, 0, 0, 0, 0, None))
    return ds


def three_blobs():
    return [
        blob(120, 10.5, 20.25, perimeter=44.5, compactness=71.25, major=15.5, minor=9.75,
             angle=45.7, eccentricity=0.62, minr=4.5, maxr=8.25, minrpos=(8.0, 18.5),
             maxrpos=(14.75, 27.0)),
        blob(310, 100.0, 200.5, perimeter=80.125, compactness=-3.5, major=30.0, minor=12.5,
             angle=-45.7, eccentricity=0.91, minr=6.0, maxr=17.5, minrpos=(95.0, 190.0),
             maxrpos=(116.5, 210.25)),
        blob(45, 600.75, 470.5, perimeter=22.0, compactness=88.0, major=8.5, minor=7.0,
             angle=0.0, eccentricity=0.12, minr=3.25, maxr=4.75, minrpos=(598.0, 468.0),
             maxrpos=(604.5, 474.0)),
    ]


def cases():
    mm = Converter(unit=4, unit_count=1.0, pixel_count=4.0, apply=False, decimals=3)
    mm_located = Converter(unit=4, unit_count=1.0, pixel_count=4.0, apply=True, decimals=2)
    flags = (1, 0, 1, 0, 0, 0, 0, 0, 1)

    c = Case('found_none', total=0, rotation=12.5, offset=(1.5, -2.0), origin=(320.0, 240.0),
             filters=flags)
    c.directives = standard_directives()
    yield c

    c = Case('one', blobs=three_blobs()[:1], total=120, rotation=-7.25, offset=(3.0, 4.5),
             origin=(10.5, 20.25))
    c.directives = standard_directives(list_count=2)
    yield c

    c = Case('three', blobs=three_blobs(), total=475, rotation=30.0, offset=(-12.5, 6.25),
             origin=(100.0, 200.5), filters=flags)
    c.directives = standard_directives(list_count=5)
    # Elements by number: the first, the third, one past the end.
    c.directives += [(RESULT, 166, 1, 0, 0, None), (RESULT, 167, 3, 0, 0, None),
                     (RESULT, 168, 4, 0, 0, None), (RESULT, 172, 2, 0, 0, None)]
    yield c

    c = Case('failed_none', success=0, exec_time=17, threshold=0, rotation=3.5, filters=flags)
    c.directives = standard_directives()
    yield c

    # Failed, yet the record holds blobs: the text still shows what was found.
    c = Case('failed_with_blobs', success=0, blobs=three_blobs(), total=475, rotation=1.0,
             offset=(2.0, 2.0), origin=(5.0, 6.0))
    c.directives = standard_directives(list_count=3)
    yield c

    c = Case('units', blobs=three_blobs(), total=475, rotation=-90.0, offset=(8.0, -4.0),
             origin=(100.0, 200.5), item_converter=mm, now_converter=mm)
    c.directives = standard_directives(list_count=3)
    yield c

    # The item keeps the converter it was built with; the buffer formats
    # points with the converter of its own time.
    c = Case('units_located', blobs=three_blobs(), total=475, offset=(8.0, -4.0),
             origin=(100.0, 200.5), item_converter=mm_located,
             now_converter=Converter(decimals=1))
    c.directives = standard_directives(list_count=3)
    yield c

    # Runs that reach the end of the table: areas from 462 (three fit),
    # locations from 459 (the fourth point would pass word 464), one point
    # at 464, a scalar at 464, a text whose room passes the end and one
    # that ends just before it.
    c = Case('cut_at_464', blobs=three_blobs(), total=475)
    c.directives = [(RESULT, 166, 462, 5, 0, None), (RESULT, 167, 459, 4, 0, None),
                    (RESULT, 12, 464, 1, 0, None), (RESULT, 9, 458, 1, 0, None),
                    (RESULT, 7, 464, 1, 0, None), (TEXT, 3, 460, 1, 24, 'Blob1'),
                    (TEXT, 3, 452, 1, 24, 'Blob1'),
                    (RESULT, 176, 1, 500, 0, None)]
    yield c

    c = Case('no_results', results=False)
    c.directives = [(TEXT, 3, 0, 0, 0, 'Blob1'), (RESULT, 7, 0, 0, 0, None),
                    (STAT, 5, 0, 0, 0, None), (EOL, 0, 0, 0, 0, None),
                    (RESULT, 7, 0, 1, 0, None), (TEXT, 3, 1, 1, 8, 'Blob1'),
                    (RESULT, 7, 5, 1, 0, None)]
    yield c

    c = Case('no_stats', blobs=three_blobs()[:2], total=430, stats=None)
    c.directives = [(STAT, 5, 1, 1, 0, None), (RESULT, 9, 2, 1, 0, None),
                    (STAT, 17, 3, 1, 0, None)]
    yield c

    many = [blob(1000 - i, 1.25 * i, 479.0 - 0.5 * i, perimeter=10.0 + i, compactness=50.5,
                 major=12.0 + 0.25 * i, minor=6.5, angle=float(i % 360 - 179),
                 eccentricity=0.5, minr=2.0, maxr=9.75, minrpos=(float(i), 2.0),
                 maxrpos=(3.0, float(i))) for i in range(500)]
    c = Case('many_500', blobs=many, total=sum(b['area'] for b in many))
    c.directives = [(RESULT, i, 0, 0, 0, None) for i in LIST_IDS] + [
        (EOL, 0, 0, 0, 0, None), (RESULT, 166, 1, 500, 0, None),
        (RESULT, 167, 200, 200, 0, None)]
    yield c


if __name__ == '__main__':
    for case in cases():
        case.emit()
