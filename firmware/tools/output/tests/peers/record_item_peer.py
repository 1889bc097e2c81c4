#!/usr/bin/env python3
"""Shared model of the record-item peers, written independently of the items' C++ code.

The number formats of the output buffer, the converter's scaling, location,
offset and text forms (scaling mode only: angles pass unchanged), the PLC
register table, the walks the items share, and the line protocol by which a
peer hands its cases to the test program:

    case NAME
    conv UNIT SCALE APPLY DECIMALS      camera-file converter (items, buffer)
    toolconv UNIT SCALE APPLY DECIMALS  the coordinate tool's own converter
    format DELIMHEX EOLTYPE LABELS RCC  text modes
    plc FORMAT PROTOCOL ORDER           PLC mode (table filled with 0xEE first)
    field KEY NUMBERS...                a record field
    row KEY NUMBERS...                  one element of the list KEY
    dir TYPE ID LOCATION COUNT LENGTH
    name LOCATION COUNT LENGTH HEXTEXT  the tool-name directive
    eol
    expect HEX                          text bytes, or 928 registers of 4 digits
    end
"""
import math

import output_rules
from output_rules import PLC_WORDS, f32, f_1d, f_2d, f_3d, f_angle, f_int  # noqa: F401 (the item peers use them)

FILL = 0xEEEE
UNITS = ['px', 'in', 'ft', 'yd', 'mm', 'cm', 'm', 'u', 'mil']

PARAM, RESULT, STAT, TEXT, EOL = 0, 1, 2, 4, 5
NO_UNIT, DISTANCE, LOCATION = 0, 1, 2


def ms(tenths):
    """Tenths as milliseconds: made a float, then divided by 10."""
    return f32(f32(tenths) / f32(10.0))


class Converter:
    """unitCount units per pixel (setScaling(scale, 1)), decimal places."""

    def __init__(self, unit=0, scale=1.0, apply=False, decimals=6):
        self.unit = unit
        self.scale = scale
        self.apply = apply
        self.decimals = decimals
        self.factor = f32(f32(scale) / f32(1.0))
        self.precision = f32(10.0 ** -decimals)

    def line(self, key):
        return '%s %d %r %d %d' % (key, self.unit, self.scale, 1 if self.apply else 0,
                                   self.decimals)

    def distance(self, d):
        return f32(f32(d) * self.factor)

    def offset(self, d):
        return self.distance(d) if self.apply else f32(d)

    def location(self, x, y):
        x, y = f32(x), f32(y)
        if self.apply:
            return f32(x * self.factor), f32(y * self.factor)
        return x, y

    def rounded(self, v):
        v = f32(v)
        steps = f32(v / self.precision)
        if self.precision == 0 or not math.isfinite(steps):
            return v
        return f32(f32(math.floor(f32(steps + 0.5))) * self.precision)

    def text(self, v):
        """One value in the converter's rounded text form."""
        v = self.rounded(v)
        out = '%g' % v
        if 'e' in out:
            out = trim_zeros('%.*f' % (min(self.decimals, 200), v))
            if len(out) >= 50:
                out = '%g' % v
        return out

    def point_text(self, x, y):
        return output_rules.point_text(x, y, self.decimals)

    def unit_text(self, strategy):
        if strategy == DISTANCE:
            return ' (%s)' % UNITS[self.unit]
        if strategy == LOCATION:
            return ' (%s)' % UNITS[self.unit if self.apply else 0]
        return ''


def trim_zeros(text):
    if '.' not in text:
        return text
    text = text.rstrip('0').rstrip('.')
    return text or '0'


class Table(output_rules.PlcTable):
    """The table filled with 0xEEEE first, so that every store shows."""

    unsigned = output_rules.PlcTable.u32
    real = output_rules.PlcTable.float

    def __init__(self, fmt, protocol, order):
        super().__init__(fmt, protocol, order, [FILL] * (2 * PLC_WORDS))


