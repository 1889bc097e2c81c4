#!/usr/bin/env python3
"""The PC program's side of the sensor's command port, with a codec of its
own written from the message tables: an 8-byte big-endian header (message
id, payload length), then one variant; a reply carries a signed 32-bit
status word before its variant.

    pc_client.py PORT SCENARIO [ARGS...]

Each scenario exchanges messages with a sensor listening on 127.0.0.1:PORT,
checks the replies byte for byte and exits 0, or prints what differed and
exits 1. Every wait is bounded."""
import socket
import struct
import sys
import time

HOST = "127.0.0.1"
PATIENCE = 20.0  # seconds a reply may take
QUIET = 0.5      # seconds of silence that count as "no reply"

SCALARS = {2: ">h", 3: ">i", 4: ">f", 16: ">b", 17: ">B", 18: ">H", 19: ">I"}
ARRAYS = {0x2002: ">h", 0x2003: ">i", 0x2004: ">f", 0x2011: ">B", 0x2012: ">H", 0x2013: ">I"}
STRING, U64, VARIANTS, EMPTY = 30, 40, 0x200C, 0


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def encode_variant(tag, value=None):
    out = struct.pack(">H", tag)
    if tag == EMPTY:
        return out
    if tag in SCALARS:
        return out + struct.pack(SCALARS[tag], value)
    if tag == STRING:
        data = value.encode("latin-1") if isinstance(value, str) else bytes(value)
        return out + struct.pack(">I", len(data)) + data
    if tag == U64:
        return out + struct.pack(">II", value >> 32, value & 0xFFFFFFFF)
    if tag in ARRAYS:
        fmt = ARRAYS[tag]
        return out + struct.pack(">I", len(value)) + b"".join(struct.pack(fmt, v) for v in value)
    if tag == VARIANTS:
        return out + struct.pack(">I", len(value)) + b"".join(encode_variant(t, v) for t, v in value)
    raise ValueError("no codec for tag %#x" % tag)


def decode_variant(data, pos=0):
    """(tag, value, next position)."""
    check(len(data) - pos >= 2, "variant without a tag")
    (tag,) = struct.unpack_from(">H", data, pos)
    pos += 2
    if tag == EMPTY:
        return tag, None, pos
    if tag in SCALARS:
        fmt = SCALARS[tag]
        return tag, struct.unpack_from(fmt, data, pos)[0], pos + struct.calcsize(fmt)
    (count,) = struct.unpack_from(">I", data, pos)
    pos += 4
    if tag == STRING:
        return tag, bytes(data[pos:pos + count]), pos + count
    if tag == U64:
        (low,) = struct.unpack_from(">I", data, pos)
        return tag, (count << 32) | low, pos + 4
    if tag in ARRAYS:
        fmt = ARRAYS[tag]
        size = struct.calcsize(fmt)
        values = [struct.unpack_from(fmt, data, pos + i * size)[0] for i in range(count)]
        return tag, values, pos + count * size
    if tag == VARIANTS:
        items = []
        for _ in range(count):
            t, v, pos = decode_variant(data, pos)
            items.append((t, v))
        return tag, items, pos
    raise Failure("reply variant of unknown tag %#x" % tag)


def request(msg_id, tag=EMPTY, value=None):
    payload = encode_variant(tag, value)
    return struct.pack(">II", msg_id, len(payload)) + payload


class Reply:
    def __init__(self, raw):
        self.raw = raw
        self.id, self.length, self.status = struct.unpack_from(">IIi", raw, 0)
        self.tag, self.value, end = decode_variant(raw, 12)
        check(end == len(raw), "reply %d: %d bytes after its variant" % (self.id, len(raw) - end))

    def __repr__(self):
        return "Reply(id=%d, status=%d, tag=%#x, value=%r)" % (self.id, self.status, self.tag, self.value)


