#!/usr/bin/env python3
"""Expected bytes of the measure result item, built independently of the item's C++ code.

Prints the cases in the line protocol of record_item_peer.
"""
import record_item_peer as p
from record_item_peer import f_angle


def measure(success=1, operation=0, stats=(20.0, 61.0), results=True):
    return dict(results=results, success=success, execution_time=61, operation=operation,
                point1=(100.5, 50.25), point2=(180.125, 90.0), distance=89.4427,
                angle=26.565, distance_x=79.625, distance_y=39.75, point=(140.3125, 70.125),
                stats=stats)


SETS = [
    ('points', p.Converter(), measure()),
    ('lines', p.Converter(4, 0.1, True, 3), measure(operation=1)),
    # distances in millimetres, locations left in pixels
    ('lineandpoint', p.Converter(4, 0.1, False, 2), measure(operation=2)),
    ('arrayandline', p.Converter(1, 0.01, False, 4), measure(operation=4)),
    ('failed', p.Converter(), measure(success=0, operation=3)),
    ('nostats', p.Converter(), measure(stats=None)),
    ('noresults', p.Converter(), measure(results=False)),
]

RESULT_IDS = [7, 4, 46, 47, 48, 50, 51, 133, 136]


def text_directives(record):
    return ([p.name('Measure1'), p.Directive(p.PARAM, 99, 0, 1, 40)] +
            [p.result(i) for i in RESULT_IDS] +
            [p.result(21), p.eol(), p.stat(5), p.stat(6), p.stat(7), p.Directive(3, 7),
             p.eol()])


def plc_directives(record):
    return [p.result(7, 1), p.result(4, 2), p.result(46, 3), p.result(47, 4), p.result(48, 5),
            p.result(133, 6), p.result(50, 7), p.result(51, 9), p.result(136, 11),
            p.stat(5, 13), p.stat(6, 14), p.name('Measure1', 15, 1, 8),
            # count 0 stores nothing; locations are left to the table
            p.result(46, 20, 0), p.name('skipped', 21, 0, 8), p.result(46, 0), p.result(4, 465),
            p.result(50, 464), p.name('Measure1', 0, 1, 8)]


class Measure(p.RecordModel):
    def rows(self, d):
        r, c = self.r, self.conv
        succeeded = r['success'] != 0
        label136 = {0: 'Midpoint Location', 1: 'Intersection Point Location'}.get(
            r['operation'], 'Projection Point Location')
        scalar = {
            **self.common_rows(True),
            46: ('Distance', 1, succeeded, lambda: c.text(c.distance(r['distance']))),
            47: ('Distance X', 1, succeeded, lambda: c.text(c.distance(r['distance_x']))),
            48: ('Distance Y', 1, succeeded, lambda: c.text(c.distance(r['distance_y']))),
            50: ('Measure Location Point 1', 2, succeeded,
                 lambda: c.point_text(*self.location_of('point1'))),
            51: ('Measure Location Point 2', 2, succeeded,
                 lambda: c.point_text(*self.location_of('point2'))),
            133: ('Angle', 0, succeeded, lambda: f_angle(r['angle'])),
            136: (label136, 2, succeeded, lambda: c.point_text(*self.location_of('point'))),
        }
        return scalar, {}, []


def store(table, record, conv, directives):
    """The measure store: the results test first, count 0 skipped, no location test."""
    m = Measure(record, conv)
    r, c = record, conv
    for d in directives:
        if not m.results:
            return
        if d.count == 0:
            continue
        s = r['success'] != 0
        L = d.location
        if d.kind == p.TEXT:
            p.store_text(table, d)
        elif d.kind == p.STAT and m.stats and d.id in (5, 6):
            table.real(L, m.stat_min if d.id == 5 else m.stat_max, s)
        elif d.kind == p.RESULT:
            if d.id == 7:
                table.unsigned(L, r['success'])
            elif d.id == 4:
                table.real(L, p.ms(r['execution_time']), s)
            elif d.id in (46, 47, 48):
                key = {46: 'distance', 47: 'distance_x', 48: 'distance_y'}[d.id]
                table.real(L, c.distance(r[key]), s)
            elif d.id == 133:
                table.real(L, r['angle'], s)
            elif d.id in (50, 51, 136):
                table.point(L, *m.location_of({50: 'point1', 51: 'point2', 136: 'point'}[d.id]), s)


def fields_of(record):
    return p.record_fields(record, ('success', 'execution_time', 'operation', 'distance', 'angle',
                                    'distance_x', 'distance_y'), ('point1', 'point2', 'point'))


def main():
    p.run_cases('measure', SETS, text_directives, plc_directives,
                lambda r, c, ds, out: p.walk_text(out, ds, Measure(r, c)),
                lambda r, c, ds, t: store(t, r, c, ds),
                fields_of, lambda r: [])


if __name__ == '__main__':
    main()
