#!/usr/bin/env python3
"""The PC program's side of the status datagram, with a decoder of its own
written from the datagram's table: 72 bytes, eighteen big-endian 32-bit
words (mode code, I/O and trigger, LED mask, focus, auto-exposure state,
gain, exposure, pass, fail, log count, product select, running inspection,
back-illumination, short-circuit input, then 16 reserved bytes of 0).

    status_peer.py PORT SCENARIO [ARGS...]

The peer listens on 127.0.0.1:PORT. Each scenario checks what arrives and
exits 0, or prints what differed and exits 1. Every wait is bounded.

    silent SECONDS              nothing arrives within the time
    stream COUNT MODE INTERVAL  COUNT datagrams of the mode code"""
import socket
import struct
import sys
import time

FIELDS = ("mode", "io", "leds", "focus", "autoexp", "gain", "exposure", "pass", "fail", "logcount", "select",
          "running", "backill", "short")


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def decode(data):
    check(len(data) == 72, "a datagram of %d bytes, not 72" % len(data))
    words = struct.unpack(">14I16s", data)
    check(words[14] == b"\0" * 16, "reserved bytes not 0: %r" % words[14])
    return dict(zip(FIELDS, words[:14]))


SO_TIMESTAMPNS = 35
PATIENCE = 60.0  # seconds: only a fault makes a stream wait this long


def listener_on(port):
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
    listener.bind(("127.0.0.1", port))
    return listener


def receive(listener):
    """(real time of the datagram's arrival, its fields). The kernel's stamp,
    not the time of reading: a peer stalled under load reads late, and the
    gaps between datagrams read together would shrink."""
    data, ancillary, _, _ = listener.recvmsg(2048, socket.CMSG_SPACE(16))
    stamps = [item for level, kind, item in ancillary
              if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS and len(item) == 16]
    check(len(stamps) == 1, "no arrival time with the datagram")
    seconds, nanoseconds = struct.unpack("=qq", stamps[0])
    return seconds + nanoseconds / 1e9, decode(data)


def collect(port, seconds, enough=None):
    """What arrives within the time, or the first `enough` datagrams."""
    listener = listener_on(port)
    got, end = [], time.monotonic() + seconds
    while len(got) != enough:
        left = end - time.monotonic()
        if left <= 0:
            return got
        listener.settimeout(left)
        try:
            got.append(receive(listener))
        except socket.timeout:
            return got
    return got


def scenario_silent(port, seconds):
    got = collect(port, float(seconds))
    check(got == [], "%d datagrams arrived while the stream was off" % len(got))


def scenario_stream(port, count, mode, interval):
    """Datagrams of the mode code, no inspection running, no faster than
    about the interval. (A stall of the sensor's side only spaces them
    further; the rate itself is checked on a clock driven by hand.)"""
    got = collect(port, PATIENCE, int(count))
    check(len(got) == int(count), "only %d datagrams" % len(got))
    for _, fields in got:
        check(fields["mode"] == int(mode), "mode code %d, expected %s" % (fields["mode"], mode))
        check(fields["running"] == 0xFFFF, "running inspection %#x, expected 0xFFFF" % fields["running"])
        check(fields["io"] & 0x7FFFFFC0 == 0, "I/O word %#x has bits beyond the pins and trigger" % fields["io"])
        check(fields["leds"] <= 0xFF and fields["short"] <= 0xFF, "byte fields out of range")
    mean = (got[-1][0] - got[0][0]) / (len(got) - 1)
    want = float(interval)
    check(mean >= 0.7 * want, "datagrams every %.3f s on average, expected about %.3f" % (mean, want))


SCENARIOS = {"silent": scenario_silent, "stream": scenario_stream}

if __name__ == "__main__":
    try:
        SCENARIOS[sys.argv[2]](int(sys.argv[1]), *sys.argv[3:])
    except (Failure, KeyError, OSError, ValueError) as error:
        print("FAIL:", error)
        sys.exit(1)
    print("ok")