class Link:
    def __init__(self, port):
        self.sock = socket.create_connection((HOST, port), timeout=PATIENCE)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def close(self):
        self.sock.close()

    def send_raw(self, data):
        self.sock.sendall(data)

    def send(self, msg_id, tag=EMPTY, value=None):
        self.send_raw(request(msg_id, tag, value))

    def _exactly(self, count, timeout):
        self.sock.settimeout(timeout)
        data = b""
        while len(data) < count:
            piece = self.sock.recv(count - len(data))
            check(piece, "the sensor closed the connection")
            data += piece
        return data

    def reply(self, timeout=PATIENCE):
        head = self._exactly(8, timeout)
        (_, length) = struct.unpack(">II", head)
        check(length >= 6, "reply payload of %d bytes has no room for status and tag" % length)
        return Reply(head + self._exactly(length, timeout))

    def silent(self, seconds=QUIET):
        """True when nothing arrives within the given time."""
        self.sock.settimeout(seconds)
        try:
            data = self.sock.recv(1)
        except socket.timeout:
            return True
        check(data, "the sensor closed the connection")
        return False

    def ask(self, msg_id, tag=EMPTY, value=None):
        self.send(msg_id, tag, value)
        return self.reply()


def expect(reply, msg_id, status, tag=EMPTY, value=None):
    check((reply.id, reply.status, reply.tag) == (msg_id, status, tag),
          "expected id %d status %d tag %#x, got %r" % (msg_id, status, tag, reply))
    if value is not None:
        check(reply.value == value, "reply %d: expected value %r, got %r" % (msg_id, value, reply.value))


# ---- Scenarios of the frame (a dispatcher with the test rows) ----

def scenario_exchange(port):
    link = Link(port)
    link.send(1001)
    reply = link.reply()
    # Header (id 1001, 10 bytes follow), status 0, variant tag 3 with 8.
    check(reply.raw == bytes.fromhex("000003e9" "0000000a" "00000000" "0003" "00000008"),
          "1001 answered %s" % reply.raw.hex())
    expect(link.ask(1253), 1254, 0)
    # Two requests in one segment are two requests, answered in order.
    link.send_raw(request(1001) + request(1230))
    expect(link.reply(), 1001, 0, 3, 8)
    expect(link.reply(), 1220, 0)
    # A frame of no payload at all is a request without a value.
    link.send_raw(struct.pack(">II", 1253, 0))
    expect(link.reply(), 1254, 0)
    # The test row for 1005 echoes a 16-bit value and refuses other tags.
    expect(link.ask(1005, 18, 513), 1005, 0, 18, 513)
    expect(link.ask(1005, 19, 513), 1005, 1)
    link.close()


def scenario_silent(port):
    link = Link(port)
    for msg_id in (1070, 1072, 1120, 1260, 1339, 4000, 1002):
        link.send(msg_id)
    # An id that is no message, whatever message its value names.
    for msg_id in (0x7FFF0001, 0xFFFFFFFF):
        link.send(msg_id, 19, 1001)
    check(link.silent(), "an answer came to a request that has none")
    expect(link.ask(1001), 1001, 0, 3, 8)
    link.close()


def scenario_unbuilt(port, msg_id):
    link = Link(port)
    expect(link.ask(int(msg_id)), int(msg_id), 2)
    link.close()


def scenario_malformed(port):
    link = Link(port)
    # One byte has no room for a tag; an array announcing more than follows.
    link.send_raw(struct.pack(">II", 1001, 1) + b"\x00")
    expect(link.reply(), 1001, 1)
    link.send_raw(struct.pack(">IIHI", 1253, 10, 0x2013, 5) + b"\x00" * 4)
    expect(link.reply(), 1254, 1)
    # A row that never answers stays silent for a malformed frame too.
    link.send_raw(struct.pack(">II", 1002, 1) + b"\x00")
    check(link.silent(), "a malformed request of a row without answer was answered")
    expect(link.ask(1001), 1001, 0, 3, 8)
    link.close()


