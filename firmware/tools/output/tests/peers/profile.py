#!/usr/bin/env python3
"""Expected output of the profile tool's result item, built from the item's
description: line values only for a line fit that found a profile, circle
values only for a circle fit, distances and points converted with the
camera file's converter of the moment, the points' unit text from the
converter the item was built with, angles with two decimals. Prints every
case in the line protocol of resultpeer."""
from resultpeer import Converter, emit, f32, num

PARAM, RESULT, STAT, TEXT, EOL = 0, 1, 2, 4, 5
LINE, CIRCLE = 0, 1

# id -> (label, writer, field, text condition, PLC condition)
#   conditions: always, success, found, line, circle
ROWS = {
    7: ('Success', 'int', 'success', 'always', 'always'),
    4: ('Execution Time', 'float', 'exec', 'always', 'success'),
    5: ('Execution Time Min', 'float', 'statmin', 'always', 'success'),
    6: ('Execution Time Max', 'float', 'statmax', 'always', 'success'),
    252: ('Profile Found', 'int', 'found', 'always', 'always'),
    253: ('Average Error', 'distance', 'error', 'found', 'found'),
    254: ('Mid Point', 'point', 'mid', 'line', 'line'),
    255: ('Start Point', 'point', 'start', 'line', 'line'),
    256: ('End Point', 'point', 'end', 'line', 'line'),
    257: ('Angle', 'angle', 'angle', 'line', 'line'),
    258: ('Length', 'distance', 'length', 'line', 'line'),
    259: ('Worst Point Distance', 'distance', 'worstdist', 'line', 'line'),
    260: ('Worst Point', 'point', 'worst', 'line', 'line'),
    261: ('Center', 'point', 'center', 'circle', 'circle'),
    262: ('Radius', 'distance', 'radius', 'circle', 'circle'),
    263: ('Start Angle', 'angle', 'startangle', 'circle', 'circle'),
    264: ('End Angle', 'angle', 'endangle', 'circle', 'circle'),
    265: ('Arc Angle', 'angle', 'arcangle', 'circle', 'circle'),
    266: ('Arc Length', 'distance', 'arclength', 'circle', 'circle'),
    267: ('Circumference', 'distance', 'circumference', 'circle', 'circle'),
    268: ('Min Radius', 'distance', 'minradius', 'circle', 'circle'),
    269: ('Max Radius', 'distance', 'maxradius', 'circle', 'circle'),
    270: ('Min Radius Point', 'point', 'minradiuspoint', 'circle', 'circle'),
    271: ('Max Radius Point', 'point', 'maxradiuspoint', 'circle', 'circle'),
}

# Record order of the results line.
FIELDS = ['success', 'exec', 'fit', 'found', 'error', 'mid', 'start', 'end', 'angle', 'length',
          'worstdist', 'worst', 'center', 'radius', 'startangle', 'endangle', 'arcangle',
          'arclength', 'circumference', 'minradius', 'maxradius', 'minradiuspoint',
          'maxradiuspoint']

SAMPLE = {
    'exec': 6.25, 'error': 0.75, 'mid': (320.5, 240.25), 'start': (100.0, 230.0),
    'end': (541.0, 250.5), 'angle': 2.625, 'length': 441.5, 'worstdist': 1.25,
    'worst': (400.75, 244.0), 'center': (300.0, 200.0), 'radius': 80.5, 'startangle': -45.5,
    'endangle': 170.25, 'arcangle': 215.75, 'arclength': 303.125, 'circumference': 505.75,
    'minradius': 79.0, 'maxradius': 82.125, 'minradiuspoint': (379.0, 200.0),
    'maxradiuspoint': (218.0, 199.5),
}


