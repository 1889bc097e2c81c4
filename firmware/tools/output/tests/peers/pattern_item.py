#!/usr/bin/env python3
"""Expected bytes of the pattern-find result item, built independently of the item's C++ code.

Prints the cases in the line protocol of record_item_peer.
"""
import record_item_peer as p
from record_item_peer import f_2d, f_angle, f_int

# rotation angle, x, y, correlation value
MATCHES = [(1.5, 120.5, 80.25, 93.75), (-7.25, 300.125, 410.0, 81.0),
           (181.0, 2.5, 3.75, 1200.0)]


def pattern(success=1, count=None, matches=(), stats=(30.0, 415.0), results=True):
    matches = [list(m) for m in matches]
    return dict(results=results, success=success, execution_time=415,
                match_count=len(matches) if count is None else count, range_min=70,
                range_max=96, toleranced=75, rotation_origin=(150.5, 99.75), matches=matches,
                first_match_offset=(3.5, -2.25), stats=stats)


SETS = [
    ('empty', p.Converter(), pattern(matches=[])),
    ('one', p.Converter(5, 0.1, True, 3), pattern(matches=MATCHES[:1])),
    ('many', p.Converter(), pattern(matches=MATCHES)),
    ('failed', p.Converter(4, 2.0, True, 1), pattern(success=0, count=0, matches=MATCHES[:2],
                                                      stats=None)),
    ('mismatch', p.Converter(), pattern(count=1, matches=MATCHES[:3])),
    ('noresults', p.Converter(), pattern(matches=MATCHES[:1], results=False)),
]

SCALAR_IDS = [7, 4, 36, 37, 38, 35, 39, 40, 41, 42, 43]
LIST_IDS = [44, 45, 251]


def text_directives(record):
    ds = [p.name('Pattern1'), p.Directive(p.PARAM, 99, 0, 1, 40)]
    ds += [p.result(i) for i in SCALAR_IDS]
    ds.append(p.eol())
    ds += [p.result(i) for i in LIST_IDS]
    ds += [p.Directive(p.RESULT, 44, len(record['matches']), 0, 0),
           p.Directive(p.RESULT, 45, len(record['matches']) + 1, 0, 0),
           p.Directive(p.RESULT, 251, 1, 0, 0)]
    ds += [p.result(66), p.stat(5), p.stat(6), p.stat(4), p.eol()]
    return ds


def plc_directives(record):
    return [p.name('Pattern1', 1, 1, 12), p.result(7, 6), p.result(4, 7), p.result(36, 8),
            p.result(37, 9), p.result(38, 10), p.result(35, 11), p.result(39, 13),
            p.result(40, 14), p.result(41, 16), p.result(42, 17), p.result(43, 18),
            p.result(44, 20, 4), p.result(45, 30, 3), p.result(251, 35, 3),
            p.stat(5, 40), p.stat(6, 41),
            p.Directive(p.RESULT, 42, 42, 0, 0), p.result(42, 0), p.result(42, 465),
            p.result(44, 461, 3), p.result(251, 464, 2)]


class Pattern(p.RecordModel):
    def loc(self, m):
        return self.conv.location(m[1], m[2])

    def rows(self, d):
        r, pt = self.r, self.conv.point_text
        matches = r['matches']
        succeeded, found, listed = r['success'] != 0, r['match_count'] != 0, len(matches) > 0
        first = matches[0] if listed else None
        scalar = {
            **self.common_rows(succeeded),
            36: ('Match Acceptance Level Range Min', 0, found, lambda: f_int(r['range_min'])),
            37: ('Match Acceptance Level Range Max', 0, found, lambda: f_int(r['range_max'])),
            38: ('Toleranced Acceptance Level', 0, succeeded, lambda: f_int(r['toleranced'])),
            35: ('Rotation Origin', 2, found,
                 lambda: pt(*self.location_of('rotation_origin'))),
            39: ('First Match Rotation', 0, listed, lambda: f_angle(first[0])),
            40: ('First Match Location Point', 2, listed, lambda: pt(*self.loc(first))),
            41: ('% Match Of First Pattern Found', 0, listed, lambda: f_2d(first[3])),
            42: ('Match Count', 0, succeeded, lambda: f_int(r['match_count'])),
            43: ('First Match Offset', 2, listed,
                  lambda: pt(*self.offset_of('first_match_offset'))),
        }
        lists = {
            44: ('Pattern Location(s)', 2, '', lambda m: pt(*self.loc(m))),
            45: ('% Match(s) Of Pattern(s) Found', 0, ' ', lambda m: f_2d(m[3])),
            251: ('Pattern Rotation(s)', 0, ' ', lambda m: f_angle(m[0])),
        }
        return scalar, lists, matches

    def store(self, t, d, s):
        r, L = self.r, d.location
        matches = r['matches']
        n = min(len(matches), r['match_count'])
        first = s and n > 0
        if d.id == 7:
            t.unsigned(L, r['success'])
        elif d.id == 4:
            t.real(L, p.ms(r['execution_time']), s)
        elif d.id in (38, 42):
            t.unsigned(L, r['toleranced' if d.id == 38 else 'match_count'], s)
        elif d.id in (36, 37):
            t.unsigned(L, r['range_min' if d.id == 36 else 'range_max'] if first else 0, first)
        elif d.id in (39, 41):
            t.real(L, matches[0][0 if d.id == 39 else 3] if first else 0.0, first)
        elif d.id in (35, 40, 43):
            xy = (0.0, 0.0)
            if first:
                xy = {35: lambda: self.location_of('rotation_origin'),
                      40: lambda: self.loc(matches[0]),
                      43: lambda: self.offset_of('first_match_offset')}[d.id]()
            t.point(L, xy[0], xy[1], first)
        elif d.id == 44:
            p.run_list(t, d, n if s else 0, 2, lambda loc, i, ok: t.point(
                loc, *(self.loc(matches[i]) if ok else (0.0, 0.0)), ok))
        elif d.id in (45, 251):
            k = 3 if d.id == 45 else 0
            p.run_list(t, d, n if s else 0, 1, lambda loc, i, ok: t.real(
                loc, matches[i][k] if ok else 0.0, ok))


def fields_of(record):
    return p.record_fields(record, ('success', 'execution_time', 'match_count', 'range_min',
                                    'range_max', 'toleranced'),
                           ('rotation_origin', 'first_match_offset'))


def main():
    p.run_model('pattern', SETS, text_directives, plc_directives, Pattern, fields_of,
                lambda r: [('matches', r['matches'])])


if __name__ == '__main__':
    main()
