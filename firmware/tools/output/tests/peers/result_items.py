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

DELIMITER = ','
EOL = '\r\n'
PLC_WORDS = 464
MODES = ('ascii', 'labels', 'rcc', 'plc', 'plc-swapped')

TEXT, EOL_TYPE = 4, 5


def f32(value):
    """The value as the firmware holds it: single precision."""
    return struct.unpack('<f', struct.pack('<f', float(value)))[0]


def clamped(value, bound):
    return bound if value < 0 or value >= bound else value


FORMATS = {
    'int': lambda v: '%d' % int(v),
    'f1d': lambda v: '%-.1f' % clamped(f32(v), 99999999.9),
    'f3d': lambda v: '%-.3f' % f32(v),
    'g': lambda v: '%g' % f32(v),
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


class Table:
    """The PLC register table: 928 registers, each held high byte first."""

    def __init__(self, swapped):
        self.low_first = swapped          # 32-bit format 1
        self.modbus = not swapped         # protocol 0 (Modbus) or 1 (AB)
        self.registers = [0] * (2 * PLC_WORDS)
        self.console = ''

    def say(self, line):
        self.console += line

    def _word(self, location, bits):
        high, low = bits >> 16, bits & 0xFFFF
        first, second = (low, high) if self.low_first else (high, low)
        self.registers[2 * location - 2] = first
        self.registers[2 * location - 1] = second

    def put_int(self, location, value, valid):
        if not 1 <= location <= PLC_WORDS:
            self.say('CommTool::PutPlcData int - Invalid location (%d) \n' % location)
            return
        self._word(location, (int(value) & 0xFFFFFFFF) if valid else 0)

    def put_float(self, location, value, valid):
        if not 1 <= location <= PLC_WORDS:
            self.say('CommTool::PutPlcData float - Invalid location (%d) \n' % location)
            return
        bits = struct.unpack('>I', struct.pack('>f', f32(value)))[0]
        self._word(location, bits if valid else 0)

    def put_string(self, location, text, words, valid):
        """text: bytes. Only the string's words are written; the room cuts it."""
        if location < 1 or words < 1 or location + words - 1 > PLC_WORDS:
            self.say('CommTool::PutPlcData - Invalid string store 1 (%s) location: %d len: %d '
                     'numLocations: %d \n' % (text.decode('latin-1'), location, len(text), words))
            return
        header = 2 if self.modbus else 4
        if valid and len(text) > 160:
            self.say('CommTool::PutPlcData - Invalid string store 2 (%s) location: %d len: %d '
                     'numLocations: %d \n' % (text.decode('latin-1'), location, len(text), words))
            return
        text = text[:4 * words - header]
        first = 2 * location - 2
        for index in range(first, first + 2 * words):
            self.registers[index] = 0
        if not valid:
            return
        padded = text + b'\0' * (len(text) % 2)
        pairs = [(padded[k], padded[k + 1]) for k in range(0, len(padded), 2)]
        if self.modbus:
            self.registers[first] = len(text)
            values = [a << 8 | b for a, b in pairs]      # character order 0: first char high
            start = first + 1
        else:
            self.registers[first] = len(text) & 0xFFFF  # the length low half first, always
            self.registers[first + 1] = len(text) >> 16
            values = [b << 8 | a for a, b in pairs]      # always first char low
            start = first + 2
        self.registers[start:start + len(values)] = values

    def put_text_directive(self, directive):
        if directive.count != 0:
            self.put_string(directive.location, directive.text.encode('latin-1'),
                            directive.length // 4 + 2, True)

    def bytes(self):
        return b''.join(struct.pack('>H', r) for r in self.registers)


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
                table.put_int(d.location, value, ok)
            else:
                table.put_float(d.location, value, ok)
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