def scenario_oversized(port, limit):
    link = Link(port)
    length = int(limit) + 1
    link.send_raw(struct.pack(">II", 1001, length))
    chunk = b"\x00" * 65536
    left = length
    while left > 0:
        link.send_raw(chunk[:min(left, len(chunk))])
        left -= min(left, len(chunk))
    expect(link.reply(), 1001, 1)
    expect(link.ask(1001), 1001, 0, 3, 8)
    link.close()


def scenario_half_header(port):
    link = Link(port)
    link.send_raw(struct.pack(">I", 1001))
    link.close()


def scenario_second_client(port):
    first = Link(port)
    expect(first.ask(1001), 1001, 0, 3, 8)
    # The second waits in the backlog: its request stays unanswered while
    # the first is served, and is answered once the first has gone.
    second = Link(port)
    second.send(1253)
    check(second.silent(), "a second client was served beside the first")
    expect(first.ask(1001), 1001, 0, 3, 8)
    first.close()
    expect(second.reply(), 1254, 0)
    second.close()


def scenario_stale_reply(port):
    # The test row for 1006 takes a while; its client leaves before the
    # answer. The next client must hear only the answers to its own requests.
    first = Link(port)
    first.send(1006)
    first.close()
    second = Link(port)
    expect(second.ask(1001), 1001, 0, 3, 8)
    second.close()


# ---- Scenarios of the sensor's own rows ----

def reply_bytes(msg_id, status, tag=EMPTY, value=None):
    """A reply as the tables lay it out, from this client's own encoder."""
    payload = struct.pack(">i", status) + encode_variant(tag, value)
    return struct.pack(">II", msg_id, len(payload)) + payload


def exchange(link, cases):
    """Each case: (request id, tag, value, reply id, status, reply tag, reply
    value); the reply must equal those bytes exactly. A reply id of None
    means no reply at all."""
    for msg_id, tag, value, reply_id, status, reply_tag, reply_value in cases:
        link.send(msg_id, tag, value)
        if reply_id is None:
            check(link.silent(), "%d was answered" % msg_id)
            continue
        got = link.reply()
        want = reply_bytes(reply_id, status, reply_tag, reply_value)
        check(got.raw == want, "%d answered %s, expected %s" % (msg_id, got.raw.hex(), want.hex()))


def scenario_trigger_rows(port):
    link = Link(port)
    exchange(link, [
        # Setters the camera file keeps (checked after a reload by the test).
        (1014, 18, 2099, 1014, 0, EMPTY, None),
        (1016, 18, 3, 1016, 0, EMPTY, None),
        (1017, 18, 250, 1017, 0, EMPTY, None),
        (1018, 18, 2, 1018, 0, EMPTY, None),
        (89, 3, 7, 89, 0, EMPTY, None),
        (1238, 3, 100, 1238, 0, EMPTY, None),
        (1142, 17, 2, 1142, 0, EMPTY, None),
        (1306, 18, 1, 1306, 0, EMPTY, None),
        (1053, 0x2012, [3, 2011, 2001, 15, 2003, 40], 1053, 0, EMPTY, None),
        # Read back where the sensor answers from what was just set.
        (1307, EMPTY, None, 1307, 0, 18, 1),
        (1054, 18, 3, 1054, 0, 0x2012, [2011, 2001, 15, 2003, 40]),
        (1047, 4, 12.5, 1047, 0, EMPTY, None),
        (1048, EMPTY, None, 1048, 0, 4, 12.5),
        (1078, 3, -2, 1078, 0, EMPTY, None),
        (1079, EMPTY, None, 1079, 0, 3, -2),
        (1106, 18, 1, 1106, 0, EMPTY, None),
        (1105, EMPTY, None, 1105, 0, 18, 1),
        (1106, 18, 0, 1106, 0, EMPTY, None),
        # Wrong tags change nothing and answer 1; the unlock echoes its variant.
        (1014, 19, 2099, 1014, 1, EMPTY, None),
        (1060, 18, 3, 1060, 1, EMPTY, None),
        (1140, 17, 3, 1140, 1, EMPTY, None),
        (1089, 18, 5, 1089, 1, 18, 5),
        (1089, 3, 5, 1089, 0, 3, 5),
        # The iteration limit keeps its id; single iterations and forced
        # outputs are never answered.
        (1066, 3, 50, 1066, 0, EMPTY, None),
        (1129, EMPTY, None, None, 0, EMPTY, None),
        (1159, EMPTY, None, None, 0, EMPTY, None),
        (1051, 0x2012, [0, 2221], None, 0, EMPTY, None),
        (1051, 3, 0, None, 0, EMPTY, None),
        (1064, 3, 2111, 1064, 0, EMPTY, None),
        (1235, EMPTY, None, 1235, 0, EMPTY, None),
    ])
    # A pin configuration the hardware refuses is a failure.
    exchange(link, [(1140, 0x2011, [9, 0, 6], 1140, 2, EMPTY, None)])
    link.close()


