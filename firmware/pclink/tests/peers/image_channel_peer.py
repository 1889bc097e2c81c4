#!/usr/bin/env python3
"""
The PC's side of the sensor's image channel, with a codec of its own.

Every message is an 8-byte big-endian header (type, payload length) and the
payload. A keep-alive is type 1166 with no payload. An image is type 29:
x position (4 bytes), y position (tag 40, 8 bytes), width, height (4 bytes
each), the parameter array (tag 0x2013, count 6, six words), the imagery
(tag 0x2011, count W*H) and W*H pixel bytes right after it.

usage: image_channel_peer.py PORT SCENARIO [ARGS...]
"""
import struct
import sys
import time

import socket

from channel_peer import SO_TIMESTAMPNS, Failure, check, connect, read_exactly, read_stamped, run_scenario, same_as_image

KEEP_ALIVE = 1166
IMAGE = 29
# The image is offered once the channel has taken the PC.
KEEP_ALIVES_BEFORE_IMAGE = 2


def read_message(sock):
    msg_type, length = struct.unpack(">II", read_exactly(sock, 8))
    return msg_type, length, read_exactly(sock, length)


def parse_image(payload):
    """The image's fields and pixels; the pixel count must use up the payload."""
    xpos, tag_y, ypos, width, height = struct.unpack_from(">IHQII", payload, 0)
    check(tag_y == 40, "y position tag %d" % tag_y)
    tag_p, count_p = struct.unpack_from(">HI", payload, 22)
    check(tag_p == 0x2013 and count_p == 6, "parameter tag %x count %d" % (tag_p, count_p))
    parameters = list(struct.unpack_from(">6I", payload, 28))
    tag_i, count_i = struct.unpack_from(">HI", payload, 52)
    check(tag_i == 0x2011, "imagery tag %x" % tag_i)
    check(count_i == width * height, "imagery count %d for %dx%d" % (count_i, width, height))
    pixels = payload[58:]
    check(len(pixels) == count_i, "%d pixel bytes for a count of %d" % (len(pixels), count_i))
    return {"xpos": xpos, "ypos": ypos, "width": width, "height": height,
            "parameters": parameters, "pixels": pixels}


def scenario_image(port, bmp, frame, level, left, top, right, bottom):
    """The next image equals the BMP and carries these parameters; keep-alives
    before it are allowed."""
    sock = connect(port)
    for _ in range(KEEP_ALIVES_BEFORE_IMAGE + 1):
        msg_type, length, payload = read_message(sock)
        if msg_type != KEEP_ALIVE:
            break
    check(msg_type == IMAGE, "message type %d" % msg_type)
    image = parse_image(payload)
    width, height = image["width"], image["height"]
    check(length == 58 + width * height, "length %d for %dx%d" % (length, width, height))
    check(image["xpos"] == 0 and image["ypos"] == 0, "position %d,%d" % (image["xpos"], image["ypos"]))
    want = [int(v) for v in (frame, level, left, top, right, bottom)]
    check(image["parameters"] == want, "parameters %r, expected %r" % (image["parameters"], want))
    same, metric = same_as_image(image["pixels"], width, height, bmp)
    check(same, "pixels differ from %s (%s)" % (bmp, metric))
    print("image %dx%d length %d" % (width, height, length))
    sock.close()


def scenario_keep_alive(port, count):
    """count keep-alives of 8 bytes each, 2 seconds apart: none comes sooner
    than 1.5 s after the one before it. (A stall on either side only spaces
    them further; a channel that stopped sending runs into the socket's
    time-out.)"""
    sock = connect(port)
    sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
    stamps = []
    for _ in range(int(count)):
        header, arrived = read_stamped(sock, 8)
        msg_type, length = struct.unpack(">II", header)
        check((msg_type, length) == (KEEP_ALIVE, 0), "message %d length %d" % (msg_type, length))
        stamps.append(arrived)
    gaps = [b - a for a, b in zip(stamps, stamps[1:])]
    check(all(gap > 1.5 for gap in gaps), "keep-alive gaps %r" % gaps)
    sock.close()


def scenario_dropped(port, seconds):
    """Connects, says so, and waits until the sensor closes the channel, which
    it must do within the given seconds of the connection."""
    sock = connect(port)
    deadline = time.monotonic() + float(seconds)
    print("connected", flush=True)
    while True:
        check(time.monotonic() < deadline, "the channel still open after %s s" % seconds)
        try:
            msg_type, _, _ = read_message(sock)
        except Failure:
            return
        check(msg_type in (KEEP_ALIVE, IMAGE), "message type %d" % msg_type)


def scenario_refused(port):
    """No client is taken: every connection attempt for a second is refused."""
    deadline = time.monotonic() + 1.0
    while time.monotonic() < deadline:
        try:
            connect(port, patience=0).close()
        except ConnectionRefusedError:
            time.sleep(0.1)
            continue
        raise Failure("a client was accepted")


def main(argv):
    return run_scenario(argv, globals(), __doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
