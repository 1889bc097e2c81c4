#!/usr/bin/env python3
"""Expected output of the barcode result item, built from the item's rules on
its own. Usage:
  barcode_item.py cases                  every case with its expected bytes and registers
  barcode_item.py decode FOLDER NAME...  decodes the quoted texts of FOLDER/rcc-NAME (the
                                         item's output on the remote command channel) with
                                         Python's unicode_escape codec and checks them
                                         against the symbols' bytes; prints "ok"

Record lines (besides those of result_item_model):
  results SUCCESS EXEC-TIME FOUND MAX-TIME-EXCEEDED | results none
  stats MIN MAX | stats none                      (float.hex of doubles)
  symbol TYPE STATUS SYMBOLOGY ROWS COLUMNS DATA-HEX 8xCORNER 19xMETRIC 13xGRADE
                                                  (float.hex of singles)
"""
import sys

import result_item_model as m

DATA_LIMIT = 6233  # a symbol keeps at most this many bytes

TYPE_WORDS = {2: 'dm', 3: 'pdf417', 4: 'lin'}
STATUS_WORDS = [
    'READ_OK', 'READ_BAD_TIMING_PATTERN', 'READ_TOO_MANY_REEDSOLOMON_ERRORS',
    'READ_DATAMATRIX_NOT_FOUND', 'READ_DECODER_DISCONNECTED', 'READ_TIMED_OUT',
    'READ_LINEAR_SYMBOL_BARS_NOT_FOUND', 'READ_POOR_IMAGE_QUALITY_UNABLE_TO_DECODE',
    'READ_LINEAR_FOUND_INVALID_CHECKSUM', 'READ_LINEAR_FOUND_UNABLE_TO_VERIFY',
    'READ_LINEAR_QUIET_ZONE_VIOLATED', 'READ_PDF417_NO_START_STOP_PATTERNS',
    'READ_PDF417_ERASE_LIMIT_ERROR', 'READ_PDF417_ENCODING_ERROR',
    'READ_PDF417_INDICATOR_DATA_ERROR', 'READ_PDF417_GEOMETRY_ERROR',
    'READ_PDF417_NO_MEMORY_ERROR', 'READ_UNKNOWN', 'READ_NO_SYMBOL_FOUND']
SYMBOLOGY_WORDS = ['Unknown', 'Any', 'Code128', 'Code39', 'Codabar', 'Interleaved2of5', 'EAN13',
                   'EAN8', 'ECC200', 'PDF417', 'UPCE', 'Postnet', 'IMB', 'Pharmacode']
# (id, label), in the order the symbol line carries the values.
METRICS = [(95, 'Symbol Contrast'), (96, 'Vertical Print Growth'),
           (97, 'Horizontal Print Growth'), (98, 'Axial Nonuniformity'),
           (99, 'Fixed Pattern Damage'), (100, 'QZ Damage'), (101, 'Grid Nonuniformity'),
           (102, 'Unused Error Correction'), (109, 'Min Reflectance'), (110, 'Max Reflectance'),
           (111, 'Global Threshold'), (112, 'Min Edge Contrast'), (113, 'Modulation'),
           (114, 'Defects'), (115, 'Decodability'), (116, 'Width Height Proportion'),
           (128, 'Reflectance Bar (ECmin)'), (129, 'Reflectance Space (ECmin)'), (130, 'ERNmax')]
GRADES = [(103, 'Overall Grade'), (108, 'Decode Grade'), (117, 'Symbol Contrast Grade'),
          (118, 'Axial Nonuniformity Grade'), (119, 'Grid Nonuniformity Grade'),
          (120, 'Fixed Pattern Damage Grade'), (121, 'QZ Damage Grade'),
          (122, 'Unused Error Correction Grade'), (123, 'Modulation Grade'),
          (124, 'Min Reflectance Grade'), (125, 'Min Edge Contrast Grade'),
          (126, 'Defects Grade'), (127, 'Decodability Grade')]
PER_SYMBOL = {88: 'Barcode Type', 89: 'Barcode Data Read', 90: 'Barcode Data Read Size',
              91: 'Barcode Read Status', 92: 'Symbol_Type', 93: '2d Symbol Dimensions',
              94: 'Barcode Coordinates'}
PER_SYMBOL.update(METRICS)
PER_SYMBOL.update(GRADES)
METRIC_INDEX = {id_: i for i, (id_, _) in enumerate(METRICS)}
GRADE_INDEX = {id_: i for i, (id_, _) in enumerate(GRADES)}
TEXT_IDS = {88, 89, 91, 92} | set(GRADE_INDEX)
PIXELS = ' (px)'


