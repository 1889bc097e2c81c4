#!/usr/bin/env python3
"""Expected bytes of the locate result item, built independently of the item's C++ code.

Prints the cases in the line protocol of record_item_peer.
"""
import record_item_peer as p
from record_item_peer import f_angle


def locate(success=1, rotation=-12.25, stats=(9.0, 25.0), results=True):
    return dict(results=results, success=success, execution_time=25,
                edge_location=(210.5, 118.25), rotation_origin=(200.125, 120.0),
                rotation=rotation, edge_offset=(10.5, -1.75), stats=stats)


SETS = [
    ('plain', p.Converter(), locate()),
    ('units', p.Converter(4, 0.5, True, 2), locate(rotation=190.0)),
    ('pixels', p.Converter(4, 0.5, False, 2), locate()),
    ('failed', p.Converter(), locate(success=0, stats=None)),
    ('noresults', p.Converter(), locate(results=False)),
]


def text_directives(record):
    return [p.name('Loc1'), p.Directive(p.PARAM, 276, 0, 1, 40), p.result(4), p.result(7),
            p.result(32), p.result(33), p.result(34), p.result(35), p.result(21), p.stat(5),
            p.stat(6), p.eol()]


def plc_directives(record):
    return [p.result(7, 1), p.result(4, 2), p.result(34, 3), p.result(32, 4), p.result(33, 6),
            p.result(35, 8), p.stat(5, 10), p.stat(6, 11), p.name('Loc1', 12, 1, 4),
            p.Directive(p.RESULT, 7, 20, 0, 0), p.result(7, 0), p.result(7, 465),
            p.result(33, 464)]


class Locate(p.RecordModel):
    def points(self):
        return {32: self.offset_of('edge_offset'), 33: self.location_of('edge_location'),
                35: self.location_of('rotation_origin')}

    def rows(self, d):
        r, pt = self.r, self.conv.point_text
        succeeded = r['success'] != 0
        scalar = {
            **self.common_rows(succeeded),
            32: ('Edge Offset', 2, succeeded, lambda: pt(*self.points()[32])),
            33: ('Edge Location Point', 2, succeeded, lambda: pt(*self.points()[33])),
            34: ('Rotation', 0, succeeded, lambda: f_angle(r['rotation'])),
            35: ('Rotation Origin', 2, succeeded, lambda: pt(*self.points()[35])),
        }
        return scalar, {}, []

    def store(self, t, d, s):
        r, L = self.r, d.location
        if d.id == 7:
            t.unsigned(L, r['success'])
        elif d.id == 4:
            t.real(L, p.ms(r['execution_time']), s)
        elif d.id == 34:
            t.real(L, r['rotation'], s)
        elif d.id in (32, 33, 35):
            t.point(L, *self.points()[d.id], s)


def fields_of(record):
    return p.record_fields(record, ('success', 'execution_time', 'rotation'),
                           ('edge_location', 'rotation_origin', 'edge_offset'))


def main():
    p.run_model('locate', SETS, text_directives, plc_directives, Locate, fields_of,
                lambda r: [])


if __name__ == '__main__':
    main()
