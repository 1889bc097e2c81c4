#!/usr/bin/env python3
"""Expected output of the colour match item (see result_items.py): the plain
walk; PLC values always valid."""
from result_items import Directive, eol, item_messages, name, param, plain_main, result, stat

MESSAGES = item_messages('CommToolDataColorMatch')


def fields(v):
    return {7: ('Success', 'int', v['success']),
            4: ('Execution Time', 'f1d', v['time']),
            5: ('Execution Time Min', 'f1d', v['time_min']),
            6: ('Execution Time Max', 'f1d', v['time_max']),
            141: ('Color Match Result', 'int', v['test_result']),
            139: ('Match Percent', 'int', v['match']),
            140: ('Match Percent Threshold', 'int', v['threshold']),
            142: ('Brightness', 'int', v['brightness']),
            143: ('Brightness Lower Limit', 'int', v['lower'])}


TYPICAL = {'success': 1, 'time': 8.66, 'time_min': 2.0, 'time_max': 31.95, 'test_result': 1,
           'match': 97, 'threshold': 90, 'brightness': 140, 'lower': 110}
EVERY_ID = [name('Match1', 1, 1, 12), eol(), result(7, 6), result(4, 7), stat(5, 8), stat(6, 9),
            result(141, 10), result(139, 11), param(140, 12), result(142, 13), result(143, 14), eol()]

CASES = [
    {'name': 'empty', 'directives': [], 'values': TYPICAL},
    {'name': 'one', 'directives': [result(139, 1)], 'values': TYPICAL},
    {'name': 'many', 'directives': EVERY_ID, 'values': TYPICAL},
    {'name': 'failed-stores-its-values', 'directives': EVERY_ID,
     'values': dict(TYPICAL, success=0, test_result=0, match=12, brightness=0, time=-3.0)},
    {'name': 'unknown-ids-and-types',
     'directives': [result(8, 1), result(139, 0), Directive(3, 139, 2), Directive(6, 139, 3),
                    result(143, 465), name('Match1', 20, 0, 40)],
     'values': TYPICAL},
]

if __name__ == '__main__':
    plain_main(CASES, fields, MESSAGES, always_valid=True)