def grade_letter(grade):
    return {4: 'A', 3: 'B', 2: 'C', 1: 'D', -1: 'NA'}.get(int(grade), 'F')


class Symbol:
    def __init__(self, type_, data, status, symbology, dims, corners, metrics, grades):
        self.type = type_
        self.data = data[:DATA_LIMIT]
        self.status = status
        self.symbology = symbology
        self.dims = dims
        self.corners = [m.f32(v) for v in corners]
        self.metrics = [m.f32(v) for v in metrics]
        self.grades = [m.f32(v) for v in grades]

    def line(self):
        floats = self.corners + self.metrics + self.grades
        return 'symbol %d %d %d %d %d %s %s' % (self.type, self.status, self.symbology,
                                                self.dims[0], self.dims[1], m.hexa(self.data),
                                                ' '.join(v.hex() for v in floats))

    def word(self, id_):
        if id_ == 88:
            return TYPE_WORDS.get(self.type, 'unknown')
        if id_ == 91:
            ok = 0 <= self.status < len(STATUS_WORDS)
            return STATUS_WORDS[self.status] if ok else 'READ_UNKNOWN'
        if id_ == 92:
            ok = 0 <= self.symbology < len(SYMBOLOGY_WORDS)
            return SYMBOLOGY_WORDS[self.symbology] if ok else 'Unknown'
        if id_ == 89:
            return m.c_text(self.data)
        return grade_letter(self.grades[GRADE_INDEX[id_]])


class Results:
    def __init__(self, success, exec_time, max_time, symbols):
        self.success = success
        self.exec_time = exec_time  # 100 us units
        self.max_time = max_time
        self.symbols = symbols

    def line(self):
        return 'results %d %d %d %d' % (self.success, self.exec_time, len(self.symbols),
                                        self.max_time)


class Case:
    def __init__(self, results, stats, directives, delimiter=b' ', eol_type=0):
        self.results = results
        self.stats = stats  # (min, max) in 100 us units, or None
        self.directives = directives
        self.delimiter = delimiter
        self.eol_type = eol_type

    def lines(self):
        out = [self.results.line() if self.results else 'results none']
        out.append('stats %s %s' % (float(self.stats[0]).hex(), float(self.stats[1]).hex())
                   if self.stats else 'stats none')
        out += [s.line() for s in (self.results.symbols if self.results else [])]
        return out


def ms(count):
    """A time in 100 us units as milliseconds, in single precision."""
    return m.f32(m.f32(count) / 10.0)


# ---- the text form -----------------------------------------------------------

def selected(d, found):
    if d.element <= 0:
        return list(range(found))
    return [d.element - 1] if d.element <= found else []


def symbol_value(buf, fmt, id_, s):
    if id_ == 89:
        if fmt.rcc:
            buf.text(m.rcc_quoted(s.data))
        else:
            buf.text(m.c_text(s.data))
    elif id_ == 90:
        buf.int(len(s.data))
    elif id_ == 93:
        buf.dimensions(*s.dims)
    elif id_ == 94:
        buf.point(s.corners[6], s.corners[7])
    elif id_ in METRIC_INDEX:
        buf.float2(s.metrics[METRIC_INDEX[id_]])
    else:
        buf.text(s.word(id_))


def separator(buf, fmt, id_):
    if id_ in (93, 94):
        return
    if id_ == 89 and fmt.rcc:
        buf.delimiter(fmt)
    else:
        buf.text(' ')


def render_result(buf, fmt, r, d):
    found = len(r.symbols)
    if d.id == 7:
        buf.label(fmt, 'Success')
        buf.int(r.success)
    elif d.id == 178:
        buf.label(fmt, 'Time Limit Exceeded')
        buf.int(r.max_time)
    elif d.id == 4:
        buf.label(fmt, 'Execution Time')
        if r.success:
            buf.float1d(ms(r.exec_time))
    elif d.id == 87:
        buf.label(fmt, 'Number of Barcodes Found')
        if r.success:
            buf.int(found)
    elif d.id in PER_SYMBOL:
        buf.label(fmt, PER_SYMBOL[d.id], PIXELS if d.id == 94 else '')
        for n, i in enumerate(selected(d, found)):
            if n:
                separator(buf, fmt, d.id)
            symbol_value(buf, fmt, d.id, r.symbols[i])
    else:
        return
    buf.delimiter(fmt)