def scenario_system_rows(port):
    link = Link(port)
    exchange(link, [
        # Empty logs: the two counts only.
        (1163, EMPTY, None, 1163, 0, 0x2011, [0, 0]),
        (1137, EMPTY, None, 1137, 0, EMPTY, None),
        (1118, EMPTY, None, 1118, 0, EMPTY, None),
        (1119, EMPTY, None, 1119, 0, EMPTY, None),
        (1231, 0x2004, [2.0, 50.0, 10.0], 1231, 0, EMPTY, None),
        (1232, EMPTY, None, 1232, 0, 0x2004, [2.0, 50.0, 10.0]),
        (1231, 18, 1, 1231, 1, EMPTY, None),
        # The INI file: refused before a load; a missing file fails to load
        # yet keeps its name, and the save creates it.
        (1313, STRING, "Camera|Name|front", 1313, 3, EMPTY, None),
        (1312, STRING, "Camera|Name", 1312, 3, STRING, b"\0" * 80),
        (1310, STRING, "/Tffs0/pc_link.ini", 1310, 2, EMPTY, None),
        (1313, STRING, "Camera|Name|front", 1313, 0, EMPTY, None),
        (1313, 3, 1, 1313, 1, EMPTY, None),
        (1311, 3, 0, 1311, 0, EMPTY, None),
        (1312, STRING, "Camera|Name", 1312, 0, STRING, b"front".ljust(80, b"\0")),
        (1185, 18, 2, 1185, 1, 0x2013, []),
        (1335, 3, 0, 1335, 1, EMPTY, None),
        (1338, EMPTY, None, 1338, 0, EMPTY, None),
        (1337, EMPTY, None, 1337, 0, STRING, b""),
        # Without the fieldbus object the PLC formats answer failure.
        (1245, EMPTY, None, 1245, 2, EMPTY, None),
        (1326, EMPTY, None, 1326, 2, EMPTY, None),
        # A built tool run given the wrong tag: its zero-filled refusal,
        # under the run's reply id where it has another.
        (1301, EMPTY, None, 1130, 1, 0x2011, [0] * 13),
        (1230, EMPTY, None, 1220, 1, 0x2003, [0] * 17),
        (1049, EMPTY, None, 1049, 3, EMPTY, None),
    ])
    link.close()


def scenario_plc_formats(port):
    link = Link(port)
    exchange(link, [
        (1245, EMPTY, None, 1245, 0, 3, 0),
        (1246, 3, 2, 1246, 0, EMPTY, None),
        (1245, EMPTY, None, 1245, 0, 3, 2),
        (1246, 18, 5, 1246, 1, EMPTY, None),
        (1247, EMPTY, None, 1247, 0, 3, 1),
        (1248, 3, 0, 1248, 0, EMPTY, None),
        (1247, EMPTY, None, 1247, 0, 3, 0),
        (1248, EMPTY, None, 1248, 1, EMPTY, None),
        (1326, EMPTY, None, 1326, 0, 18, 0),
        (1325, 18, 5, 1325, 0, EMPTY, None),
        (1326, EMPTY, None, 1326, 0, 18, 1),
        (1325, 3, 0, 1325, 1, EMPTY, None),
        (1326, EMPTY, None, 1326, 0, 18, 1),
    ])
    link.close()


