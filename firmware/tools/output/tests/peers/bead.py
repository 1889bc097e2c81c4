#!/usr/bin/env python3
"""Expected output of the bead tool's result item, built from the item's
description: one table for parameters, results and statistics alike, every
value written whatever the success flag, region lists always whole, and
distances converted with the camera file's converter of the moment. Prints
every case in the line protocol of resultpeer."""
from resultpeer import Converter, emit, f32, num

PARAM, RESULT, STAT, TEXT, EOL = 0, 1, 2, 4, 5

GROUPS = [('g', 'Good', 217), ('n', 'Narrow', 222), ('w', 'Wide', 227)]

# id -> (label, writer, source); writer: int, float, units, regions
ROWS = {
    7: ('Success', 'int', 'success'),
    4: ('Execution Time', 'float', 'exec'),
    5: ('Execution Time Min', 'float', 'statmin'),
    6: ('Execution Time Max', 'float', 'statmax'),
    213: ('Minimum Width Found', 'units', 'minw'),
    214: ('Maximum Width Found', 'units', 'maxw'),
    215: ('Average Width Found', 'units', 'avgw'),
    216: ('Threshold Used', 'int', 'threshold'),
}
for key, name, first in GROUPS:
    ROWS[first] = ('Number of %s Regions' % name, 'int', (key, 'count'))
    ROWS[first + 1] = ('Total Length of %s Regions' % name, 'units', (key, 'total'))
    ROWS[first + 2] = ('%s Region Length(s)' % name, 'regions', (key, 'regions'))
    ROWS[first + 3] = ('Shortest %s Region' % name, 'units', (key, 'shortest'))
    ROWS[first + 4] = ('Longest %s Region' % name, 'units', (key, 'longest'))

ALL_IDS = [7, 4, 5, 6, 213, 214, 215, 216] + list(range(217, 232))