class Case:
    def __init__(self, name, success=1, fit=LINE, found=1, params_fit=None, stats=(1.5, 9.75),
                 item_converter=None, now_converter=None):
        self.name = name
        self.values = dict(SAMPLE, success=success, fit=fit, found=found)
        self.params_fit = fit if params_fit is None else params_fit
        self.stats = stats
        self.item = item_converter or Converter()
        self.now = now_converter or self.item
        self.directives = []

    def holds(self, condition, plc):
        v = self.values
        found = v['found'] != 0
        if plc and condition != 'always' and v['success'] == 0:
            return False
        return {'always': True, 'success': True, 'found': found,
                'line': found and v['fit'] == LINE, 'circle': found and v['fit'] == CIRCLE}[condition]

    def value(self, field):
        if field == 'statmin':
            return f32(self.stats[0])
        if field == 'statmax':
            return f32(self.stats[1])
        return self.values[field]

    def render_text(self, out):
        for kind, ident, location, count, length, text in self.directives:
            if out.fixed(kind, text):
                continue
            if kind not in (PARAM, RESULT, STAT) or ident not in ROWS:
                continue
            label, writer, field, condition, _ = ROWS[ident]
            valid = self.holds(condition, False)
            value = self.value(field)
            if writer == 'distance':
                out.label(label, ' (%s)' % self.now.abbreviation())
                if valid:
                    out.add(self.now.format(self.now.distance(value)))
            elif writer == 'point':
                # The unit names the built converter's location unit.
                out.label(label, ' (%s)' % (self.item.abbreviation() if self.item.apply else 'px'))
                if valid:
                    out.point(*self.now.location(*value))
            else:
                out.label(label)
                if valid:
                    {'int': out.int, 'float': out.float_1d, 'angle': out.float2}[writer](value)
            out.delim()

    def render_plc(self, table):
        for kind, ident, location, count, length, text in self.directives:
            if kind == TEXT:
                if count != 0:
                    table.string(location, text, length // 4 + 2, True)
                continue
            if kind not in (PARAM, RESULT, STAT) or ident not in ROWS:
                continue
            label, writer, field, _, condition = ROWS[ident]
            valid = self.holds(condition, True)
            value = self.value(field)
            if writer == 'int':
                table.u32(location, value, valid)
            elif writer == 'point':
                table.point(location, *self.now.location(*value), valid)
            elif writer == 'distance':
                table.float(location, self.now.distance(value), valid)
            else:
                table.float(location, value, valid)

    def lines(self):
        values = []
        for field in FIELDS:
            v = self.values[field]
            values.extend(v if isinstance(v, tuple) else [v])
        return ['profileparams %d %d' % (self.params_fit, 25 if self.params_fit == CIRCLE else 26),
                'profileresults ' + ' '.join(num(v) if isinstance(v, float) else str(v)
                                             for v in values),
                'profilestats %s %s' % (num(self.stats[0]), num(self.stats[1]))]

    def emit(self):
        emit(self.name, self.lines(), self.directives, self.item, self.now, self.render_text,
             self.render_plc)


def standard_directives(first=1):
    """Every id as a result with a location of its own, a parameter and a
    statistic of the same table, the tool's name, and what only prints a
    console line: the tool status and an invalid kind."""
    ds = [(TEXT, 3, first, 1, 20, 'Profile1')]
    location = first + 7
    for ident in sorted(ROWS):
        ds.append((RESULT, ident, location, 1, 40, None))
        location += 2 if ROWS[ident][1] == 'point' else 1
    ds += [(PARAM, 253, location, 1, 40, None), (STAT, 6, location + 1, 1, 40, None),
           (RESULT, 232, location + 2, 1, 40, None), (3, 7, location + 3, 1, 40, None),
           (EOL, 0, 0, 0, 0, None)]
    return ds


def cases():
    located_mm = Converter(unit=4, unit_count=1.0, pixel_count=4.0, apply=True, decimals=2)

    for name, kwargs in (('line_found', {}),
                         ('circle_found', {'fit': CIRCLE}),
                         ('nothing_found', {'found': 0}),
                         # Failed, yet found: the text shows the line, the
                         # PLC words stay zero but for success and found.
                         ('failed_line', {'success': 0}),
                         # Built for a circle fit, later run as a line.
                         ('built_for_circle', {'params_fit': CIRCLE}),
                         # Built under pixels, rendered under located
                         # millimetres: the values convert, the point unit
                         # stays px.
                         ('fresh_converter_line', {'now_converter': located_mm}),
                         ('fresh_converter_circle', {'fit': CIRCLE, 'now_converter': located_mm}),
                         ('built_under_millimetres', {'item_converter': located_mm,
                                                      'now_converter': Converter()})):
        c = Case(name, **kwargs)
        c.directives = standard_directives()
        yield c

    c = Case('point_at_table_end')
    c.directives = [(RESULT, 254, 463, 1, 0, None), (RESULT, 255, 464, 1, 0, None),
                    (RESULT, 7, 0, 1, 0, None), (RESULT, 258, 465, 0, 0, None)]
    yield c


if __name__ == '__main__':
    for case in cases():
        case.emit()
