#!/usr/bin/env python3
"""Network peers for the messaging tests, written from the wire tables.

  message_peers.py collector PORT SCENARIO
      Connects to 127.0.0.1:PORT, sends the scenario's bytes, then waits until
      the other side closes (except where the scenario closes first).
  message_peers.py discovery
      Binds UDP 127.0.0.1:19990 (an ephemeral port when that one is taken),
      prints the port, waits for one DISC datagram, checks it and answers with
      the reference RPLY carrying the request word. Exit status 0 when the
      request was well formed.
"""
import socket
import struct
import sys

import golden_messages as g

TIMEOUT = 20
# The payload of an image frame with no parameter around n pixel bytes:
# x (4), y as a 64-bit variant (10), dimensions (8), empty parameter (2), array head (6).
IMAGE_OVERHEAD = 30
LARGEST_PAYLOAD = 4999992
MARKER = b'after-the-header'


def image_frame_with_payload(payload_length):
    pixels = payload_length - IMAGE_OVERHEAD
    pattern = bytes(range(251)) * (pixels // 251 + 1)
    payload = g.u32(0) + g.v_u64(0, 0) + g.u32(pixels, 1) + g.v_empty() + g.v_bytes(pattern[:pixels])
    assert len(payload) == payload_length
    return g.frame(29, payload)


def collector_scenario(name):
    """(bytes to send, close right after sending)"""
    golden = g.examples()
    if name == 'feature':
        return golden['feature'], False
    if name == 'annotation':
        return golden['annotation'], False
    if name == 'largest':
        return image_frame_with_payload(LARGEST_PAYLOAD), False
    if name.startswith('announce-'):
        return struct.pack('>II', 29, int(name[len('announce-'):])) + MARKER, False
    if name == 'unknown-then-event':
        return g.frame(1003, g.v_i32(5)) + golden['event'], False
    if name == 'malformed':
        # The parameter's string claims more characters than the payload holds.
        return g.frame(25, g.u32(7, 3) + g.v_u64(0, 0) + struct.pack('>HI', g.TAG_STRING, 1000) + b'abc'), False
    if name == 'close-mid-frame':
        return struct.pack('>II', 25, 100) + bytes(40), True
    if name == 'close-in-header':
        return b'\0\0\0', True
    raise SystemExit('unknown scenario ' + name)


def run_collector(port, scenario):
    data, close_early = collector_scenario(scenario)
    with socket.create_connection(('127.0.0.1', port), timeout=TIMEOUT) as conn:
        conn.sendall(data)
        if close_early:
            return 0
        conn.shutdown(socket.SHUT_WR)
        while conn.recv(4096):
            pass
    return 0


def check_request(data):
    problems = []
    if len(data) != g.DISCOVERY_SIZE:
        problems.append('length %d' % len(data))
    if data[0:4] != b'MRV2':
        problems.append('magic %r' % data[0:4])
    if data[4:8] != b'DISC':
        problems.append('type %r' % data[4:8])
    text = data[12:].split(b'\0', 1)[0].decode('latin-1')
    expected = ''.join('%s=%s,' % pair for pair in [
        ('Name', 'pc\\\\desk\\,1'), ('MAC', '00:00:00:00:00:00'), ('IP', '0'), ('NetMask', '0'), ('Gateway', '0')])
    if text != expected:
        problems.append('text %r' % text)
    return problems


def run_discovery():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        sock.bind(('127.0.0.1', 19990))
    except OSError:
        sock.bind(('127.0.0.1', 0))
    sock.settimeout(TIMEOUT)
    print(sock.getsockname()[1], flush=True)
    data, sender = sock.recvfrom(2048)
    problems = check_request(data)
    request = struct.unpack('>I', data[8:12])[0] if len(data) >= 12 else 0
    sock.sendto(g.reply_example(request), sender)
    sock.close()
    for problem in problems:
        print('bad request:', problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    if sys.argv[1] == 'collector':
        sys.exit(run_collector(int(sys.argv[2]), sys.argv[3]))
    if sys.argv[1] == 'discovery':
        sys.exit(run_discovery())
    raise SystemExit('usage: message_peers.py collector PORT SCENARIO | discovery')
