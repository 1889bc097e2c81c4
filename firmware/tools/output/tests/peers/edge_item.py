#!/usr/bin/env python3
"""Expected bytes of the edge result item, built independently of the item's C++ code.

Prints the cases in the line protocol of record_item_peer.
"""
import record_item_peer as p
from record_item_peer import f_int

# polarity (not read), x, y
EDGES = [(1, 10.5, 20.25), (-1, 30.125, 20.5), (1, 55.0, 21.0), (-1, 70.75, 21.5),
         (1, 99.5, 22.0)]


def edges(success=1, total=None, items=(), stats=(8.0, 40.0), results=True):
    items = [list(e) for e in items]
    return dict(results=results, success=success, execution_time=40, b2d=2, d2b=3,
                total=len(items) if total is None else total, max_edge_strength=88,
                edges=items, stats=stats)


SETS = [
    ('empty', p.Converter(), edges(items=[])),
    ('one', p.Converter(4, 0.02, True, 4), edges(items=EDGES[:1])),
    ('many', p.Converter(), edges(items=EDGES)),
    ('failed', p.Converter(), edges(success=0, items=EDGES[:2], stats=None)),
    # the total edge count decides the valid PLC elements
    ('totalone', p.Converter(), edges(total=1, items=EDGES[:3])),
    ('totallong', p.Converter(), edges(total=4, items=EDGES[:2])),
    ('noresults', p.Converter(), edges(items=EDGES[:1], results=False)),
]


def text_directives(record):
    count = len(record['edges'])
    return [p.name('Edge1'), p.Directive(p.PARAM, 99, 0, 1, 40), p.result(4), p.result(7),
            p.result(18), p.result(19), p.result(20), p.result(22), p.eol(), p.result(21),
            p.Directive(p.RESULT, 21, count, 0, 0), p.Directive(p.RESULT, 21, count + 1, 0, 0),
            p.result(23), p.stat(5), p.stat(6), p.eol()]


def plc_directives(record):
    return [p.result(7, 1), p.result(4, 2), p.result(18, 3), p.result(19, 4), p.result(20, 5),
            p.result(22, 6), p.result(21, 20, 3), p.stat(5, 7), p.stat(6, 8),
            p.name('Edge1', 9, 1, 20),
            p.Directive(p.RESULT, 20, 30, 0, 0), p.result(20, 0), p.result(20, 465),
            p.result(21, 462, 3)]


class Edges(p.RecordModel):
    def loc(self, e):
        return self.conv.location(e[1], e[2])

    def rows(self, d):
        r, c = self.r, self.conv
        succeeded = r['success'] != 0
        scalar = {
            **self.common_rows(succeeded),
            18: ('Bright To Dark Count', 0, succeeded, lambda: f_int(r['b2d'])),
            19: ('Dark To Bright Count', 0, succeeded, lambda: f_int(r['d2b'])),
            20: ('Total Edge Count', 0, succeeded, lambda: f_int(r['total'])),
            22: ('Max Edge Strength', 0, succeeded, lambda: f_int(r['max_edge_strength'])),
        }
        lists = {21: ('Location(s)', 2, '', lambda e: c.point_text(*self.loc(e)))}
        return scalar, lists, r['edges']

    def store(self, t, d, s):
        r, L = self.r, d.location
        items = r['edges']
        if d.id == 7:
            t.unsigned(L, r['success'])
        elif d.id == 4:
            t.real(L, p.ms(r['execution_time']), s)
        elif d.id in (18, 19, 20, 22):
            t.unsigned(L, r[{18: 'b2d', 19: 'd2b', 20: 'total', 22: 'max_edge_strength'}[d.id]], s)
        elif d.id == 21:
            n = min(r['total'], len(items)) if s else 0
            p.run_list(t, d, n, 2, lambda loc, i, ok: t.point(
                loc, *(self.loc(items[i]) if ok else (0.0, 0.0)), ok))


def fields_of(record):
    return p.record_fields(record, ('success', 'execution_time', 'b2d', 'd2b', 'total',
                                    'max_edge_strength'))


def main():
    p.run_model('edge', SETS, text_directives, plc_directives, Edges, fields_of,
                lambda r: [('edges', r['edges'])])


if __name__ == '__main__':
    main()
