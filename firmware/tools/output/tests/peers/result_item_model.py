"""The output rules the result items are checked against, modelled here on
their own, apart from the firmware: the output buffer's room and overflow
rule, the number formats, the quoted form of free text on the remote command
channel and the PLC register table (word order, string layouts, bounds, the
clear of a string's words). Shared by the item peers of this folder.

An item peer prints its cases ("cases"), each starting with a line
  case NAME
and described by one line each:
  results ... / stats ... / symbol ...   the tool's record (item specific)
  name LOCATION COUNT LENGTH HEX         the tool-name text directive
  dir TYPE ID LOCATION COUNT LENGTH      any other directive
  eol                                    an end-of-line directive
  format DELIMITER-HEX EOL-TYPE          delimiter and end of line of the port
  ascii MODE OVERFLOW HEX                expected bytes (MODE plain, labels, rcc)
  plc FORMAT PROTOCOL ORDER HEX          expected 928 registers, 4 hex digits each,
                                         from the table filled by initial_registers()
HEX is '-' for no bytes.
"""
import codecs

import output_rules
from output_rules import PLC_WORDS, REGISTERS, f32, f32_bits, rcc_quoted  # noqa: F401 (the item peers use them)

CAPACITY = 16384
RCC_DELIMITER = b'\x1f'
EOLS = {0: b'\r\n', 1: b'\n\r', 2: b'\r', 3: b'\n'}
# The port settings the PLC layout is checked in: 32-bit format, protocol,
# character order (Modbus and AB layouts, both word orders).
PLC_SETTINGS = [(0, 0, 0), (1, 2, 1), (1, 1, 0)]


def c_text(raw):
    """A C text ends at its first zero byte."""
    return raw.split(b'\0', 1)[0]


