#!/usr/bin/env python3
"""Expected bytes of the object result item, built independently of the item's C++ code.

Prints the cases in the line protocol of record_item_peer.
"""
import record_item_peer as p
from record_item_peer import f_int

# polarity (not read), x, y, width
OBJECTS = [(1, 40.5, 60.25, 12.125), (1, 90.0, 60.5, 7.5), (0, 150.25, 61.0, 20.0625),
           (0, 200.5, 62.5, 3.3)]


def objects(success=1, bright=2, dark=1, total=None, items=(), stats=(12.0, 95.0), results=True):
    items = [list(o) for o in items]
    return dict(results=results, success=success, execution_time=95, bright=bright, dark=dark,
                total=len(items) if total is None else total, min_bright=7.5, max_bright=12.125,
                min_dark=3.3, max_dark=20.0625, max_edge_strength=143, objects=items, stats=stats)


SETS = [
    ('empty', p.Converter(), objects(bright=0, dark=0, items=[])),
    ('one', p.Converter(4, 0.05, True, 3), objects(bright=1, dark=0, items=OBJECTS[:1])),
    ('many', p.Converter(), objects(items=OBJECTS[:3])),
    ('darkonly', p.Converter(1, 0.5, False, 2), objects(bright=0, dark=2, items=OBJECTS[2:])),
    ('failed', p.Converter(), objects(success=0, items=OBJECTS[:3], stats=None)),
    # the total count says fewer objects than the list holds, then more
    ('totalshort', p.Converter(), objects(total=2, items=OBJECTS)),
    ('totallong', p.Converter(), objects(total=6, items=OBJECTS[:2])),
    ('noresults', p.Converter(), objects(items=OBJECTS[:1], results=False)),
]

SCALAR_IDS = [7, 4, 23, 24, 25, 26, 27, 28, 29, 22]


def text_directives(record):
    ds = [p.name('Obj1'), p.Directive(p.PARAM, 99, 0, 1, 40)]
    ds += [p.result(i) for i in SCALAR_IDS]
    ds += [p.eol(), p.result(30), p.result(31)]
    count = len(record['objects'])
    ds += [p.Directive(p.RESULT, 30, count, 0, 0), p.Directive(p.RESULT, 31, count + 1, 0, 0),
           p.Directive(p.RESULT, 31, 1, 0, 0)]
    ds += [p.result(21), p.stat(5), p.stat(6), p.Directive(6, 7), p.eol()]
    return ds


def plc_directives(record):
    return [p.result(7, 1), p.result(4, 2), p.result(23, 3), p.result(24, 4), p.result(25, 5),
            p.result(26, 6), p.result(27, 7), p.result(28, 8), p.result(29, 9), p.result(22, 10),
            p.result(30, 40, 4), p.result(31, 50, 3), p.stat(5, 11), p.stat(6, 12),
            p.name('Obj1', 13, 1, 4),
            p.Directive(p.RESULT, 23, 20, 0, 0), p.result(23, 0), p.result(23, 465),
            p.result(30, 462, 5), p.result(31, 461, 3)]


class Objects(p.RecordModel):
    def loc(self, o):
        return self.conv.location(o[1], o[2])

    def rows(self, d):
        r, c = self.r, self.conv
        succeeded, bright, dark = r['success'] != 0, r['bright'] > 0, r['dark'] > 0

        def width(key):
            return lambda: c.text(c.distance(r[key]))

        scalar = {
            **self.common_rows(succeeded),
            23: ('Bright Count', 0, succeeded, lambda: f_int(r['bright'])),
            24: ('Dark Count', 0, succeeded, lambda: f_int(r['dark'])),
            25: ('Total Object Count', 0, succeeded, lambda: f_int(r['total'])),
            26: ('Min Bright Object Width', 1, bright, width('min_bright')),
            27: ('Max Bright Object Width', 1, bright, width('max_bright')),
            28: ('Min Dark Object Width', 1, dark, width('min_dark')),
            29: ('Max Dark Object Width', 1, dark, width('max_dark')),
            22: ('Max Edge Strength', 0, succeeded, lambda: f_int(r['max_edge_strength'])),
        }
        lists = {
            30: ('Width(s)', 1, ' ', lambda o: c.text(c.distance(o[3]))),
            31: ('Location(s)', 2, '', lambda o: c.point_text(*self.loc(o))),
        }
        return scalar, lists, r['objects']

    def store(self, t, d, s):
        r, c, L = self.r, self.conv, d.location
        items = r['objects']
        n = min(r['total'], len(items)) if s else 0
        bright, dark = s and r['bright'] > 0, s and r['dark'] > 0
        if d.id == 7:
            t.unsigned(L, r['success'])
        elif d.id == 4:
            t.real(L, p.ms(r['execution_time']), s)
        elif d.id in (23, 24, 25, 22):
            t.unsigned(L, r[{23: 'bright', 24: 'dark', 25: 'total', 22: 'max_edge_strength'}[d.id]],
                       s)
        elif d.id in (26, 27):
            t.real(L, c.distance(r['min_bright' if d.id == 26 else 'max_bright']), bright)
        elif d.id in (28, 29):
            t.real(L, c.distance(r['min_dark' if d.id == 28 else 'max_dark']), dark)
        elif d.id == 30:
            p.run_list(t, d, n, 1, lambda loc, i, ok: t.real(
                loc, c.distance(items[i][3]) if ok else 0.0, ok))
        elif d.id == 31:
            p.run_list(t, d, n, 2, lambda loc, i, ok: t.point(
                loc, *(self.loc(items[i]) if ok else (0.0, 0.0)), ok))


def fields_of(record):
    return p.record_fields(record, ('success', 'execution_time', 'bright', 'dark', 'total',
                                    'min_bright', 'max_bright', 'min_dark', 'max_dark',
                                    'max_edge_strength'))


def main():
    p.run_model('object', SETS, text_directives, plc_directives, Objects, fields_of,
                lambda r: [('objects', r['objects'])])


if __name__ == '__main__':
    main()
