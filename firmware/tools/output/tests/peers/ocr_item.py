#!/usr/bin/env python3
"""Expected output of the OCR result item, built from the item's rules on its
own. Usage:
  ocr_item.py cases                  every case with its expected bytes and registers
  ocr_item.py decode FOLDER NAME...  decodes the quoted texts of FOLDER/rcc-NAME with
                                     Python's unicode_escape codec and checks them
                                     against the tool's strings; prints "ok"

Record lines (besides those of result_item_model):
  ocr SUCCESS EXEC-TIME LENGTH OCV-PASS STATUS-VALID GENERIC-CODE STATS-MIN STATS-MAX
                           (times as float.hex: single, then doubles)
  read HEX                 the read-string field (at most 255 bytes, zero bytes possible)
  expected HEX             the expected string
  scores S0 S1 ...         the score of each character read
"""
import sys

import result_item_model as m

GENERIC_TEXTS = {1: 'Tool ROI is out of FOV', 2: 'Tool Timeout', 3: 'Tool Failed',
                 5: 'Inspection stopped', 6: 'Ok', 7: 'Tool is not initialized'}
LABELS = {7: 'Success', 4: 'Execution Time', 5: 'Execution Time Min', 6: 'Execution Time Max',
          194: 'String Read', 195: 'String Length', 196: 'Character Scores', 197: 'OCV Result',
          210: 'Tool Status', 211: 'OCV Expected String', 178: 'Time Limit Exceeded'}


class Tool:
    def __init__(self, success, exec_time, read, length, scores, ocv, expected, status, stats):
        self.success = success
        self.exec_time = m.f32(exec_time)
        self.read = read
        self.length = length
        self.scores = scores
        self.ocv = ocv
        self.expected = expected
        self.status = status  # generic code, or None for no status
        self.stats = stats

    def lines(self):
        valid, generic = (0, 0) if self.status is None else (1, self.status)
        return ['ocr %d %s %d %d %d %d %s %s' % (self.success, self.exec_time.hex(), self.length,
                                                 self.ocv, valid, generic,
                                                 float(self.stats[0]).hex(),
                                                 float(self.stats[1]).hex()),
                'read %s' % m.hexa(self.read), 'expected %s' % m.hexa(self.expected),
                'scores ' + ' '.join('%d' % s for s in self.scores)]

    def score(self, i):
        """A character's score; 0 beyond the string (the tool reports it)."""
        return self.scores[i] if i < min(self.length, len(self.scores)) else 0

    def status_text(self):
        return 'No_Status' if self.status is None else GENERIC_TEXTS.get(self.status, 'Unknown')

    def timed_out(self):
        return 1 if self.status == 2 else 0


def render_value(buf, fmt, t, id_):
    if id_ not in LABELS:
        return  # reported, nothing written
    buf.label(fmt, LABELS[id_])
    if id_ == 7:
        buf.int(t.success)
    elif id_ in (4, 5, 6):
        buf.float1d({4: t.exec_time, 5: t.stats[0], 6: t.stats[1]}[id_])
    elif id_ == 194:
        buf.text(m.rcc_quoted(t.read[:t.length]) if fmt.rcc else t.read)
    elif id_ == 195:
        buf.int(t.length)
    elif id_ == 196:
        buf.text(''.join('(%d)' % t.score(i) for i in range(t.length)))
    elif id_ == 197:
        buf.int(1 if t.ocv else 0)
    elif id_ == 210:
        buf.text(t.status_text())
    elif id_ == 211:
        expected = m.c_text(t.expected)
        buf.text(m.rcc_quoted(expected) if fmt.rcc else expected)
    elif id_ == 178:
        buf.int(t.timed_out())
    buf.text(fmt.delimiter)


def store_value(table, t, d):
    if d.id == 178:
        table.u32(d.location, t.timed_out(), True)
    elif d.id == 195:
        table.u32(d.location, t.length, True)
    elif d.id == 197:
        table.u32(d.location, 1 if t.ocv else 0, True)
    elif d.id == 196:
        for i in range(d.count):
            table.u32(d.location + 2 * i, t.score(i), True)
    elif d.id in (194, 210, 211) and d.count:
        text = {194: m.c_text(t.read), 210: t.status_text().encode(),
                211: m.c_text(t.expected)}[d.id]
        table.string(d.location, text, m.string_words(d.length), True)


def only_the_name(id_):
    """Other text directives are reported."""
    return id_ == 3


def render(case, buf, fmt):
    m.plain_render(case, buf, fmt, render_value, only_the_name)


def store(case, table):
    m.plain_store(case, table, store_value, only_the_name)


def every_directive():
    r = m.result
    return [m.name(b'Ocr1', 1, 1, 8), r(7, 5, 1), r(4, 6, 1), r(5, 7, 1, type_=2),
            r(6, 8, 1, type_=2), r(194, 9, 1, 40), r(195, 21, 1, type_=0), r(196, 22, 5),
            r(197, 32, 1), r(210, 33, 1, 40), r(211, 45, 1, 12), r(178, 50, 1), m.eol(),
            # An unknown type and id, a text directive that is not the name,
            # the short form (location 0, refused by the table).
            r(7, 51, 1, type_=3), r(88, 52, 1), r(195, 53, 1, 4, type_=4), r(194, 0, 0), m.eol()]


CASES = {
    'read': m.Case(Tool(1, 12.5, b'AB12', 4, [97, 88, 100, 5], 1, b'AB12', 6, (2.0, 20.0)),
                 every_directive()),
    # A zero byte, a quote, a backslash, DEL and a Latin-1 byte inside the read
    # string; the port gets the text up to the zero byte, the command channel
    # all of its length.
    'binary': m.Case(Tool(0, 100.0, b'A\x00B"\\\x7f\xe9', 7, [1, 2, 3, 4, 5, 6, 7], 0, b'X"Y\\Z,',
                        2, (0.25, 1e9)), every_directive(), b',', 1),
    # Nothing read; no status; a nonzero pass flag reads 1.
    'empty': m.Case(Tool(1, 0.0, b'', 0, [], 5, b'', None, (0.0, 0.0)), every_directive(),
                  b'\t', 3),
    # The longest string with the widest scores.
    'full': m.Case(Tool(1, 1.0, b'Z' * 255, 255, [-2147483648] * 255, 1, b'Z' * 255, 6, (1.0, 1.0)),
                 [m.result(196, 0), m.result(194, 0), m.result(196, 100, 3),
                  m.result(194, 200, 1, 160)]),
    # Scores, strings and values at the table's end and beyond it.
    'cut': m.Case(Tool(1, 1.0, b'CUT', 3, [10, 20, 30], 1, b'EXP', 3, (1.0, 1.0)),
                [m.result(196, 460, 4), m.result(194, 455, 1, 40), m.result(211, 461, 1, 4),
                 m.result(210, 0, 1, 8), m.result(194, 20, 0, 8), m.result(7, 465, 1),
                 m.result(195, 30, 1, 0, type_=4)]),
}


def quoted_texts(case_name):
    case = CASES[case_name]
    t = case.tool
    return [t.read[:t.length] if d.id == 194 else m.c_text(t.expected)
            for d in case.directives if d.type in (0, 1, 2) and d.id in (194, 211)]


if __name__ == '__main__':
    sys.exit(m.peer_main(sys.argv, CASES, render, store, quoted_texts))
