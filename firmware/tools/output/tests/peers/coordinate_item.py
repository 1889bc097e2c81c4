#!/usr/bin/env python3
"""Expected bytes of the coordinate result item, built independently of the item's C++ code.

The item walks the plain pattern: values whatever the tool's success, result
and statistic directives alike (parameters too in the PLC store), x and y as
text through the item's converter, the angle and the PLC x and y through the
tool's own. Prints the cases in the line protocol of record_item_peer.
"""
import record_item_peer as p
from record_item_peer import f_3d, f_int, f32


def coordinate(success=1, x=123.375, y=45.5, angle=33.25):
    return dict(success=success, execution_time=2.5, x=x, y=y, angle=angle,
                stats=(1.125, 7.0625))


SETS = [
    ('plain', p.Converter(), p.Converter(), coordinate()),
    ('twoconverters', p.Converter(4, 0.5, True, 2), p.Converter(4, 2.0, True, 2),
     coordinate()),
    ('pixels', p.Converter(4, 0.5, False, 3), p.Converter(4, 0.5, False, 3),
     coordinate(x=1000.0625, y=0.125)),
    ('failed', p.Converter(), p.Converter(), coordinate(success=0, angle=-190.5)),
]


def text_directives():
    return [p.name('Coord1'), p.result(7), p.result(4), p.stat(5), p.stat(6), p.result(233),
            p.result(234), p.result(235), p.result(232), p.Directive(p.PARAM, 233),
            p.Directive(3, 7), p.stat(233), p.eol()]


def plc_directives():
    return [p.result(7, 1), p.result(4, 2), p.stat(5, 3), p.stat(6, 4), p.result(233, 5),
            p.result(234, 6), p.result(235, 7), p.Directive(p.PARAM, 233, 8, 1, 40),
            p.Directive(p.RESULT, 234, 9, 0, 0), p.name('skipped', 10, 0, 4),
            p.name('Coord1', 11, 1, 4), p.result(232, 12), p.result(7, 465), p.Directive(3, 7, 13),
            p.eol()]


def text_of(record, conv, directives, out):
    r = record
    x, y = conv.location(r['x'], r['y'])
    rows = {
        7: ('Success', lambda: f_int(1 if r['success'] else 0)),
        4: ('Execution Time', lambda: f_3d(r['execution_time'])),
        5: ('Execution Time Min', lambda: f_3d(r['stats'][0])),
        6: ('Execution Time Max', lambda: f_3d(r['stats'][1])),
        233: ('Coordinate X', lambda: conv.text(x)),
        234: ('Coordinate Y', lambda: conv.text(y)),
        235: ('Coordinate Angle', lambda: f_3d(r['angle'])),
    }
    for d in directives:
        if d.kind in (p.RESULT, p.STAT):
            if d.id in rows:
                label, value = rows[d.id]
                out.row(label, '', value())
        elif d.kind == p.TEXT:
            out.out.append(d.text + out.delimiter)
        elif d.kind == p.EOL:
            out.out.append(out.eol)


def plc_of(record, tool_conv, directives, table):
    r = record
    x, y = tool_conv.location(r['x'], r['y'])
    values = {4: r['execution_time'], 5: r['stats'][0], 6: r['stats'][1], 233: x, 234: y,
              235: r['angle']}
    for d in directives:
        if d.kind in (p.PARAM, p.RESULT, p.STAT):
            if d.id == 7:
                table.unsigned(d.location, 1 if r['success'] else 0)
            elif d.id in values:
                table.real(d.location, f32(values[d.id]))
        elif d.kind == p.TEXT:
            p.store_text(table, d)


def fields_of(record):
    return ([(k, [record[k]]) for k in ('success', 'execution_time', 'x', 'y', 'angle')] +
            [('stats', list(record['stats']))])


def main():
    for name, conv, tool_conv, record in SETS:
        for mode, make in p.TEXT_MODES.items():
            out = make()
            directives = text_directives()
            text_of(record, conv, directives, out)
            p.emit('coordinate.%s.%s' % (name, mode), conv, out.line(), fields_of(record), [],
                   directives, out.bytes().hex(), tool_conv)
        for mode, settings in p.PLC_MODES.items():
            table = p.Table(*settings)
            directives = plc_directives()
            plc_of(record, tool_conv, directives, table)
            p.emit('coordinate.%s.%s' % (name, mode), conv, 'plc %d %d %d' % settings,
                   fields_of(record), [], directives, table.hex(), tool_conv)


if __name__ == '__main__':
    main()
