#!/usr/bin/env python3
"""Reference frames and discovery datagrams, built with struct from the wire
tables alone (not from our code), so that tests can compare what the firmware
writes and read these bytes back.

Run without arguments it prints one line per example: its name and its bytes
in hexadecimal. message_peers.py imports the builders.
"""
import struct

# Variants: a 2-byte tag, then the value, everything big-endian.
TAG_I4, TAG_R8, TAG_UI4, TAG_STRING, TAG_U64 = 3, 5, 19, 30, 40
TAG_BYTES, TAG_UI4_ARRAY = 0x2011, 0x2013


def v_empty():
    return struct.pack('>H', 0)


def v_i32(value):
    return struct.pack('>Hi', TAG_I4, value)


def v_u32(value):
    return struct.pack('>HI', TAG_UI4, value)


def v_double(value):
    return struct.pack('>Hd', TAG_R8, value)


def v_u64(high, low):
    return struct.pack('>HII', TAG_U64, high, low)


def v_string(text):
    return struct.pack('>HI', TAG_STRING, len(text)) + text


def v_u32_array(words):
    return struct.pack('>HI%dI' % len(words), TAG_UI4_ARRAY, len(words), *words)


def v_bytes(data):
    return struct.pack('>HI', TAG_BYTES, len(data)) + data


def v_bytes_placeholder(count):
    """A byte array whose bytes the sender writes after the frame buffer."""
    return struct.pack('>HI', TAG_BYTES, count)


def u32(*values):
    return struct.pack('>%dI' % len(values), *values)


def frame(message_type, payload, announced=None):
    if announced is None:
        announced = len(payload)
    return struct.pack('>II', message_type, announced) + payload


# Discovery datagram: magic, type word, request word, text, zero padding.
DISCOVERY_SIZE = 500


def escape(value):
    return value.replace('\\', '\\\\').replace(',', '\\,')


def discovery(letters, pairs, request=0):
    text = ''.join('%s=%s,' % (key, escape(value)) for key, value in pairs)
    body = b'MRV2' + letters + struct.pack('>I', request) + text.encode('latin-1') + b'\0'
    assert len(body) <= DISCOVERY_SIZE
    return body + b'\0' * (DISCOVERY_SIZE - len(body))


def address(dotted):
    """An IPv4 address as the signed decimal of its big-endian word."""
    word = struct.unpack('>i', bytes(int(part) for part in dotted.split('.')))[0]
    return str(word)


def discovery_pairs(values):
    """The pairs every type writes, from dotted addresses and a MAC."""
    return [('Name', values['name']), ('MAC', ':'.join('%02X' % b for b in values['mac'])),
            ('IP', address(values['ip'])), ('NetMask', address(values['netmask'])),
            ('Gateway', address(values['gateway']))]


def examples():
    out = {}
    # Event 7 at x 3, y 0 as a 64-bit value, an unsigned parameter 1.
    out['event'] = frame(25, u32(7, 3) + v_u64(0, 0) + v_u32(1))
    # A 640 x 480 image whose pixels follow the 66-byte buffer.
    out['video2d-header'] = frame(
        29, u32(0) + v_u64(0, 0) + u32(640, 480) + v_u32_array([640, 480, 1, 0, 12345, 8]) +
        v_bytes_placeholder(307200), announced=58 + 307200)
    out['video1d'] = frame(28, u32(2) + v_u64(0, 1) + u32(4, 1) + v_empty() + v_bytes(bytes([9, 8, 7, 6])))
    out['feature'] = frame(26, u32(11, 5) + v_u64(0, 6) + v_i32(-1))
    out['feature-imagery'] = frame(27, u32(3, 1) + v_u64(0, 2) + u32(2, 2) + v_u32(77) + v_bytes(bytes([1, 2, 3, 4])))
    out['annotation'] = frame(25, u32(9, 4) + v_u64(0, 17) + v_string(b'Score') + v_double(0.5))
    out['error-info'] = frame(117, struct.pack('>iii', -5, 2, 3) + v_string(b'disk full'))
    out['rcc-config'] = frame(
        25, u32(1, 2, 1, 3) + v_string(b'ASCII') + u32(4) + v_string(b'\r\n') + v_string(b'|') + v_string(b',') +
        v_string(b';') + v_empty() * 6)
    out['command'] = frame(1400, u32(1, 2, 0xFFFFFFFF))
    out['sety'] = discovery(b'SETY', discovery_pairs({
        'name': 'cam1', 'mac': [0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC],
        'ip': '192.168.0.10', 'netmask': '255.255.255.0', 'gateway': '0.0.0.0'}))
    out['rply'] = reply_example(request=0x01020304)
    return out


def reply_example(request):
    """A sensor in teach mode whose name and inspection need escapes."""
    return discovery(b'RPLY', [
        ('ProductID', 'LS-R8C'), ('Version', '4.2.1'), ('InUse', '1'), ('Inspection', 'Caps\\Lids, 2'),
        ('Mode', 'teach'), ('SystemError', '0')] + discovery_pairs({
            'name': 'line,3', 'mac': [0x00, 0x0D, 0x0E, 0x01, 0x02, 0xF3],
            'ip': '10.0.0.1', 'netmask': '255.0.0.0', 'gateway': '10.0.0.254'}), request=request)


if __name__ == '__main__':
    for name, data in examples().items():
        print(name, data.hex())
