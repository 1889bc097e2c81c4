#!/usr/bin/env python3
"""Expected output of the string-tool result item, built from the item's rules
on its own. Usage:
  string_tool_item.py cases                  every case with its expected bytes and registers
  string_tool_item.py decode FOLDER NAME...  decodes the quoted texts of FOLDER/rcc-NAME with
                                             Python's unicode_escape codec and checks them
                                             against the tool's texts; prints "ok"

Record lines (besides those of result_item_model):
  tool OPERATION SUCCESS EXEC-TIME OPERATION-RESULT OUTPUT-LENGTH STATS-MIN STATS-MAX
                                   (times as float.hex: single, then doubles)
  text N HEX                       operand 1, operand 2, output text (N = 1, 2, 3)
"""
import sys

import result_item_model as m

OPERATIONS = ['string_compare', 'masked_string_compare', 'find_substring', 'extract_adc_id',
              'remove_substring', 'remove_first_n_chars', 'remove_last_n_chars',
              'keep_first_n_chars', 'keep_last_n_chars', 'replace_control_chars', 'append_string']
TEXT_LABELS = {198: 'Operand 1', 199: 'Operand 2', 285: 'Output String'}
TEXT_INDEX = {198: 0, 199: 1, 285: 2}


class Tool:
    def __init__(self, operation, success, exec_time, result, texts, output_length, stats):
        self.operation = operation
        self.success = success
        self.exec_time = m.f32(exec_time)
        self.result = result
        self.texts = texts
        self.output_length = output_length  # the record's field, kept apart from the text
        self.stats = stats

    def lines(self):
        out = ['tool %d %d %s %d %d %s %s' % (self.operation, self.success, self.exec_time.hex(),
                                              self.result, self.output_length,
                                              float(self.stats[0]).hex(), float(self.stats[1]).hex())]
        out += ['text %d %s' % (n + 1, m.hexa(t)) for n, t in enumerate(self.texts)]
        return out

    def operation_word(self):
        ok = 0 <= self.operation < len(OPERATIONS)
        return OPERATIONS[self.operation] if ok else 'Unknown'

    def text(self, id_):
        return m.c_text(self.texts[TEXT_INDEX[id_]])


def render_value(buf, fmt, t, id_):
    if id_ in TEXT_LABELS:
        buf.label(fmt, TEXT_LABELS[id_])
        buf.text(m.rcc_quoted(t.text(id_)) if fmt.rcc else t.text(id_))
    elif id_ == 7:
        buf.label(fmt, 'Success')
        buf.int(t.success)
    elif id_ in (4, 5, 6):
        buf.label(fmt, {4: 'Execution Time', 5: 'Execution Time Min', 6: 'Execution Time Max'}[id_])
        buf.float1d({4: t.exec_time, 5: t.stats[0], 6: t.stats[1]}[id_])
    elif id_ in (204, 205):
        buf.label(fmt, 'Operation Result')
        buf.int(t.result)
    elif id_ == 209:
        buf.label(fmt, 'Operation')
        buf.text(t.operation_word())
    elif id_ == 286:
        buf.label(fmt, 'Output String Length')
        buf.int(t.output_length)
    else:
        return  # reported, nothing written
    buf.delimiter(fmt)


def store_value(table, t, d):
    words = m.string_words(d.length)
    if d.id in (204, 205):
        table.u32(d.location, t.result, True)
    elif d.id == 286:
        table.u32(d.location, len(t.text(285)), True)
    elif d.id == 209:
        word = t.operation_word().encode()
        table.string(d.location, word, words, True)
    elif d.id in TEXT_LABELS:
        text = t.text(d.id)
        table.string(d.location, text, words, True)


def render(case, buf, fmt):
    m.plain_render(case, buf, fmt, render_value)


def store(case, table):
    m.plain_store(case, table, store_value)


def every_directive():
    r = m.result
    return [m.name(b'Str1', 1, 1, 8), r(7, 5, 1), r(4, 6, 1), r(5, 7, 1, type_=2),
            r(6, 8, 1, type_=2), r(204, 9, 1), r(205, 10, 1, type_=0), r(209, 11, 1, 40),
            r(198, 23, 1, 8), r(199, 27, 1, 8), r(285, 31, 1, 8), r(286, 35, 1), m.eol(),
            # Location 0 is passed on and refused by the table; an unknown type
            # and an unknown id are reported; a text directive without a text.
            r(7, 0, 0), r(7, 36, 1, type_=3), r(88, 37, 1), r(195, 38, 1, 4, type_=4), m.eol()]


CASES = {
    'compare': m.Case(Tool(0, 1, 1.25, 1, [b'ABC', b'ABC', b'ABC'], 3, (0.5, 3.75)),
                    every_directive()),
    # Texts holding the delimiter, a CR, quotes, a backslash and the channel's
    # 0x1F: unchanged on a port, quoted and escaped on the command channel.
    'append': m.Case(Tool(10, 1, 0.05, 1, [b'AB\r', b'"q"\\\x1f,', b'AB\r"q"\\\x1f,'], 9,
                        (0.0, 1e9)), every_directive(), b',', 3),
    # A failed run without an operation: values are written all the same; the
    # length field and the length of the output text differ.
    'failed': m.Case(Tool(-1, 0, 0.0, -1, [b'', b'', b''], 5, (0.0, 0.0)), every_directive(),
                   b'; ', 2),
    # Texts larger than a buffer and than a PLC string.
    'long': m.Case(Tool(10, 1, 2.0, 1, [b'a' * 8000, b'b' * 8000, b'c' * 8191], 8191, (1.0, 2.0)),
                 [m.result(198, 100, 1, 40), m.result(199, 120, 1, 40), m.result(285, 140, 1, 40),
                  m.result(7, 160, 1)]),
    # Strings and values at the table's end and beyond it.
    'cut': m.Case(Tool(7, 1, 3.5, 0, [b'first', b'second', b'third'], 5, (1.0, 2.0)),
                [m.result(198, 455, 1, 40), m.result(199, 461, 1, 8), m.result(285, 462, 1, 8),
                 m.result(7, 464, 1), m.result(4, 465, 1), m.result(209, -2, 1, 8),
                 m.name(b'S', 463, 1, 0)]),
}


def quoted_texts(case_name):
    case = CASES[case_name]
    return [case.tool.text(d.id) for d in case.directives
            if d.type in (0, 1, 2) and d.id in TEXT_LABELS]


if __name__ == '__main__':
    sys.exit(m.peer_main(sys.argv, CASES, render, store, quoted_texts))
