#!/usr/bin/env python3
"""
The PC's side of the sensor's playback and record link, with a codec of
its own.

Every message starts with an 8-byte big-endian header (type, payload
length). Control messages 1250-1280 are bare headers; the sensor answers
1250 and 1251 with a bare 1252 and asks for the next playback image with a
bare 1277. An upload is an image message (type 29): x position (4 bytes),
y position (tag 40, 8 bytes), width and height (4 bytes each), a parameter
array (tag 0x2013, count, words) and the imagery (tag 0x2011, count, the
bytes of a BMP file). A recorded image is announced by 1266 (tag 3, the
inspection number) and sent, after the PC's 1264, as an image message whose
imagery holds the W*H grey pixels.

usage: playback_peer.py PORT SCENARIO [ARGS...]
"""
import select
import struct
import sys
import time

from channel_peer import check, connect, read_exactly, run_scenario, same_as_image

READY = 1252
NEXT_IMAGE = 1277
ANNOUNCE = 1266
PC_READY = 1264
IMAGE = 29


def header(msg_type, length=0):
    return struct.pack(">II", msg_type, length)


def read_message(sock):
    msg_type, length = struct.unpack(">II", read_exactly(sock, 8))
    return msg_type, read_exactly(sock, length)


def expect_bare(sock, msg_type):
    got, payload = read_message(sock)
    check((got, len(payload)) == (msg_type, 0), "got %d with %d bytes, expected bare %d" % (got, len(payload), msg_type))


def silent(sock, seconds=0.5):
    ready, _, _ = select.select([sock], [], [], seconds)
    return not ready


def upload(bmp_bytes, width, height):
    """An image message carrying a BMP file."""
    payload = struct.pack(">IHQII", 0, 40, 0, width, height)
    payload += struct.pack(">HI6I", 0x2013, 6, 0, 0, 0, 0, width - 1, height - 1)
    payload += struct.pack(">HI", 0x2011, len(bmp_bytes)) + bmp_bytes
    return header(IMAGE, len(payload)) + payload


def scenario_control(port):
    sock = connect(port)
    sock.sendall(header(1250))
    expect_bare(sock, READY)
    # Two in one send: both are answered.
    sock.sendall(header(1251) + header(1250))
    expect_bare(sock, READY)
    expect_bare(sock, READY)
    # Ids that change nothing are not answered.
    sock.sendall(header(1258) + header(1253) + header(1265) + header(1278) + header(1280))
    check(silent(sock), "a control id without answer was answered")
    sock.sendall(header(1250))
    expect_bare(sock, READY)
    sock.close()


def scenario_playback(port, bmp, width, height, pieces):
    """Waits for the request of the next image, uploads the BMP in pieces with
    a 1250 in the last piece, and expects the 1250's answer."""
    sock = connect(port)
    expect_bare(sock, NEXT_IMAGE)
    with open(bmp, "rb") as source:
        message = upload(source.read(), int(width), int(height))
    step = max(1, len(message) // int(pieces))
    chunks = [message[at:at + step] for at in range(0, len(message), step)]
    for chunk in chunks[:-1]:
        sock.sendall(chunk)
        time.sleep(0.002)
    sock.sendall(chunks[-1] + header(1250))
    expect_bare(sock, READY)
    sock.close()


def scenario_oversized(port, length):
    """An upload longer than the sensor takes: refused, and the link goes on."""
    sock = connect(port)
    length = int(length)
    sock.sendall(header(IMAGE, length))
    chunk = b"\xAB" * 65536
    left = length
    while left > 0:
        sock.sendall(chunk[:min(left, len(chunk))])
        left -= min(left, len(chunk))
    sock.sendall(header(1250))
    expect_bare(sock, READY)
    sock.close()


def read_announcement(sock, inspection):
    msg_type, payload = read_message(sock)
    check(msg_type == ANNOUNCE and len(payload) == 6, "announcement %d of %d bytes" % (msg_type, len(payload)))
    tag, value = struct.unpack(">Hi", payload)
    check((tag, value) == (3, int(inspection)), "announced tag %d value %d" % (tag, value))


def scenario_record(port, bmp, inspection):
    sock = connect(port)
    read_announcement(sock, inspection)
    sock.sendall(header(PC_READY))
    msg_type, payload = read_message(sock)
    check(msg_type == IMAGE, "message type %d" % msg_type)
    width, height = struct.unpack_from(">II", payload, 14)
    tag_i, count = struct.unpack_from(">HI", payload, 52)
    check(len(payload) == 58 + width * height, "length %d for %dx%d" % (len(payload), width, height))
    check(tag_i == 0x2011 and count == width * height, "imagery tag %x count %d" % (tag_i, count))
    same, metric = same_as_image(payload[58:], width, height, bmp)
    check(same, "recorded pixels differ from %s (%s)" % (bmp, metric))
    sock.close()


def scenario_record_and_leave(port, inspection):
    """Takes the announcement and goes without asking for the image."""
    sock = connect(port)
    read_announcement(sock, inspection)
    sock.close()


def main(argv):
    return run_scenario(argv, globals(), __doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