class Directive:
    def __init__(self, kind, ident=0, location=0, count=0, length=0, text=None):
        self.kind = kind
        self.id = ident
        self.location = location
        self.element = location  # the element number is the location number
        self.count = count
        self.length = length
        self.text = text

    def line(self):
        if self.kind == TEXT:
            return 'name %d %d %d %s' % (self.location, self.count, self.length,
                                         self.text.encode().hex())
        if self.kind == EOL:
            return 'eol'
        return 'dir %d %d %d %d %d' % (self.kind, self.id, self.location, self.count,
                                       self.length)


def result(ident, location=0, count=1, length=40):
    return Directive(RESULT, ident, location, count, length)


def stat(ident, location=0, count=1, length=40):
    return Directive(STAT, ident, location, count, length)


def name(text, location=0, count=1, length=40):
    return Directive(TEXT, 3, location, count, length, text)


def eol():
    return Directive(EOL)


class Text:
    """What one item writes in a text mode."""

    def __init__(self, delimiter, eol_type, labels, rcc):
        self.delimiter = delimiter
        self.eol = ['\r\n', '\n\r', '\r', '\n'][eol_type]
        self.eol_type = eol_type
        self.labels = labels
        self.rcc = rcc
        self.out = []

    def line(self):
        return 'format %s %d %d %d' % (self.delimiter.encode().hex() or '-', self.eol_type,
                                       1 if self.labels else 0, 1 if self.rcc else 0)

    def row(self, label, unit_text, value):
        """Label with unit text (labels on), the value unless None, delimiter."""
        if self.labels:
            self.out.append(label + unit_text + ' = ')
        if value is not None:
            self.out.append(value)
        self.out.append(self.delimiter)

    def bytes(self):
        return ''.join(self.out).encode('latin-1')


TEXT_MODES = {
    'ascii': lambda: Text(',', 0, False, False),
    'labels': lambda: Text(' ', 3, True, False),
    'rcc': lambda: Text('\x1f', 0, False, True),
}


def list_text(element, values, separator):
    """The list rule: element 1..L one element, beyond L none, 0 or less all."""
    if element > 0:
        return values[element - 1] if element <= len(values) else None
    return separator.join(values) if values else None


def run_list(table, directive, valid, words, store):
    """A PLC list run: element i valid when i < valid; stops past the table."""
    for i in range(directive.count):
        loc = directive.location + words * i
        store(loc, i, i < valid)
        if loc > PLC_WORDS:
            return


class RecordModel:
    """An item over a tool's results and statistics records.

    A record dict holds 'results' (False: no results record), 'success' and
    'stats' ((minimum, maximum) tenths, or None: no statistics record).
    Subclasses give rows(d) -> (scalar rows, list rows, list elements) and
    store(table, d, s).
    """

    def __init__(self, record, conv):
        self.r = record
        self.conv = conv
        self.results = record['results']
        stats = record['stats']
        self.stats = stats is not None
        if self.stats:
            self.stat_min, self.stat_max = ms(stats[0]), ms(stats[1])
        self.success = record['success']

    def common_rows(self, time_when):
        """The success row and the execution-time row (tenths as ms)."""
        r = self.r
        return {7: ('Success', 0, True, lambda: f_int(r['success'])),
                4: ('Execution Time', 0, time_when, lambda: f_1d(ms(r['execution_time'])))}

    def location_of(self, key):
        """The record's point `key` after the location conversion."""
        return self.conv.location(*self.r[key])

    def offset_of(self, key):
        """The record's point `key` after the offset conversion."""
        x, y = self.r[key]
        return self.conv.offset(x), self.conv.offset(y)

    def row(self, d):
        """Scalar rows: id -> (label, unit, when, value()); list rows: id ->
        (label, unit, separator, value(element))."""
        scalar, lists, elements = self.rows(d)
        if d.id in scalar:
            label, unit, when, value = scalar[d.id]
            return label, self.conv.unit_text(unit), value() if when else None
        if d.id in lists:
            label, unit, separator, value = lists[d.id]
            return label, self.conv.unit_text(unit), list_text(
                d.element, [value(e) for e in elements], separator)
        return None


