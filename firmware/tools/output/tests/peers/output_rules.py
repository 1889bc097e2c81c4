"""The rules every result item's output follows, modelled on their own,
apart from the firmware, and shared by the item peers of this folder and
their models (result_items, result_item_model, resultpeer,
record_item_peer): single precision, the output buffer's number formats,
the quoted form of free text on the remote command channel, and the PLC
register table (word order, string layouts, bounds, the clear of a
string's words, the console lines of refused stores)."""
import math
import struct

PLC_WORDS = 464
REGISTERS = 2 * PLC_WORDS


def f32(v):
    """The value as the firmware holds it: single precision."""
    return struct.unpack('<f', struct.pack('<f', v))[0]


def f32_bits(v):
    return struct.unpack('<I', struct.pack('<f', v))[0]


# The buffer's number formats: floats held in single precision, widened to
# double, the bounds compared against the constants as written.
def f_int(v):
    return '%d' % int(v)


def f_1d(v):
    v = f32(v)
    return '%-.1f' % (99999999.9 if v < 0 or v >= 99999999.9 else v)


def f_2d(v):
    """The bounded two-decimal format."""
    v = f32(v)
    return '%-.2f' % (999.99 if v < 0 or v >= 999.99 else v)


def f_2(v):
    """Two decimals, unbounded."""
    return '%-.2f' % f32(v)


def f_3d(v):
    return '%-.3f' % f32(v)


def f_6(v):
    return '%-.6f' % f32(v)


def f_8_6d(v):
    v = f32(v)
    return '%-.6f' % (999999999.999999 if v < 0 or v >= 999999999.999999 else v)


def f_g(v):
    return '%g' % f32(v)


def f_angle(v):
    v = f32(v)
    return '0.00' if v < -180.0 or v > 180.0 else '%-.2f' % v


def point_text(x, y, decimals):
    """A point of two doubles in the converter's point form, kept in double
    precision: each coordinate rounded to the decimal places (a half goes
    up), "%g"; an exponent form is printed again with the decimal places,
    trailing zeros and point dropped."""
    def coordinate(value):
        try:
            v = math.floor(value * 10.0 ** decimals + 0.5) / 10.0 ** decimals
        except (OverflowError, ValueError):
            v = value
        if math.isinf(v) or math.isnan(v):
            v = value
        text = '%g' % v
        if 'e' in text:
            text = ('%.*f' % (max(0, min(decimals, 200)), v)).rstrip('0').rstrip('.') or '0'
        return text
    return '(%s, %s)' % (coordinate(x), coordinate(y))


def rcc_quoted(raw):
    """Double quotes around the bytes; a byte outside 32..126, a backslash and
    a double quote become a backslash, 'x' and two upper-case hex digits."""
    out = bytearray(b'"')
    for byte in raw:
        if 32 <= byte <= 126 and byte not in (0x5C, 0x22):
            out.append(byte)
        else:
            out += b'\\x%02X' % byte
    out += b'"'
    return bytes(out)


class PlcTable:
    """464 words as 928 sixteen-bit registers (word L is registers 2L-2 and
    2L-1) and the stores of the output items with their bounds. A refused
    store leaves the table alone and adds its console line to `console`."""

    def __init__(self, word_format, protocol, order, registers):
        self.regs = list(registers)
        self.word_format = word_format    # 1: the low half first
        self.protocol = protocol          # 0 and 2: Modbus, otherwise AB
        self.order = order                # Modbus strings: 1, first character low
        self.console = ''

    def _word(self, location, value):
        high, low = (value >> 16) & 0xFFFF, value & 0xFFFF
        first, second = (low, high) if self.word_format == 1 else (high, low)
        self.regs[2 * location - 2] = first
        self.regs[2 * location - 1] = second

    def _accepts(self, kind, location, last):
        if 1 <= location <= last:
            return True
        self.console += 'CommTool::PutPlcData %s - Invalid location (%d) \n' % (kind, location)
        return False

    def u32(self, location, value, valid=True):
        if self._accepts('int', location, PLC_WORDS):
            self._word(location, (int(value) & 0xFFFFFFFF) if valid else 0)

    def float(self, location, value, valid=True):
        if self._accepts('float', location, PLC_WORDS):
            self._word(location, f32_bits(value) if valid else 0)

    def point(self, location, x, y, valid=True):
        if self._accepts('float', location, PLC_WORDS - 1):
            self._word(location, f32_bits(x) if valid else 0)
            self._word(location + 1, f32_bits(y) if valid else 0)

    def string(self, location, text, words, valid=True):
        """text: bytes. Refused outside the table or above 160 bytes; a longer
        text is cut to the room; exactly the string's words are cleared
        first."""
        if location < 1 or words < 1 or location + words - 1 > PLC_WORDS:
            self._refused_string(1, text, location, words)
            return
        modbus = self.protocol in (0, 2)
        if valid and len(text) > 160:
            self._refused_string(2, text, location, words)
            return
        first = 2 * location - 2
        for r in range(first, first + 2 * words):
            self.regs[r] = 0
        if not valid:
            return
        text = text[:4 * words - (2 if modbus else 4)]
        length = len(text)
        if modbus:
            self.regs[first] = length
            low_first = self.order != 0
            start = first + 1
        else:
            self.regs[first] = length & 0xFFFF
            self.regs[first + 1] = length >> 16
            low_first = True
            start = first + 2
        for k in range(0, length, 2):
            even = text[k]
            odd = text[k + 1] if k + 1 < length else 0
            self.regs[start + k // 2] = (odd << 8 | even) if low_first else (even << 8 | odd)

    def _refused_string(self, which, text, location, words):
        self.console += ('CommTool::PutPlcData - Invalid string store %d (%s) location: %d len: %d '
                         'numLocations: %d \n' % (which, _shown(text), location,
                                                  len(text), words))

    def hex(self):
        return ''.join('%04x' % r for r in self.regs)


def _shown(text):
    """A text as the refusal line prints it."""
    return bytes(text).decode('latin-1') if isinstance(text, (bytes, bytearray)) else str(text)
