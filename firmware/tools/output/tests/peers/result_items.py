"""Expected output of the result items, built from the output rules alone.

Shared by the per-item scripts: the record format (labels, delimiter, end of
line, number formats with their clamps), the PLC register table (word order,
Modbus and AB string layouts, bounds, console lines) and the plain walk.

An item script defines its cases and how it renders and stores them, then
calls main(). Run without arguments, it prints every case as records
"KEY LENGTH\\n" followed by LENGTH bytes:
  case       the case's name
  setup      lines for the test: "directive TYPE ID LOCATION COUNT LENGTH [TEXT]"
             and "set NAME VALUE"
  out:MODE   the bytes the item writes (ASCII modes) or the 1856 table bytes
  console:MODE  the console lines it prints
Modes: ascii (labels off), labels, rcc (labels on, the RCC flag set), plc
(32-bit format 0, Modbus layout), plc-swapped (format 1, AB layout).
"""
import struct
import sys

import output_rules
from output_rules import PLC_WORDS, f32

DELIMITER = ','
EOL = '\r\n'
MODES = ('ascii', 'labels', 'rcc', 'plc', 'plc-swapped')

TEXT, EOL_TYPE = 4, 5


FORMATS = {
    'int': output_rules.f_int,
    'f1d': output_rules.f_1d,
    'f3d': output_rules.f_3d,
    'g': output_rules.f_g,
}


class Directive:
    def __init__(self, type_, id_, location=0, count=1, length=40, text=None):
        self.type, self.id, self.location = type_, id_, location
        self.count, self.length, self.text = count, length, text

    def setup_line(self):
        fields = [self.type, self.id, self.location, self.count, self.length]
        line = 'directive ' + ' '.join(str(f) for f in fields)
        return line + (' ' + self.text if self.text is not None else '')


def result(id_, location, count=1, length=40):
    return Directive(1, id_, location, count, length)


def stat(id_, location, count=1, length=40):
    return Directive(2, id_, location, count, length)


def param(id_, location, count=1, length=40):
    return Directive(0, id_, location, count, length)


def name(text, location, count=1, length=40):
    return Directive(TEXT, 3, location, count, length, text)


def eol():
    return Directive(EOL_TYPE, 0, 0, 0, 0)


class Record:
    """One rendering into a record."""

    def __init__(self, labels):
        self.labels = labels
        self.out = bytearray()
        self.console = ''

    def text(self, text):
        self.out += text.encode('latin-1') + DELIMITER.encode()

    def eol(self):
        self.out += EOL.encode()

    def value(self, label, kind, value):
        if self.labels:
            self.out += (label + ' = ').encode()
        self.out += FORMATS[kind](value).encode() + DELIMITER.encode()

    def say(self, line):
        self.console += line


class Table(output_rules.PlcTable):
    """The PLC register table of a case, cleared to zeros: mode plc is
    Modbus with the high half first, plc-swapped AB with the low half
    first."""

    def __init__(self, swapped):
        super().__init__(1 if swapped else 0, 1 if swapped else 0, 0, [0] * (2 * PLC_WORDS))

    def say(self, line):
        self.console += line

    def put_text_directive(self, directive):
        if directive.count != 0:
            self.string(directive.location, directive.text.encode('latin-1'),
                        directive.length // 4 + 2, True)

    def bytes(self):
        return b''.join(struct.pack('>H', r) for r in self.regs)


def item_messages(item):
    """The console lines of the plain items that word them alike."""
    return {
        'add_id': item + '::add2buffer() ERROR - Invalid TOOLID \n',
        'add_type': 'ERROR:  ' + item + '::add2buffer() - Invalid data type (%(type)d) \n',
        'store_id': item + '::StorePlcData() ERROR - Invalid TOOLID (%(id)d) \n',
        'store_type': item + '::StorePlcData() ERROR - Invalid data type (%(type)d) \n',
    }


def plain_record(case, record, fields, messages):
    """The plain walk: fields maps an id to (label, format, value)."""
    for d in case['directives']:
        if d.type == TEXT:
            record.text(d.text)
        elif d.type == EOL_TYPE:
            record.eol()
        elif d.type in (0, 1, 2):
            if d.id in fields:
                record.value(*fields[d.id])
            else:
                record.say(messages['add_id'] % {'id': d.id})
        else:
            record.say(messages['add_type'] % {'type': d.type})


def plain_table(case, table, fields, valid, messages):
    for d in case['directives']:
        if d.type == TEXT:
            table.put_text_directive(d)
        elif d.type == EOL_TYPE:
            pass
        elif d.type in (0, 1, 2):
            if d.id not in fields:
                table.say(messages['store_id'] % {'id': d.id})
                continue
            _, kind, value = fields[d.id]
            ok = valid or d.id == 7
            if kind == 'int':
                table.u32(d.location, value, ok)
            else:
                table.float(d.location, value, ok)
        else:
            table.say(messages['store_type'] % {'type': d.type})


def _emit(key, data):
    if isinstance(data, str):
        data = data.encode('latin-1')
    sys.stdout.buffer.write(('%s %d\n' % (key, len(data))).encode() + data)


def main(cases, render, store):
    """cases: dicts with 'name', 'directives' and 'values' (name -> value);
    render(case, record) and store(case, table) build the expectations."""
    for case in cases:
        _emit('case', case['name'])
        lines = [d.setup_line() for d in case['directives']]
        lines += ['set %s %s' % (k, v) for k, v in case['values'].items()]
        _emit('setup', ''.join(line + '\n' for line in lines))
        for mode in MODES:
            if mode.startswith('plc'):
                table = Table(mode == 'plc-swapped')
                store(case, table)
                _emit('out:' + mode, table.bytes())
                _emit('console:' + mode, table.console)
            else:
                record = Record(mode != 'ascii')
                render(case, record)
                _emit('out:' + mode, bytes(record.out))
                _emit('console:' + mode, record.console)


def plain_main(cases, fields, messages, always_valid):
    """main() for a plain item: fields(values) gives its table of ids; PLC
    values are valid always or only for a successful tool."""
    def render(case, record):
        plain_record(case, record, fields(case['values']), messages)

    def store(case, table):
        valid = always_valid or case['values']['success'] != 0
        plain_table(case, table, fields(case['values']), valid, messages)

    main(cases, render, store)
