#!/usr/bin/env python3
"""Expected bytes of the geometric-find result item, built independently of the item's C++ code.

Prints the cases in the line protocol of record_item_peer.
"""
import record_item_peer as p
from record_item_peer import f_1d, f_2d, f_angle, f_int


def match(angle, x, y, percent, scale, extra, missing):
    return dict(angle=angle, x=x, y=y, percent=percent, scale=scale, extra=extra, missing=missing)


MATCHES = [
    match(12.5, 100.25, 200.5, 97.125, 1.0, 3, 1),
    match(-45.75, 320.0, 17.75, 88.5, 0.95, 0, 7),
    match(179.5, 12.125, 400.0625, -3.0, 1.25, 12, 0),
    match(200.0, 5.5, 6.5, 1000.0, 2.0, 1, 2),
]


def geo(success=1, count=None, matches=(), stats=(50.0, 1234.0), results=True):
    matches = list(matches)
    return dict(results=results, success=success, execution_time=1234,
                match_count=len(matches) if count is None else count,
                min_match_percent=61, max_match_percent=97, rotation_origin=(310.5, 240.25),
                threshold_level=17, matches=matches, angular_resolution=0.5,
                min_scale_used=0.9, max_scale_used=1.1, max_time_exceeded=1 if success == 0 else 0,
                best_match_offset=(-4.5, 7.25), stats=stats)


SETS = [
    ('empty', p.Converter(), geo(matches=[])),
    ('one', p.Converter(4, 0.5, True, 2), geo(matches=MATCHES[:1])),
    ('many', p.Converter(), geo(matches=MATCHES[:3])),
    ('clamped', p.Converter(4, 0.25, False, 3), geo(matches=MATCHES)),
    ('failed', p.Converter(), geo(success=0, matches=MATCHES[:2], stats=None)),
    ('mismatch', p.Converter(), geo(count=2, matches=MATCHES[:3])),
    ('countover', p.Converter(), geo(count=5, matches=MATCHES[:2])),
    ('noresults', p.Converter(), geo(matches=MATCHES[:2], results=False)),
]

SCALAR_IDS = [7, 4, 42, 72, 73, 35, 75, 76, 236, 74, 77, 78, 79, 65, 80, 81, 82, 178]
LIST_IDS = [66, 67, 68, 69, 70, 71]


def text_directives(record):
    ds = [p.name('Geo1'), p.Directive(p.PARAM, 99, 0, 1, 40)]
    ds += [p.result(i) for i in SCALAR_IDS]
    ds.append(p.eol())
    ds += [p.result(i) for i in LIST_IDS]  # all elements
    ds += [p.Directive(p.RESULT, 66, 2, 0, 0), p.Directive(p.RESULT, 67, 1, 0, 0),
           p.Directive(p.RESULT, 68, len(record['matches']) + 1, 0, 0)]
    ds += [p.result(277), p.result(278), p.Directive(3, 7), p.stat(5), p.stat(6), p.stat(7),
           p.eol()]
    return ds


def plc_directives(record):
    ds = [p.result(7, 1), p.result(4, 2), p.result(42, 3), p.result(72, 4), p.result(73, 5),
          p.result(35, 6), p.result(75, 8), p.result(76, 9), p.result(236, 11), p.result(74, 13),
          p.result(77, 14), p.result(78, 15), p.result(79, 16), p.result(65, 17),
          p.result(80, 18), p.result(81, 19), p.result(82, 20), p.result(178, 21),
          p.result(66, 30, 4), p.result(67, 40, 3), p.result(68, 45, 3), p.result(69, 50, 3),
          p.result(70, 55, 3), p.result(71, 60, 3),
          p.stat(5, 22), p.stat(6, 23), p.name('Geo1', 70, 1, 8), p.name('skipped', 80, 0, 8),
          p.Directive(p.PARAM, 99, 24, 1, 40),
          # short form (count 0), location 0 and 465: skipped
          p.Directive(p.RESULT, 42, 25, 0, 0), p.result(42, 0), p.result(42, 465),
          # a run past the table's end loses its tail
          p.result(66, 460, 4), p.result(68, 463, 3)]
    return ds


