#!/usr/bin/env python3
"""The PC program's side of the status datagram, with a decoder of its own
written from the datagram's table: 72 bytes, eighteen big-endian 32-bit
words (mode code, I/O and trigger, LED mask, focus, auto-exposure state,
gain, exposure, pass, fail, log count, product select, running inspection,
back-illumination, short-circuit input, then 16 reserved bytes of 0).

    status_peer.py PORT SCENARIO [ARGS...]

The peer listens on 127.0.0.1:PORT. Each scenario checks what arrives and
exits 0, or prints what differed and exits 1. Every wait is bounded."""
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


def collect(port, seconds):
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    got, end = [], time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return got
        listener.settimeout(left)
        try:
            data, _ = listener.recvfrom(2048)
        except socket.timeout:
            return got
        got.append((time.monotonic(), decode(data)))


def scenario_silent(port, seconds):
    got = collect(port, float(seconds))
    check(got == [], "%d datagrams arrived while the stream was off" % len(got))


def scenario_stream(port, seconds, mode, interval):
    """Datagrams of the mode code at about the interval, no inspection running."""
    got = collect(port, float(seconds))
    check(len(got) >= 3, "only %d datagrams" % len(got))
    for _, fields in got:
        check(fields["mode"] == int(mode), "mode code %d, expected %s" % (fields["mode"], mode))
        check(fields["running"] == 0xFFFF, "running inspection %#x, expected 0xFFFF" % fields["running"])
        check(fields["io"] & 0x7FFFFFC0 == 0, "I/O word %#x has bits beyond the pins and trigger" % fields["io"])
        check(fields["leds"] <= 0xFF and fields["short"] <= 0xFF, "byte fields out of range")
    gaps = [b[0] - a[0] for a, b in zip(got, got[1:])]
    mean = sum(gaps) / len(gaps)
    want = float(interval)
    check(0.7 * want <= mean <= 1.6 * want, "datagrams every %.3f s on average, expected about %.3f" % (mean, want))


SCENARIOS = {"silent": scenario_silent, "stream": scenario_stream}

if __name__ == "__main__":
    try:
        SCENARIOS[sys.argv[2]](int(sys.argv[1]), *sys.argv[3:])
    except (Failure, KeyError, OSError, ValueError) as error:
        print("FAIL:", error)
        sys.exit(1)
    print("ok")
