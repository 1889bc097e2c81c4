#!/usr/bin/env python3
"""Expected output of the average grey item (see result_items.py): the
guarded walk, results and statistics looked up only under their own kind,
silent on what it does not know; times in 100 us units shown in ms."""
from result_items import EOL_TYPE, TEXT, Directive, eol, f32, main, name, param, result, stat


def tenths(value):
    return f32(f32(value) / 10.0)


def results(values):
    if values.get('no_results'):
        return {}
    return {7: ('Success', 'int', values['success']),
            4: ('Execution Time', 'f1d', tenths(values['time'])),
            8: ('Average Gray Scale Value', 'int', values['average']),
            193: ('Gray Scale Standard Deviation', 'f1d', values['sd'])}


def statistics(values):
    if values.get('no_stats'):
        return {}
    return {5: ('Execution Time Min', 'f1d', tenths(values['time_min'])),
            6: ('Execution Time Max', 'f1d', tenths(values['time_max']))}


def lookup(d, values):
    kinds = {1: results, 2: statistics}
    return kinds[d.type](values).get(d.id) if d.type in kinds else None


def render(case, record):
    for d in case['directives']:
        if d.type == TEXT:
            record.text(d.text)
        elif d.type == EOL_TYPE:
            record.eol()
        elif lookup(d, case['values']):
            record.value(*lookup(d, case['values']))


def store(case, table):
    values = case['values']
    for d in case['directives']:
        if not 1 <= d.location <= 464 or d.count == 0:
            continue
        if values.get('no_results'):
            return
        if d.type == TEXT:
            table.put_text_directive(d)
            continue
        found = lookup(d, values)
        if found:
            valid = values['success'] != 0 or d.id == 7
            (table.u32 if found[1] == 'int' else table.float)(d.location, found[2], valid)


TYPICAL = {'success': 1, 'time': 1234, 'average': 87, 'sd': 12.25, 'time_min': 15.0,
           'time_max': 99999.0}
EVERY_ID = [name('Gray1', 1, 1, 4), result(7, 3), result(4, 4), result(8, 5), result(193, 6),
            stat(5, 7), stat(6, 8), eol()]
OTHER_KINDS = [result(5, 1), result(6, 2), stat(7, 3), stat(4, 4), stat(8, 5), param(8, 6),
               result(192, 7), Directive(3, 8, 8), Directive(9, 8, 9), result(8, 10)]

CASES = [
    {'name': 'empty', 'directives': [], 'values': TYPICAL},
    {'name': 'one', 'directives': [result(8, 1)], 'values': TYPICAL},
    {'name': 'many', 'directives': EVERY_ID, 'values': TYPICAL},
    {'name': 'failed', 'directives': EVERY_ID,
     'values': dict(TYPICAL, success=0, average=-1, sd=-1.0)},
    {'name': 'ids-only-under-their-kind', 'directives': OTHER_KINDS, 'values': TYPICAL},
    {'name': 'skipped-locations-and-short-form',
     'directives': [result(8, 0), result(8, 465), result(8, -1), result(193, 2, 0, 0),
                    name('Gray1', 3, 0, 40), result(8, 464)],
     'values': TYPICAL},
    {'name': 'no-results-record', 'directives': [result(8, 0, 0), stat(5, 1), result(8, 2)],
     'values': dict(TYPICAL, no_results=1)},
    {'name': 'no-statistics-record', 'directives': EVERY_ID, 'values': dict(TYPICAL, no_stats=1)},
]

if __name__ == '__main__':
    main(CASES, render, store)