def scenario_ini_after_restart(port):
    link = Link(port)
    exchange(link, [
        (1312, STRING, "Camera|Name", 1312, 3, STRING, b"\0" * 80),
        (1310, STRING, "/Tffs0/pc_link.ini", 1310, 0, EMPTY, None),
        (1312, STRING, "Camera|Name", 1312, 0, STRING, b"front".ljust(80, b"\0")),
    ])
    link.close()


def scenario_playback_rows(port):
    link = Link(port)
    exchange(link, [
        (1253, EMPTY, None, 1254, 0, EMPTY, None),
        (1259, EMPTY, None, 1261, 0, EMPTY, None),
        (1269, EMPTY, None, None, 0, EMPTY, None),
        (1275, EMPTY, None, None, 0, EMPTY, None),
        (1233, EMPTY, None, 1233, 0, 18, 1),
        (1305, EMPTY, None, 1305, 0, 16, 0),
        (1117, 3, 1, 1117, 1, EMPTY, None),
    ])
    # Leaving playback through the trigger type.
    exchange(link, [(1014, 18, 2101, 1014, 0, EMPTY, None)])
    link.close()


def words_text(words):
    """Text carried four characters a word, first character high, zero-ended."""
    raw = b"".join(struct.pack(">I", w) for w in words)
    return raw.split(b"\0", 1)[0].decode("latin-1")


def scenario_identity(port, product, mac, firmware, suffix, boot_rom, boot_suffix):
    link = Link(port)
    expect(link.ask(1000), 1000, 0, STRING, b"999.999.998")
    expect(link.ask(1228), 1228, 0, STRING, product.encode())
    expect(link.ask(1207), 1207, 0, 0x2011, list(bytes.fromhex(mac)))
    expect(link.ask(1222), 1222, 0, 0x2002, [0, 0, 0])
    reply = link.ask(1213)
    expect(reply, 1213, 0, 0x2013)
    words = reply.value
    check(len(words) == 38, "description of %d words" % len(words))
    check(words[0] == 24, "protocol version %d" % words[0])
    check(words[1:4] == [int(n) for n in firmware.split(".")], "firmware version %r" % words[1:4])
    check(words_text(words[4:14]) == suffix, "firmware suffix %r" % words_text(words[4:14]))
    check(words[18:21] == [int(n) for n in boot_rom.split(".")], "boot ROM version %r" % words[18:21])
    check(words_text(words[21:31]) == boot_suffix, "boot ROM suffix %r" % words_text(words[21:31]))
    check(words[33:35] == [0xFFFFFFFF, 0xFFFFFFFF], "tool words %r" % words[33:35])
    link.close()


def numbers(text):
    return [int(n) for n in text.split(",")]