def render(case, buf, fmt):
    for d in case.directives:
        if d.kind == 'name':
            buf.text(d.text)
            buf.delimiter(fmt)
        elif d.kind == 'eol':
            buf.eol(fmt)
        elif d.type == 1 and case.results:
            render_result(buf, fmt, case.results, d)
        elif d.type == 2 and case.stats and d.id in (5, 6):
            buf.label(fmt, 'Execution Time Min' if d.id == 5 else 'Execution Time Max')
            buf.float1d(ms(case.stats[d.id - 5]))
            buf.delimiter(fmt)


# ---- the PLC words -----------------------------------------------------------

def store_slots(table, d, r):
    found = len(r.symbols)
    words = m.string_words(d.length)
    for i in range(d.count):
        valid = i < found
        s = r.symbols[i] if valid else None
        if d.id == 90:
            table.u32(d.location + i, len(s.data) if valid else 0, valid)
        elif d.id in METRIC_INDEX:
            table.float(d.location + i, s.metrics[METRIC_INDEX[d.id]] if valid else 0.0, valid)
        elif d.id == 93:
            rows, columns = s.dims if valid else (0, 0)
            table.u32(d.location + 2 * i, rows, valid)
            table.u32(d.location + 2 * i + 1, columns, valid)
        elif d.id == 94:
            x, y = (s.corners[6], s.corners[7]) if valid else (0.0, 0.0)
            table.point(d.location + 2 * i, x, y, valid)
        elif d.id in TEXT_IDS:
            text = s.word(d.id) if valid else ''
            if isinstance(text, str):
                text = text.encode()
            table.string(d.location + i * words, text, words, valid)


def store(case, table):
    r = case.results
    for d in case.directives:
        if d.location == 0 or d.location > m.PLC_WORDS or d.count == 0:
            continue
        if r is None:
            return  # reported once; nothing more is stored
        run_valid = r.success != 0
        if d.kind == 'name':
            table.string(d.location, d.text, m.string_words(d.length), True)
        elif d.type == 1:
            if d.id == 7:
                table.u32(d.location, r.success, True)
            elif d.id == 87:
                table.u32(d.location, len(r.symbols), run_valid)
            elif d.id == 178:
                table.u32(d.location, r.max_time, run_valid)
            elif d.id == 4:
                table.float(d.location, ms(r.exec_time), run_valid)
            elif d.id in PER_SYMBOL:
                store_slots(table, d, r)
        elif d.type == 2 and case.stats and d.id in (5, 6):
            table.float(d.location, ms(case.stats[d.id - 5]), run_valid)


# ---- the cases -----------------------------------------------------------------

METRIC_VALUES = [12.345, 0.125, -1.0, 99.995, 3.14159, 0.0, 1e6, 42.0, 7.5, 88.88,
                 -0.004, 50.0, 1.0, 2.5, 0.999, 1.33, 64.0, 32.0, 0.5]
DM = Symbol(2, b'LOT-42,A1', 0, 8, (16, 18), (10, 20, 110, 20, 110, 120, 10.5, 120.25),
            METRIC_VALUES, [4.0, 3.7, 2.0, 1.0, 0.5, -1.0, 5.0, 3.0, 2.9, 4.0, 1.99, -1.5, 0.0])
# Bytes that a port or the remote command channel must not take for its own:
# CR LF, a double quote, a backslash, the 0x1F field delimiter, a zero byte.
PDF = Symbol(3, b'PDF\r\n"Q"\\ \x1f\x00tail\xff', 13, 9, (10, 4), (1, 2, 3, 4, 5, 6, 300, 200.5),
             [v * 2 for v in METRIC_VALUES], [0.0, 1.0, 2.0, 3.0, 4.0, -1.0, 3.5, 2.5, 1.5,
                                              0.5, -0.5, 4.9, -1.9])
LINEAR = Symbol(4, b'', 18, 11, (-1, -1), (0, 0, 0, 0, 0, 0, 0.25, 640),
                [-1.0] * 16 + [11.5, 22.25, 0.75], [-1.0] * 13)
ODD = Symbol(1, b'X' * 200, 17, 17, (0, 0), (9, 9, 9, 9, 9, 9, 1.5, 2.5),
             [1.5] * 19, [3.0] * 13)


def all_of(ids):
    """The short form: every symbol found, not stored."""
    return [m.result(i) for i in ids]


