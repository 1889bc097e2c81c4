#!/usr/bin/env python3
"""Expected output of the math item (see result_items.py): the plain walk,
times with three decimals, the output in "%g"; PLC values always valid."""
from result_items import Directive, eol, item_messages, name, plain_main, result, stat

MESSAGES = item_messages('CommToolDataMath')


def fields(v):
    return {7: ('Success', 'int', v['success']),
            4: ('Execution Time', 'f3d', v['time']),
            5: ('Execution Time Min', 'f3d', v['time_min']),
            6: ('Execution Time Max', 'f3d', v['time_max']),
            131: ('Output', 'g', v['output'])}


TYPICAL = {'success': 1, 'time': 2.5, 'time_min': 0.0125, 'time_max': 123456.789,
           'output': 0.000123}
EVERY_ID = [name('Math1', 1, 1, 40), result(7, 13), result(4, 14), stat(5, 15), stat(6, 16),
            result(131, 17), eol()]

CASES = [
    {'name': 'empty', 'directives': [], 'values': TYPICAL},
    {'name': 'one', 'directives': [result(131, 1)], 'values': TYPICAL},
    {'name': 'many', 'directives': EVERY_ID, 'values': TYPICAL},
    {'name': 'large-output', 'directives': EVERY_ID, 'values': dict(TYPICAL, output=1234567)},
    {'name': 'failed-stores-its-values', 'directives': EVERY_ID,
     'values': dict(TYPICAL, success=0, output=-42.5, time=-1.0)},
    {'name': 'unknown-ids-and-types',
     'directives': [result(8, 1), result(131, 0), Directive(3, 131, 2), Directive(-1, 131, 3),
                    stat(131, 464), name('Math1', 453, 1, 40), name('Math1', 454, 1, 40)],
     'values': TYPICAL},
]

if __name__ == '__main__':
    plain_main(CASES, fields, MESSAGES, always_valid=True)
