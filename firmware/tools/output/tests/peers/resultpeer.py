"""Shared pieces of the result-item peers: single-precision arithmetic, the
converter's texts, the buffer's number formats, the PLC register table and
the line protocol the item tests read.

Each peer prints, per case, the inputs of the case (records, converters,
directives) and the bytes the item must produce in each output mode:
    case <name>
    converter <item|now> <unit id> <unit count> <pixel count> <apply> <decimals>
    before <928 register values>
    dir <type> <id> <location> <count> <length> <text as hex, or ->
    ... item lines ...
    text <mode> <labels> <rcc> <delimiter hex> <eol type> <expected bytes as hex, or ->
    plc <mode> <32-bit format> <protocol> <character order> <928 register values>
    end
The PLC table starts every mode with the register values of 'before'.
"""
import math

import output_rules
from output_rules import PLC_WORDS, f32, f32_bits  # noqa: F401 (the item peers use them)


# Before each PLC mode every register holds a value of its own, so that a
# word written or cleared by mistake shows.
PLC_BEFORE = [(0x5A00 + 37 * r) & 0xFFFF for r in range(2 * PLC_WORDS)]

UNIT_ABBREVIATIONS = {0: 'px', 4: 'mm'}


def firmware_roundf(x):
    """The firmware's roundf: x + 0.5 in single precision, then floor."""
    return f32(math.floor(f32(x + 0.5)))


def hexof(text):
    return text.encode('latin-1').hex() if text else '-'


def num(x):
    """A number as the tests read it back exactly (float32 values included)."""
    return repr(float(x))


class Converter:
    """The real-world converter in scaling mode: distances times the factor,
    locations and offsets too when 'apply' is on, angles unchanged."""

    def __init__(self, unit=0, unit_count=1.0, pixel_count=1.0, apply=False, decimals=6):
        self.unit = unit
        self.unit_count = unit_count
        self.pixel_count = pixel_count
        self.apply = apply
        self.decimals = decimals
        self.factor = f32(f32(unit_count) / f32(pixel_count))
        self.step = f32(10.0 ** -decimals)

    def line(self, which):
        return 'converter %s %d %s %s %d %d' % (which, self.unit, num(self.unit_count),
                                                num(self.pixel_count), int(self.apply),
                                                self.decimals)

    def abbreviation(self):
        return UNIT_ABBREVIATIONS[self.unit]

    def distance(self, pixels):
        return f32(f32(pixels) * self.factor)

    def offset(self, value):
        return self.distance(value) if self.apply else f32(value)

    def location(self, x, y):
        x, y = f32(x), f32(y)
        if not self.apply:
            return x, y
        return f32(self.factor * x), f32(self.factor * y)

    def rounded(self, value):
        if self.step == 0.0:
            return value
        steps = f32(value / self.step)
        if math.isinf(steps) or math.isnan(steps):
            return value
        return f32(firmware_roundf(steps) * self.step)

    def format(self, value):
        """The value rounded to a whole number of steps, "%g"; an exponent
        form is printed again with the decimal places, trailing zeros and
        point dropped."""
        v = self.rounded(f32(value))
        text = '%g' % v
        if 'e' in text:
            text = ('%.*f' % (self.decimals, v)).rstrip('0').rstrip('.') or '0'
            if len(text) >= 50:
                text = '%g' % v
        return text

    def format_point(self, x, y):
        return output_rules.point_text(x, y, self.decimals)


class Text:
    """One output buffer: the format and the number formats."""

    def __init__(self, labels, rcc, delimiter, eol, point_converter):
        self.labels = labels
        self.rcc = rcc
        self.delimiter = delimiter
        self.eol = {0: '\r\n', 1: '\n\r', 2: '\r', 3: '\n'}[eol]
        self.points = point_converter
        self.out = []

    def add(self, text):
        self.out.append(text)

    def label(self, label, unit=''):
        if self.labels:
            self.add(label + unit + ' = ')

    def delim(self):
        self.add(self.delimiter)

    def fixed(self, kind, text):
        """A text directive (its text and the delimiter) or an end of line;
        False for every other kind."""
        if kind == 4:
            self.add(text)
            self.delim()
        elif kind == 5:
            self.add(self.eol)
        else:
            return False
        return True

    def int(self, value):
        self.add(output_rules.f_int(value))

    def float2(self, value):
        self.add(output_rules.f_2(value))

    def float_1d(self, value):
        self.add(output_rules.f_1d(value))

    def float_ncdot6(self, value):
        self.add(output_rules.f_6(value))

    def float_8_6d(self, value):
        self.add(output_rules.f_8_6d(value))

    def point(self, x, y):
        self.add(self.points.format_point(x, y))

    def result(self):
        return ''.join(self.out)


def unit_text(abbreviation):
    return ' (%s)' % abbreviation


class PlcTable(output_rules.PlcTable):
    """The table as every mode starts it: the register values of 'before';
    texts are stored in Latin-1."""

    def __init__(self, fmt32, protocol, order):
        super().__init__(fmt32, protocol, order, PLC_BEFORE)

    def string(self, location, text, words, valid=True):
        super().string(location, text.encode('latin-1'), words, valid)


TEXT_MODES = [
    # name, labels, rcc, delimiter, eol type
    ('plain', False, False, ',', 0),
    ('labels', True, False, '; ', 3),
    # What the communication tool sets up for the remote command channel.
    ('rcc', False, True, '\x1f', 0),
]

PLC_MODES = [
    # name, 32-bit format, protocol, character order
    ('modbus', 0, 0, 0),
    ('ab', 1, 1, 1),
]


def directive_line(d):
    kind, ident, location, count, length, text = d
    return 'dir %d %d %d %d %d %s' % (kind, ident, location, count, length, hexof(text))


def emit(name, lines, directives, item_converter, now_converter, render_text, render_plc):
    """Prints one case: its inputs, then the expected output of every mode."""
    print('case ' + name)
    print(item_converter.line('item'))
    print(now_converter.line('now'))
    print('before ' + ' '.join(str(r) for r in PLC_BEFORE))
    for line in lines:
        print(line)
    for d in directives:
        print(directive_line(d))
    for mode, labels, rcc, delimiter, eol in TEXT_MODES:
        out = Text(labels, rcc, delimiter, eol, now_converter)
        render_text(out)
        print('text %s %d %d %s %d %s' % (mode, labels, rcc, hexof(delimiter), eol,
                                          hexof(out.result())))
    for mode, fmt32, protocol, order in PLC_MODES:
        table = PlcTable(fmt32, protocol, order)
        render_plc(table)
        print('plc %s %d %d %d %s' % (mode, fmt32, protocol, order,
                                      ' '.join(str(r) for r in table.regs)))
    print('end')