def record_fields(record, scalars, pairs=()):
    """The protocol's fields of a record: scalars, pairs, the statistics and
    the missing results record."""
    fields = [(k, [record[k]]) for k in scalars] + [(k, list(record[k])) for k in pairs]
    if record['stats'] is not None:
        fields.append(('stats', list(record['stats'])))
    if not record['results']:
        fields.append(('noresults', [1]))
    return fields


def walk_text(out, directives, item):
    """The record items' text walk.

    item.results/item.stats: records present; item.row(directive) -> None when
    the id is not in the table, else (label, unit text, value or None).
    """
    for d in directives:
        if d.kind == RESULT and item.results:
            row = item.row(d)
            if row is not None:
                out.row(*row)
        elif d.kind == STAT and item.stats and d.id in (5, 6):
            label = 'Execution Time Min' if d.id == 5 else 'Execution Time Max'
            out.row(label, '', f_1d(item.stat_min if d.id == 5 else item.stat_max))
        elif d.kind == TEXT:
            out.out.append(d.text)
            out.out.append(out.delimiter)
        elif d.kind == EOL:
            out.out.append(out.eol)


def store_text(table, d):
    if d.count != 0:
        table.string(d.location, d.text.encode(), d.length // 4 + 2)


def walk_plc(table, directives, item):
    """The guarded PLC walk; item.store(table, d, s) stores one result."""
    for d in directives:
        if not 1 <= d.location <= PLC_WORDS or d.count == 0:
            continue
        if not item.results:
            return
        s = item.success != 0
        if d.kind == TEXT:
            store_text(table, d)
        elif d.kind == RESULT:
            item.store(table, d, s)
        elif d.kind == STAT and item.stats and d.id in (5, 6):
            table.real(d.location, item.stat_min if d.id == 5 else item.stat_max, s)


PLC_MODES = {
    'plc': (0, 0, 0),
    'plc-ab': (1, 1, 0),
}


def emit(name, conv, mode, fields, rows, directives, expect, tool_conv=None):
    lines = ['case ' + name, conv.line('conv')]
    if tool_conv is not None:
        lines.append(tool_conv.line('toolconv'))
    lines.append(mode)
    for key, values in fields:
        lines.append('field %s %s' % (key, ' '.join(repr(v) for v in values)))
    for key, elements in rows:
        for element in elements:
            lines.append('row %s %s' % (key, ' '.join(repr(v) for v in element)))
    lines.extend(d.line() for d in directives)
    lines.append('expect ' + expect)
    lines.append('end')
    print('\n'.join(lines))


def run_model(name, sets, text_directives, plc_directives, model, fields_of, rows_of):
    """Every result set in every mode for a RecordModel walked by the shared walks."""
    run_cases(name, sets, text_directives, plc_directives,
              lambda r, c, ds, out: walk_text(out, ds, model(r, c)),
              lambda r, c, ds, t: walk_plc(t, ds, model(r, c)), fields_of, rows_of)


def run_cases(name, sets, text_directives, plc_directives, text_of, plc_of, fields_of, rows_of):
    """Every result set in every mode.

    sets: (set name, converter, record); text_of(record, conv, directives, out)
    fills `out`; plc_of(record, conv, directives, table) stores.
    """
    for set_name, conv, record in sets:
        for mode, make in TEXT_MODES.items():
            out = make()
            directives = text_directives(record)
            text_of(record, conv, directives, out)
            emit('%s.%s.%s' % (name, set_name, mode), conv, out.line(), fields_of(record),
                 rows_of(record), directives, out.bytes().hex())
        for mode, settings in PLC_MODES.items():
            table = Table(*settings)
            directives = plc_directives(record)
            plc_of(record, conv, directives, table)
            emit('%s.%s.%s' % (name, set_name, mode), conv, 'plc %d %d %d' % settings,
                 fields_of(record), rows_of(record), directives, table.hex())
