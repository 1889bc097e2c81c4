#!/usr/bin/env python3
"""Expected output of the test item (see result_items.py): parameters and
unknown ids silent, times in 100 us units shown in ms, compare strings and
masks of the first enabled text condition of each list, all PLC stores
valid.

A condition list is given as "ENABLED:KIND:STRING:MASK;..." ("<null>" for a
null text, "" for an empty list)."""
from result_items import EOL_TYPE, TEXT, Directive, eol, f32, main, name, param, result, stat

NULL = '<null>'


def tenths(value):
    return f32(f32(value) / 10.0)


def conditions(spec):
    return [part.split(':') for part in spec.split(';')] if spec else []


def compare_text(values, n, mask):
    for enabled, kind, string, mask_text in conditions(values.get('cond%d' % n, '')):
        if enabled != '0' and kind == '3':
            text = mask_text if mask else string
            return '' if text == NULL or len(text) > 6233 else text
    return ''


def bcr(id_):
    """Ids 57..64: (condition, mask) or None."""
    return ((id_ - 57) // 2 + 1, (id_ - 57) % 2 == 1) if 57 <= id_ <= 64 else None


def results(v):
    table = {7: ('Success', 'int', v['success']), 4: ('Execution Time', 'f1d', tenths(v['time'])),
             56: ('Output', 'int', v['output'])}
    for k in range(1, 5):
        table[51 + k] = ('Input%d' % k, 'int', v['in%d' % k])
    return table


def statistics(v):
    return {5: ('Execution Time Min', 'f1d', tenths(v['time_min'])),
            6: ('Execution Time Max', 'f1d', tenths(v['time_max']))}


def render(case, record):
    v = case['values']
    for d in case['directives']:
        if d.type == TEXT:
            record.text(d.text)
        elif d.type == EOL_TYPE:
            record.eol()
        elif d.type == 1 and not v.get('no_results'):
            if bcr(d.id):
                n, mask = bcr(d.id)
                if record.labels:
                    record.out += ('BCR Compare %s%d = ' % ('Mask' if mask else 'String', n)).encode()
                record.text(compare_text(v, n, mask))
            elif d.id in results(v):
                record.value(*results(v)[d.id])
        elif d.type == 2 and not v.get('no_stats') and d.id in statistics(v):
            record.value(*statistics(v)[d.id])


def store(case, table):
    v = case['values']
    for d in case['directives']:
        if d.location == 0 or d.location > 464 or d.count == 0:
            continue
        if v.get('no_results'):
            table.say('CommToolDataTest::StorePlcData() - ERROR:  NULL results ptr \n')
            return
        words = d.length // 4 + 2
        found = None
        if d.type == TEXT:
            table.put_text_directive(d)
        elif d.type == 1 and bcr(d.id):
            table.string(d.location, compare_text(v, *bcr(d.id)).encode('latin-1'), words, True)
        elif d.type == 1:
            found = results(v).get(d.id)
        elif d.type == 2 and not v.get('no_stats'):
            found = statistics(v).get(d.id)
        if found:
            (table.u32 if found[1] == 'int' else table.float)(d.location, found[2], True)


TYPICAL = {'success': 1, 'time': 27, 'in1': 1, 'in2': 0, 'in3': -1, 'in4': 1, 'output': 1,
           'time_min': 3.0, 'time_max': 1234567.0,
           'cond1': '1:3:A1B2:XX00',
           'cond2': '1:3:FIRST:<null>;1:3:SECOND:MMMMMM',
           'cond3': '1:1:NUMERIC:<null>;0:3:DISABLED:DDDD;1:3:ENABLED:EEEEEEE',
           'cond4': ''}
EVERY_ID = [name('Test1', 1, 1, 8), result(7, 5), result(4, 6)] + \
    [result(52 + k, 7 + k) for k in range(5)] + \
    [result(57 + k, 12 + 4 * k, 1, 8) for k in range(8)] + [stat(5, 44), stat(6, 45), eol()]

CASES = [
    {'name': 'empty', 'directives': [], 'values': TYPICAL},
    {'name': 'one-string-no-mask', 'directives': [result(59, 1, 1, 4), result(60, 4, 1, 4)],
     'values': dict(TYPICAL, cond2='1:3:ABC:<null>')},
    {'name': 'many', 'directives': EVERY_ID, 'values': TYPICAL},
    {'name': 'failed-is-still-valid', 'directives': EVERY_ID,
     'values': dict(TYPICAL, success=0, output=0, in1=0)},
    {'name': 'texts-too-long-or-missing', 'directives': EVERY_ID,
     'values': dict(TYPICAL, cond1='1:3:' + 'L' * 6234 + ':' + 'm' * 6233,
                    cond2='1:3:<null>:<null>', cond3='1:3::', cond4='0:3:OFF:OFF')},
    {'name': 'plc-room-and-skips',
     'directives': [result(57, 1, 1, 0), result(58, 3, 0, 40), result(7, 0), result(7, 465),
                    result(59, 459, 1, 12), result(61, 462, 1, 12), stat(5, 464), result(4, 463)],
     'values': dict(TYPICAL, cond1='1:3:TWELVECHARS!:MASK', cond2='1:3:' + 'Z' * 161 + ':x')},
    {'name': 'silent-on-unknown',
     'directives': [param(7, 1), result(8, 2), stat(4, 3), Directive(3, 7, 4), Directive(9, 7, 5),
                    result(65, 6), stat(7, 7)],
     'values': TYPICAL},
    {'name': 'no-results-record',
     'directives': [result(7, 0), result(7, 1), stat(5, 2), name('Test1', 3), eol()],
     'values': dict(TYPICAL, no_results=1)},
    {'name': 'no-statistics-record', 'directives': EVERY_ID, 'values': dict(TYPICAL, no_stats=1)},
]

if __name__ == '__main__':
    main(CASES, render, store)