EVERY_ID = [88, 89, 90, 91, 92, 93, 94] + [i for i, _ in METRICS] + [i for i, _ in GRADES]


def slots(first=1):
    """One directive per per-symbol id with two slots, from location `first`."""
    out, location = [], first
    for id_ in EVERY_ID:
        length = 8 if id_ in TEXT_IDS else 0
        out.append(m.result(id_, location, 2, length))
        step = m.string_words(length) if id_ in TEXT_IDS else (2 if id_ in (93, 94) else 1)
        location += 2 * step
    return out


def single_values(first):
    return [m.result(7, first, 1), m.result(87, first + 1, 1), m.result(178, first + 2, 1),
            m.result(4, first + 3, 1), m.result(5, first + 4, 1, type_=2),
            m.result(6, first + 5, 1, type_=2)]


CASES = {
    # No symbol: per-symbol fields are empty, their slots cleared.
    'empty': Case(Results(1, 123, 0, []), (100.0, 250.0),
                  [m.name(b'Barcode1', 400, 1, 40)] + single_values(413) + all_of(EVERY_ID) +
                  [m.eol()] + slots() +
                  [m.result(7, 0, 1, type_=0), m.result(7, 0, 1, type_=3), m.result(60, 420, 1),
                   m.eol()]),
    # One symbol holding the delimiter, CR LF and quotes in its data.
    'one': Case(Results(1, 7, 0, [PDF]), (3.0, 9.0),
                [m.name(b'Reader', 450, 1, 12)] + single_values(440) + all_of(EVERY_ID) + [m.eol()] +
                [m.result(89, 1, 1, 40), m.result(93, 1, 1), m.result(94, 1, 1)] + slots(60),
                b',', 3),
    # Four symbols; elements 2, 3 and 5 (above those found) pick one or none.
    'many': Case(Results(1, 99999, 0, [DM, PDF, LINEAR, ODD]), None,
                 all_of(EVERY_ID) + [m.eol()] +
                 [m.result(88, 2, 1, 8), m.result(91, 3, 1, 8), m.result(92, 5, 1, 8),
                  m.result(95, 4, 1), m.result(103, 3, 1, 4), m.result(94, 2, 1)] +
                 slots(100) + [m.result(89, 320, 4, 40)] + single_values(380) + [m.eol()],
                 b'; ', 1),
    # A failed run: whole-run results are not shown and clear their words.
    'failed': Case(Results(0, 50, 1, [DM]), (30.0, 70.0),
                   single_values(1) + [m.result(88, 0), m.result(95, 10, 2), m.result(89, 0),
                                       m.result(103, 20, 2, 4), m.eol()], b' ', 2),
    # No results record: text and statistics only; the PLC stores end at the first
    # directive that would be stored.
    'noresults': Case(None, (12.0, 34.0),
                      [m.result(89, 0), m.name(b'BC', 1, 1, 8), m.result(7, 0, 1),
                       m.result(5, 20, 1, type_=2), m.result(6, 0, 0, type_=2), m.eol()], b'\t', 0),
    # Slots that run past the last word of the table.
    'cut': Case(Results(1, 10, 1, [DM, PDF, LINEAR]), None,
                [m.result(88, 453, 3, 0), m.result(95, 462, 5), m.result(91, 455, 2, 40),
                 m.result(94, 463, 2), m.result(93, 464, 1), m.name(b'CUT', 460, 1, 8),
                 m.result(7, 464, 1), m.result(7, 465, 1), m.result(87, -1, 1), m.result(90, 0, 1)]),
    # More data than a buffer holds.
    'overflow': Case(Results(1, 10, 0, [Symbol(2, bytes([65 + i]) * 2500, 0, 8, (1, 1),
                                               [0] * 8, [0] * 19, [0] * 13)
                                        for i in range(8)]), None,
                     [m.result(89, 0), m.result(7, 0), m.result(89, 300, 8, 40)]),
}


def quoted_data(case_name):
    """The bytes of every symbol the data directives write, in order."""
    case = CASES[case_name]
    fields = []
    for d in case.directives:
        if d.kind == 'dir' and d.type == 1 and d.id == 89 and case.results:
            found = len(case.results.symbols)
            fields += [case.results.symbols[i].data for i in selected(d, found)]
    return fields


if __name__ == '__main__':
    sys.exit(m.peer_main(sys.argv, CASES, render, store, quoted_data))