def c_div(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def string_words(length):
    """The PLC room of a text directive."""
    return c_div(length, 4) + 2


def hexa(raw):
    return raw.hex() if raw else '-'


def coordinate(v):
    """A point coordinate: six decimal places, trailing zeros dropped."""
    return ('%.6f' % v).rstrip('0').rstrip('.')


class Format:
    def __init__(self, delimiter=b' ', eol=0, labels=False, rcc=False):
        self.delimiter = delimiter
        self.eol = EOLS[eol]
        self.labels = labels
        self.rcc = rcc


def port_formats(delimiter, eol):
    """The three ASCII modes; on the remote command channel the delimiter is
    0x1F and labels are off."""
    return [('plain', Format(delimiter, eol)),
            ('labels', Format(delimiter, eol, labels=True)),
            ('rcc', Format(RCC_DELIMITER, eol, rcc=True))]


class Buffer:
    """A text that does not fit is dropped and sets the overflow flag; a
    number is written first and sets the flag when it passed the room; after
    an overflow nothing is taken."""

    def __init__(self, capacity=CAPACITY):
        self.data = bytearray()
        self.capacity = capacity
        self.overflow = False

    def text(self, raw):
        if isinstance(raw, str):
            raw = raw.encode('latin-1')
        raw = c_text(raw)
        if self.overflow:
            return
        if len(self.data) + len(raw) > self.capacity:
            self.overflow = True
            return
        self.data += raw

    def _number(self, text):
        if self.overflow:
            return
        self.data += text.encode()
        if len(self.data) > self.capacity:
            self.overflow = True

    def int(self, v):
        self._number(output_rules.f_int(v))

    def float2(self, v):
        self._number(output_rules.f_2(v))

    def float1d(self, v):
        self._number(output_rules.f_1d(v))

    def dimensions(self, rows, columns):
        self._number('(%d %d)' % (rows, columns))

    def point(self, x, y):
        self.text('(%s, %s)' % (coordinate(f32(x)), coordinate(f32(y))))

    def label(self, fmt, text, unit=''):
        if fmt.labels:
            self.text(text)
            self.text(unit)
            self.text(' = ')

    def delimiter(self, fmt):
        self.text(fmt.delimiter)

    def eol(self, fmt):
        self.text(fmt.eol)


def rcc_fields(text):
    """Every quoted text of an output, decoded the way a Python client would."""
    fields = []
    i = 0
    while True:
        start = text.find(b'"', i)
        if start < 0:
            return fields
        end = text.find(b'"', start + 1)
        if end < 0:
            raise ValueError('unterminated quote at %d' % start)
        inner = text[start + 1:end].decode('ascii')
        fields.append(codecs.decode(inner, 'unicode_escape').encode('latin-1'))
        i = end + 1


def initial_registers():
    """What the table holds before the stores: a value of its own in each
    register, so that a cleared or untouched register shows."""
    return [(0x5A00 + r) & 0xFFFF for r in range(REGISTERS)]


class PlcTable(output_rules.PlcTable):
    def __init__(self, word_format, protocol, order):
        super().__init__(word_format, protocol, order, initial_registers())


class Directive:
    def __init__(self, kind, type_=0, id_=0, location=0, count=0, length=0, text=b''):
        self.kind = kind
        self.type = type_
        self.id = id_
        self.location = location
        self.count = count
        self.length = length
        self.text = text

    @property
    def element(self):
        """The element number a list result renders: the location number."""
        return self.location

    def line(self):
        if self.kind == 'name':
            return 'name %d %d %d %s' % (self.location, self.count, self.length, hexa(self.text))
        if self.kind == 'eol':
            return 'eol'
        return 'dir %d %d %d %d %d' % (self.type, self.id, self.location, self.count, self.length)


def name(text, location=0, count=0, length=40):
    return Directive('name', 4, 3, location, count, length, text)


def eol():
    return Directive('eol', 5)


def result(id_, location=0, count=0, length=0, type_=1):
    """A directive; the short form (location only) has count and length 0."""
    return Directive('dir', type_, id_, location, count, length)


def print_case(name, lines, directives, delimiter, eol_type, render, store):
    """Prints a case: its record lines, directives, format and expectations.
    render(buffer, fmt) writes the ASCII form, store(table) the PLC form."""
    print('case %s' % name)
    for line in lines:
        print(line)
    for d in directives:
        print(d.line())
    print('format %s %d' % (hexa(delimiter), eol_type))
    for mode, fmt in port_formats(delimiter, eol_type):
        buffer = Buffer()
        render(buffer, fmt)
        print('ascii %s %d %s' % (mode, int(buffer.overflow), hexa(bytes(buffer.data))))
    for setting in PLC_SETTINGS:
        table = PlcTable(*setting)
        store(table)
        print('plc %d %d %d %s' % (setting + (table.hex(),)))


class Case:
    """A tool record (with lines()), the item's directives and the port's
    delimiter and end of line."""

    def __init__(self, tool, directives, delimiter=b' ', eol_type=0):
        self.tool = tool
        self.directives = directives
        self.delimiter = delimiter
        self.eol_type = eol_type

    def lines(self):
        return self.tool.lines()


def plain_render(case, buf, fmt, value, text_accepted=lambda id_: True):
    """The walk of an item that looks every directive of types 0, 1 and 2 up
    by id, value(buf, fmt, tool, id) writing one; unknown ids and types write
    nothing."""
    for d in case.directives:
        if d.type == 4:
            if text_accepted(d.id):
                buf.text(d.text)
                buf.delimiter(fmt)
        elif d.type == 5:
            buf.eol(fmt)
        elif d.type in (0, 1, 2):
            value(buf, fmt, case.tool, d.id)


def plain_store(case, table, value, text_accepted=lambda id_: True):
    """The same walk into the PLC table, every store valid: the success flag
    and the times as the tool holds them, value(table, tool, directive) for
    the item's other ids."""
    t = case.tool
    for d in case.directives:
        if d.type == 4:
            if text_accepted(d.id) and d.count:
                table.string(d.location, d.text, string_words(d.length), True)
        elif d.type not in (0, 1, 2):
            continue
        elif d.id == 7:
            table.u32(d.location, t.success, True)
        elif d.id in (4, 5, 6):
            table.float(d.location, {4: t.exec_time, 5: t.stats[0], 6: t.stats[1]}[d.id], True)
        else:
            value(table, t, d)


def peer_main(argv, cases, render, store, quoted_fields):
    """The command line of an item peer: "cases" prints every case, "decode
    FOLDER NAME..." checks the item's quoted texts. render(case, buffer, fmt)
    and store(case, table) give the expected forms, quoted_fields(name) the
    bytes behind a case's quoted texts."""
    if argv[1] == 'cases':
        for case_name, case in cases.items():
            print_case(case_name, case.lines(), case.directives, case.delimiter, case.eol_type,
                       lambda buf, fmt, c=case: render(c, buf, fmt),
                       lambda table, c=case: store(c, table))
        return 0
    if argv[1] == 'decode':
        return check_decoded(argv[2], argv[3:], quoted_fields)
    return 2


def check_decoded(folder, names, expected_fields):
    """Decodes the quoted texts of folder/rcc-NAME for each case name and
    compares them with expected_fields(name); prints "ok" or what differs and
    answers the exit status."""
    status = 0
    for case_name in names:
        with open('%s/rcc-%s' % (folder, case_name), 'rb') as f:
            fields = rcc_fields(f.read())
        expected = expected_fields(case_name)
        if fields != expected:
            print('%s: decoded %r, expected %r' % (case_name, fields, expected))
            status = 1
    if status == 0:
        print('ok')
    return status