class Case:
    def __init__(self, name, success=1, exec_time=3.75, widths=(4.5, 9.25, 6.125), threshold=140,
                 groups=None, stats=(2.5, 17.25), item_converter=None, now_converter=None):
        self.name = name
        self.success = success
        self.exec_time = f32(exec_time)
        self.widths = [f32(w) for w in widths]
        self.threshold = threshold
        self.groups = {key: {'regions': [], 'count': 0, 'total': 0.0, 'shortest': 0.0,
                             'longest': 0.0} for key, _, _ in GROUPS}
        for key, regions in (groups or {}).items():
            lengths = [f32(r) for r in regions]
            self.groups[key] = {'regions': lengths, 'count': len(lengths),
                                'total': f32(sum(lengths)), 'shortest': min(lengths),
                                'longest': max(lengths)}
        self.stats = stats
        self.item = item_converter or Converter()
        self.now = now_converter or self.item
        self.directives = []

    def value(self, source):
        if isinstance(source, tuple):
            key, field = source
            return self.groups[key][field]
        return {'success': self.success, 'exec': self.exec_time, 'statmin': f32(self.stats[0]),
                'statmax': f32(self.stats[1]), 'minw': self.widths[0], 'maxw': self.widths[1],
                'avgw': self.widths[2], 'threshold': self.threshold}[source]

    def render_text(self, out):
        unit = ' (%s)' % self.now.abbreviation()
        for kind, ident, location, count, length, text in self.directives:
            if out.fixed(kind, text):
                continue
            if kind in (PARAM, RESULT, STAT) and ident in ROWS:
                label, writer, source = ROWS[ident]
                value = self.value(source)
                if writer == 'int':
                    out.label(label)
                    out.int(value)
                elif writer == 'float':
                    out.label(label)
                    out.float_1d(value)
                elif writer == 'units':
                    out.label(label, unit)
                    out.add(self.now.format(self.now.distance(value)))
                else:
                    out.label(label, unit)
                    out.add(' '.join(self.now.format(self.now.distance(v)) for v in value))
                out.delim()

    def render_plc(self, table):
        s = self.success != 0
        for kind, ident, location, count, length, text in self.directives:
            if kind == TEXT:
                if count != 0:
                    table.string(location, text, length // 4 + 2, True)
            elif kind in (PARAM, RESULT, STAT) and ident in ROWS:
                label, writer, source = ROWS[ident]
                valid = ident == 7 or s
                value = self.value(source)
                if writer == 'int':
                    table.u32(location, value, valid)
                elif writer == 'float':
                    table.float(location, value, valid)
                elif writer == 'units':
                    table.float(location, self.now.distance(value), valid)
                else:
                    for i in range(max(count, 0)):
                        listed = valid and i < len(value)
                        table.float(location + i, self.now.distance(value[i]) if listed else 0.0,
                                    listed)

    def lines(self):
        lines = ['beadresults %d %s %s %d' % (self.success, num(self.exec_time),
                                              ' '.join(num(w) for w in self.widths),
                                              self.threshold),
                 'beadstats %s %s' % (num(self.stats[0]), num(self.stats[1]))]
        for key, _, _ in GROUPS:
            g = self.groups[key]
            lines.append('beadgroup %s %d %s %s %s %s' % (
                key, g['count'], num(g['total']), num(g['shortest']), num(g['longest']),
                ' '.join(num(r) for r in g['regions'])))
        return lines

    def emit(self):
        emit(self.name, self.lines(), self.directives, self.item, self.now, self.render_text,
             self.render_plc)


def standard_directives(list_count=4, first=1):
    """Every id as a result with a location of its own (lists take list_count
    words), a parameter and a statistic of the same table, the tool's name,
    and what only prints a console line: the status id and an invalid kind."""
    ds = [(TEXT, 3, first, 1, 12, 'Bead1')]
    location = first + 5
    for ident in ALL_IDS:
        ds.append((RESULT, ident, location, list_count, 40, None))
        location += list_count if ROWS[ident][1] == 'regions' else 1
    ds += [(PARAM, 213, location, 1, 40, None), (STAT, 5, location + 1, 1, 40, None),
           (RESULT, 212, location + 2, 1, 40, None), (3, 7, location + 3, 1, 40, None),
           (EOL, 0, 0, 0, 0, None), (TEXT, 3, 0, 0, 40, 'Bead1')]
    return ds


def cases():
    mm = Converter(unit=4, unit_count=1.0, pixel_count=4.0, decimals=3)

    c = Case('three_good_pixels', groups={'g': [10.0, 12.5, 7.0], 'w': [3.25]})
    c.directives = standard_directives()
    yield c

    # Built under pixels, rendered after the camera file changed to
    # millimetres: the item converts with the converter of the moment.
    c = Case('fresh_converter', groups={'g': [10.0, 12.5, 7.0], 'n': [1.5, 2.0]},
             now_converter=mm)
    c.directives = standard_directives(list_count=2)
    yield c

    c = Case('no_regions')
    c.directives = standard_directives()
    yield c

    c = Case('failed', success=0, groups={'g': [10.0, 12.5], 'w': [4.0]}, threshold=0)
    c.directives = standard_directives(list_count=3)
    yield c

    # Lists ignore the element number; runs that leave the table; a location
    # of 0 goes to the table, which refuses it; count 0 still stores a
    # scalar (nothing is checked) and no list element.
    c = Case('elements_and_cut', groups={'g': [10.0, 12.5], 'n': [5.0, 6.0, 7.0]})
    c.directives = [(RESULT, 219, 2, 4, 0, None), (RESULT, 224, 462, 5, 0, None),
                    (RESULT, 229, 0, 3, 0, None), (RESULT, 217, 0, 1, 0, None),
                    (RESULT, 218, 465, 1, 0, None), (RESULT, 224, -2, 6, 0, None),
                    (RESULT, 216, 300, 0, 0, None), (RESULT, 229, 301, 0, 0, None),
                    (TEXT, 3, 458, 0, 40, 'Bead1')]
    yield c


if __name__ == '__main__':
    for case in cases():
        case.emit()