class Geo(p.RecordModel):
    def loc(self, m):
        return self.conv.location(m['x'], m['y'])

    def rows(self, d):
        r, pt = self.r, self.conv.point_text
        matches = r['matches']
        succeeded, found, listed = r['success'] != 0, r['match_count'] > 0, len(matches) > 0
        best = matches[0] if listed else None
        scalar = {
            **self.common_rows(succeeded),
            42: ('Match Count', 0, succeeded, lambda: f_int(r['match_count'])),
            72: ('Min Match Percent', 0, found, lambda: f_int(r['min_match_percent'])),
            73: ('Max Match Percent', 0, found, lambda: f_int(r['max_match_percent'])),
            35: ('Rotation Origin', 2, found,
                 lambda: pt(*self.location_of('rotation_origin'))),
            75: ('Best Match Rotation', 0, listed, lambda: f_angle(best['angle'])),
            76: ('Best Match Location Point', 2, listed, lambda: pt(*self.loc(best))),
            236: ('Best Match Offset', 2, listed,
                  lambda: pt(*self.offset_of('best_match_offset'))),
            74: ('Best Match Percent', 0, listed, lambda: f_2d(best['percent'])),
            77: ('Best Match Scale', 0, listed, lambda: f_2d(best['scale'])),
            78: ('Best Match Extra Edges', 0, listed, lambda: f_int(best['extra'])),
            79: ('Best Match Missing Edges', 0, listed, lambda: f_int(best['missing'])),
            65: ('Threshold Level', 0, succeeded, lambda: f_int(r['threshold_level'])),
            80: ('Angular Resolution', 0, succeeded, lambda: f_angle(r['angular_resolution'])),
            81: ('Minimum Scale Used', 0, succeeded, lambda: f_1d(r['min_scale_used'])),
            82: ('Maximum Scale Used', 0, succeeded, lambda: f_1d(r['max_scale_used'])),
            178: ('Time Limit Exceeded', 0, True, lambda: f_int(r['max_time_exceeded'])),
        }
        lists = {
            66: ('Match Locations', 2, '', lambda m: pt(*self.loc(m))),
            67: ('Match Angles', 0, ' ', lambda m: f_angle(m['angle'])),
            68: ('Match Percents', 0, ' ', lambda m: f_2d(m['percent'])),
            69: ('Match Scales', 0, ' ', lambda m: f_2d(m['scale'])),
            70: ('Match Extra Edges', 0, ' ', lambda m: f_int(m['extra'])),
            71: ('Match Missing Edges', 0, ' ', lambda m: f_int(m['missing'])),
        }
        return scalar, lists, matches

    def store(self, t, d, s):
        r, L = self.r, d.location
        matches = r['matches']
        n = min(len(matches), r['match_count'])
        first = s and n > 0
        best = matches[0] if first else None
        if d.id == 7:
            t.unsigned(L, r['success'])
        elif d.id in (4, 80, 81, 82):
            value = {4: p.ms(r['execution_time']), 80: r['angular_resolution'],
                     81: r['min_scale_used'], 82: r['max_scale_used']}[d.id]
            t.real(L, value, s)
        elif d.id in (42, 65, 178):
            key = {42: 'match_count', 65: 'threshold_level', 178: 'max_time_exceeded'}[d.id]
            t.unsigned(L, r[key], s)
        elif d.id in (72, 73, 78, 79):
            value = 0
            if first:
                value = {72: r['min_match_percent'], 73: r['max_match_percent'],
                         78: best['extra'], 79: best['missing']}[d.id]
            t.unsigned(L, value, first)
        elif d.id in (74, 75, 77):
            value = {74: 'percent', 75: 'angle', 77: 'scale'}[d.id]
            t.real(L, best[value] if first else 0.0, first)
        elif d.id in (35, 76, 236):
            xy = (0.0, 0.0)
            if first:
                xy = {35: lambda: self.location_of('rotation_origin'), 76: lambda: self.loc(best),
                      236: lambda: self.offset_of('best_match_offset')}[d.id]()
            t.point(L, xy[0], xy[1], first)
        elif d.id == 66:
            p.run_list(t, d, n if s else 0, 2, lambda loc, i, ok: t.point(
                loc, *(self.loc(matches[i]) if ok else (0.0, 0.0)), ok))
        elif d.id in (67, 68, 69):
            key = {67: 'angle', 68: 'percent', 69: 'scale'}[d.id]
            p.run_list(t, d, n if s else 0, 1, lambda loc, i, ok: t.real(
                loc, matches[i][key] if ok else 0.0, ok))
        elif d.id in (70, 71):
            key = 'extra' if d.id == 70 else 'missing'
            p.run_list(t, d, n if s else 0, 1, lambda loc, i, ok: t.unsigned(
                loc, matches[i][key] if ok else 0, ok))


def fields_of(record):
    return p.record_fields(record, (
        'success', 'execution_time', 'match_count', 'min_match_percent', 'max_match_percent',
        'threshold_level', 'angular_resolution', 'min_scale_used', 'max_scale_used',
        'max_time_exceeded'), ('rotation_origin', 'best_match_offset'))


def rows_of(record):
    return [('matches', [[m['angle'], m['x'], m['y'], m['percent'], m['scale'], m['extra'],
                          m['missing']] for m in record['matches']])]


def main():
    p.run_model('geo', SETS, text_directives, plc_directives, Geo, fields_of, rows_of)


if __name__ == '__main__':
    main()