def scenario_camera_rows(port, host, address, mac, max_fov, min_fov):
    """The camera rows while idle: reply bytes, wrong tags and the settings
    that the sensor keeps (the test reads them back from the camera file)."""
    link = Link(port)
    # 1001 while idle: code 4, tag 3.
    reply = link.ask(1001)
    check(reply.raw == bytes.fromhex("000003e9" "0000000a" "00000000" "0003" "00000004"),
          "1001 answered %s" % reply.raw.hex())
    # Rows that never answer, a wrong tag included: gain (tag 18), exposure
    # (tag 19), the zoom is answered only on refusal, the mode switch never.
    link.send(1007, 19, 5)
    link.send(1007, 18, 7)
    link.send(1009, 18, 1)
    link.send(1009, 19, 12345)
    link.send(1002, 19, 8)
    link.send(1069, 19, 2)
    check(link.silent(), "a row without answer answered")
    # Field of view, white balance, brightness and white-balance regions.
    expect(link.ask(1208, 0x2013, [10, 20, 330, 250]), 1208, 0)
    for tag, value in ((0x2013, [10, 20, 330]), (0x2012, [10, 20, 330, 250]), (19, 4)):
        expect(link.ask(1208, tag, value), 1208, 1)
    expect(link.ask(1289, 0x2013, [100, 120, 140]), 1289, 0)
    expect(link.ask(1289, 18, 100), 1289, 1)
    expect(link.ask(1293, 0x2013, [0, 1, 2, 3]), 1293, 1)
    expect(link.ask(1293, 0x2013, [0, 1, 2, 3, 4]), 1293, 0)
    expect(link.ask(1284, 0x2013, [1, 2, 3]), 1284, 1)
    expect(link.ask(1284, 0x2013, [1, 2, 3, 4]), 1284, 0)
    for msg_id in (1012, 1285, 1294):
        expect(link.ask(msg_id), msg_id, 0)
    # Measurement regions: the back-illumination one reads back.
    expect(link.ask(1043, 0x2012, [30, 40, 50, 60]), 1043, 0)
    expect(link.ask(1043, 18, 3), 1043, 1)
    reply = link.ask(1100)
    check(reply.raw == bytes.fromhex("0000044c" "00000012" "00000000" "2012" "00000004" "001e" "0028" "0032" "003c"),
          "1100 answered %s" % reply.raw.hex())
    expect(link.ask(1044), 1044, 0, 3)
    expect(link.ask(1013), 1013, 0, 0x2003)
    # A sensor without NTSC zoom refuses a level; another tag is status 1.
    expect(link.ask(1224, 2, 1), 1224, 2)
    expect(link.ask(1224, 18, 1), 1224, 1)
    expect(link.ask(1223), 1223, 0, 2)
    # Overlay: any scalar; zero switches it off.
    expect(link.ask(1292, 17, 1), 1292, 0)
    expect(link.ask(1291), 1291, 0, 19, 1)
    expect(link.ask(1292, 18, 0), 1292, 0)
    expect(link.ask(1291), 1291, 0, 19, 0)
    # Compression the PC keeps on the sensor.
    expect(link.ask(1110, 18, 2502), 1110, 0)
    expect(link.ask(1110, 19, 2501), 1110, 1)
    expect(link.ask(1111), 1111, 0, 18, 2502)
    expect(link.ask(1112, 18, 75), 1112, 0)
    expect(link.ask(1113), 1113, 0, 18, 75)
    expect(link.ask(1083), 1083, 0, 18, 0)
    expect(link.ask(1107), 1107, 3)
    # Field-of-view limits and the network identity.
    expect(link.ask(1211), 1211, 0, 0x2013, numbers(max_fov))
    expect(link.ask(1212), 1212, 0, 0x2013, numbers(min_fov))
    expect(link.ask(1351), 1351, 0, VARIANTS,
           [(STRING, host.encode()), (STRING, address.encode()), (0x2011, list(bytes.fromhex(mac)))])
    # Mode switch last: inspect from idle (the test checks what was posted).
    link.send(1002, 3, 8)
    check(link.silent(), "the mode switch answered")
    link.close()


def scenario_camera_rows_busy(port):
    """The idle-only rows while the sensor inspects."""
    link = Link(port)
    for msg_id in (1298, 1160, 1162):
        reply = link.ask(msg_id)
        check(reply.raw == struct.pack(">IIiH", msg_id, 6, 3, 0), "%d answered %s" % (msg_id, reply.raw.hex()))
    expect(link.ask(1003), 1003, 3, 19, 0)
    expect(link.ask(1001), 1001, 0, 3, 8)
    link.close()


# ---- One-shot tool runs ----

def float_bits(value):
    return struct.unpack(">I", struct.pack(">f", value))[0]


def halved(strengths):
    """The replies' strength bytes: each value halved with its sign kept."""
    return bytes((s >> 1) & 0xFF for s in strengths)


