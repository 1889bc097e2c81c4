#!/usr/bin/env python3
"""Expected output of the average colour item (see result_items.py)."""
import math

from result_items import Directive, eol, name, param, plain_main, result, stat

MESSAGES = {
    'add_id': 'CommToolDataAverageColor::add2buffer() ERROR - Invalid TOOLID=%(id)d \n',
    'add_type': 'ERROR:  CommToolDataAverageColor::add2buffer() - Invalid data type (%(type)d) \n',
    'store_id': 'CommToolDataAverageColor::StorePlcData() ERROR - Invalid TOOLID \n',
    'store_type': 'ERROR:  CommToolDataAverageColor::StorePlcData() - Invalid data type (%(type)d) \n',
}

CHANNELS = ['red', 'green', 'blue', 'hue', 'saturation', 'intensity']


def half_away_from_zero(value):
    return int(math.copysign(math.floor(abs(value) + 0.5), value))


def fields(values):
    table = {
        7: ('Success', 'int', values['success']),
        4: ('Execution Time', 'f1d', values['time']),
        5: ('Execution Time Min', 'f1d', values['time_min']),
        6: ('Execution Time Max', 'f1d', values['time_max']),
    }
    for k, channel in enumerate(CHANNELS):
        title = channel.capitalize()
        average = values[channel]
        if channel == 'hue':  # through the orientation conversion, unchanged in pixel mode
            average = half_away_from_zero(float(average))
        table[180 + 2 * k] = (title + ' (Average)', 'int', average)
        table[181 + 2 * k] = (title + ' (Std. Dev.)', 'f1d', values[channel + '_sd'])
    return table


TYPICAL = {'success': 1, 'time': 12.34, 'time_min': 3.25, 'time_max': 40.05,
           'red': 120, 'red_sd': 3.24, 'green': 64, 'green_sd': 0.05, 'blue': 255, 'blue_sd': 10.96,
           'hue': 359, 'hue_sd': 1.5, 'saturation': 7, 'saturation_sd': 0.0,
           'intensity': 200, 'intensity_sd': 99.99}
EVERY_ID = [name('Color1', 1, 1, 8), eol()] + \
    [result(7, 5), result(4, 6), stat(5, 7), stat(6, 8)] + \
    [result(180 + k, 9 + k) for k in range(12)] + [eol()]

CASES = [
    {'name': 'empty', 'directives': [], 'values': TYPICAL},
    {'name': 'one', 'directives': [result(180, 1)], 'values': TYPICAL},
    {'name': 'many', 'directives': EVERY_ID, 'values': TYPICAL},
    {'name': 'failed', 'directives': EVERY_ID, 'values': dict(TYPICAL, success=0)},
    {'name': 'undefined-and-clamped', 'directives': EVERY_ID,
     'values': dict(TYPICAL, time=-0.5, time_max=123456789.0, red=-1, hue=-1,
                    hue_sd=1e9, intensity=-1, red_sd=-2.0)},
    {'name': 'unknown-ids-and-types',
     'directives': [result(179, 1), param(8, 2), stat(7, 3), result(181, 0), result(183, 465),
                    name('NoPlc', 10, 0, 40), Directive(3, 180, 4),
                    Directive(7, 180, 5)],
     'values': TYPICAL},
    {'name': 'last-words', 'directives': [result(184, 464), result(185, 463), name('Color1', 462, 1, 40),
                                          name('Color1', 453, 1, 40)],
     'values': TYPICAL},
]

if __name__ == '__main__':
    plain_main(CASES, fields, MESSAGES, always_valid=False)