def edge_reply(case):
    edges = case["edges"]
    head = struct.pack("<HHHHHHB", case["b2d"], case["d2b"], case["total"], len(case["profile"]),
                       len(case["strength"]), len(edges), case["success"])
    body = b"".join(struct.pack("<Bff", pol & 0xFF, x, y) for pol, x, y in edges)
    return head + bytes(case["profile"]) + halved(case["strength"]) + body


def object_reply(case):
    objects = case["objects"]
    head = struct.pack("<HHHffffHHHB", case["bright"], case["dark"], case["total"], *case["widths"],
                       len(case["profile"]), len(case["strength"]), len(objects), case["success"])
    body = b"".join(struct.pack("<Bfff", pol & 0xFF, x, y, w) for pol, x, y, w in objects)
    return head + bytes(case["profile"]) + halved(case["strength"]) + body


def locate_reply(case):
    head = struct.pack("<fffHHB", case["x"], case["y"], case["rotation"], len(case["profile"]),
                       len(case["strength"]), case["success"])
    return head + bytes(case["profile"]) + halved(case["strength"])


def avggray_reply(case):
    return (struct.pack("<H", case["average"] & 0xFFFF) + struct.pack(">f", case["deviation"]) +
            struct.pack("<BI", case["success"], case["tool_status"] & 0xFFFFFFFF) + bytes.fromhex(case["annotation"]))


def region_list(regions, reject):
    """The byte form of a region list: rectangles' integers signed, ellipses'
    unsigned, everything least significant byte first."""
    out = bytes([len(regions)])
    for shape, *values in regions:
        out += struct.pack("<B" + ("4h" if shape == 0 else "4H") + "3f", shape, *values)
    return out + bytes(reject)


TOOL_REPLIES = {"edge": edge_reply, "object": object_reply, "locate": locate_reply, "avggray": avggray_reply,
                "refusal": lambda case: bytes(case["length"])}


def scenario_tool_runs(port, case_file):
    """Cases from a JSON file: the request (id, tag, integer elements then
    float elements as bit patterns) and the reply expected, laid out here
    from the result fields the test read from the tool itself."""
    import json
    with open(case_file) as cases:
        runs = json.load(cases)
    link = Link(port)
    for case in runs:
        value = list(case["request"]) + [float_bits(f) for f in case.get("floats", [])]
        if "regions" in case:
            value = list(region_list(case["regions"], case["reject"]))[:case.get("cut", None)]
        got = link.ask(case["id"], case["tag"], value)
        want = TOOL_REPLIES[case["layout"]](case)
        expect(got, case["reply_id"], case["status"], 0x2011)
        check(bytes(got.value) == want, "%s: got %s, expected %s" % (case["what"], bytes(got.value).hex(), want.hex()))
    link.close()


def scenario_measure(port, *cases):
    """Each case "x1,y1,x2,y2,vx,vy=distance,angle,dx,dy" (status 0), or
    "-=0" for a request with the wrong tag (status 1, four zeros)."""
    link = Link(port)
    for case in cases:
        request, expected = case.split("=")
        if request == "-":
            expect(link.ask(1134, 0x2003, [1, 2, 3, 4, 5, 6]), 1134, 1, 0x2004, [0.0] * 4)
            continue
        got = link.ask(1134, 0x2004, [float(v) for v in request.split(",")])
        expect(got, 1134, 0, 0x2004)
        want = [float(v) for v in expected.split(",")]
        check(len(got.value) == 4 and all(abs(g - w) < 1e-3 for g, w in zip(got.value, want)),
              "%s answered %r" % (request, got.value))
    link.close()


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    port = int(argv[1])
    name = argv[2].replace("-", "_")
    scenario = globals().get("scenario_" + name)
    if scenario is None:
        print("no scenario " + argv[2])
        return 2
    try:
        scenario(port, *argv[3:])
    except (Failure, OSError, struct.error) as failure:
        print("%s: %s" % (argv[2], failure))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
