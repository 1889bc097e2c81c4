#!/usr/bin/env python3
"""A PC looking for sensors with the discovery datagram, with a codec of its
own written from the datagram's tables: 500 bytes, the magic "MRV2", a
four-letter type, a big-endian request word that a reply copies, then
key=value pairs each ended by a comma (backslash before comma and backslash
in a value), then a zero byte.

    discovery_peer.py PORT SCENARIO [ARGS...]

The peer sends from a loopback address of its own to the loopback broadcast
address 127.255.255.255 on PORT, where it also listens for the answers, which
sensors broadcast. Each scenario checks what came back and exits 0, or prints
what differed and exits 1. Every wait is bounded."""
import random
import socket
import struct
import sys
import time

BROADCAST = "127.255.255.255"
SIZE = 500
# Linux's socket option (asm-generic/socket.h) that has the kernel stamp each
# datagram, in nanoseconds of the real-time clock, as it arrives; Python's
# socket module does not name it.
SO_TIMESTAMPNS = 35
# This run's own request word: every booted sensor answers every peer on the
# machine's discovery port, and a sensor's late answers to another run (or to
# another test's peer) must not count as answers to this one.
ECHO = random.SystemRandom().getrandbits(31) | 1
TYPES = ("DISC", "RPLY", "SETY", "FDIP", "GTIP")
# How long awaited answers may take: a guard against a responder that never
# answers, far beyond the 0.7 s a sensor takes, so that no load fails a run.
# The wait ends as soon as the awaited answers came.
PATIENCE = 10.0


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def escape(value):
    return value.replace("\\", "\\\\").replace(",", "\\,")


def word_of(address):
    """The signed decimal that carries a dotted address."""
    (value,) = struct.unpack(">i", socket.inet_aton(address))
    return value


def address_of(value):
    return socket.inet_ntoa(struct.pack(">i", int(value)))


def encode(kind, request=0, **pairs):
    text = "".join("%s=%s," % (key, escape(str(value))) for key, value in pairs.items())
    body = b"MRV2" + kind.encode() + struct.pack(">I", request) + text.encode("latin-1") + b"\0"
    check(len(body) <= SIZE, "request text too long")
    return body.ljust(SIZE, b"\0")


def decode(data):
    """(type, request word, {key: value})."""
    check(len(data) == SIZE, "a datagram of %d bytes, not %d" % (len(data), SIZE))
    check(data[:4] == b"MRV2", "magic %r" % data[:4])
    kind = data[4:8].decode("latin-1")
    (request,) = struct.unpack(">I", data[8:12])
    text = data[12:]
    check(b"\0" in text, "text not ended by a zero byte")
    text = text[: text.index(b"\0")].decode("latin-1")
    pairs, key, value, in_value, pos = {}, "", "", False, 0
    while pos < len(text):
        c = text[pos]
        if not in_value:
            if c == "=":
                in_value = True
            else:
                key += c
        elif c == "\\":
            pos += 1
            value += text[pos]
        elif c == ",":
            pairs[key] = value
            key, value, in_value = "", "", False
        else:
            value += c
        pos += 1
    check(key == "" and not in_value, "text does not end with a comma: %r" % text)
    return kind, request, pairs


class Peer:
    def __init__(self, port, own):
        self.port = port
        self.own = own
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        self.listener.bind((BROADCAST, port))
        self.sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sender.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        self.sender.bind((own, 0))

    def send(self, data):
        # Stamped before the send, on the clock of the arrival stamps, so that
        # no answer can seem to come before its request.
        self.sent_at = time.time()
        self.sender.sendto(data, (BROADCAST, self.port))

    def receive(self):
        """(datagram, sender, real time of its arrival). The kernel's stamp,
        not the time of reading: under load the peer may read an answer late,
        and the gap to the next one would shrink by as much."""
        data, ancillary, _, sender = self.listener.recvmsg(2048, socket.CMSG_SPACE(16))
        stamps = [item for level, kind, item in ancillary
                  if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS and len(item) == 16]
        check(len(stamps) == 1, "no arrival time with the datagram")
        seconds, nanoseconds = struct.unpack("=qq", stamps[0])
        return data, sender, seconds + nanoseconds / 1e9

    def answers(self, seconds, kind, enough=None, macs=None):
        """[(seconds from the send to the arrival, sender address, request,
        pairs)] of the given type that arrive within the time, or the first
        `enough` ones; with `macs`, only those of these sensors (on the
        machine's port every booted sensor answers a DISC, and a stranger's
        answers must not end the wait before the awaited ones came)."""
        out = []
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return out
            self.listener.settimeout(left)
            try:
                data, sender, arrived = self.receive()
            except socket.timeout:
                return out
            got_kind, request, pairs = decode(data)
            if got_kind == kind and request == ECHO and (macs is None or pairs.get("MAC") in macs):
                out.append((arrived - self.sent_at, sender[0], request, pairs))
                if len(out) == enough:
                    # A moment more, so that a fourth answer would show.
                    return out + self.answers(0.3, kind, macs=macs)


def expect_replies(answers, sensor, mac, kind="RPLY"):
    mine = [a for a in answers if a[3].get("MAC") == mac]
    check(len(mine) == 3, "%d %s from %s, expected 3: %r" % (len(mine), kind, mac, answers))
    for _, sender, request, pairs in mine:
        check(sender == sensor, "answer from %s, not the sensor's %s" % (sender, sensor))
        check(request == ECHO, "request word %#x not echoed" % request)
        check(address_of(pairs["IP"]) == sensor, "IP %s" % address_of(pairs["IP"]))
    # Arrival times: the sensor sleeps between its sends and the kernel stamps
    # each answer as it is sent, so these lower bounds hold however loaded the
    # machine is. A load can only lengthen the gaps, so they have no upper
    # bound here; the responder's unit test sees that it waits no longer.
    times = [a[0] for a in mine]
    check(times[1] - times[0] >= 0.08, "second answer %.3f s after the first" % (times[1] - times[0]))
    check(times[2] - times[1] >= 0.45, "third answer %.3f s after the second" % (times[2] - times[1]))
    return mine[0][3]


def scenario_disc(peer, sensor, mac, name):
    """A DISC from anyone: three RPLYs describing the sensor."""
    peer.send(encode("DISC", ECHO))
    pairs = expect_replies(peer.answers(PATIENCE, "RPLY", 3, {mac}), sensor, mac)
    check(pairs["Name"] == name, "Name %r" % pairs["Name"])
    for key in ("ProductID", "Version", "InUse", "Inspection", "Mode", "SystemError", "NetMask", "Gateway"):
        check(key in pairs, "no %s in the reply" % key)
    check(pairs["Mode"] in ("inspect", "teach", "evaluate", "idle"), "Mode %r" % pairs["Mode"])
    print("netmask", address_of(pairs["NetMask"]), "gateway", address_of(pairs["Gateway"]))


def scenario_product(peer, sensor, mac, product):
    """A DISC from anyone: the sensor's RPLYs name its product."""
    peer.send(encode("DISC", ECHO))
    pairs = expect_replies(peer.answers(PATIENCE, "RPLY", 3, {mac}), sensor, mac)
    check(pairs["ProductID"] == product, "ProductID %r, expected %r" % (pairs["ProductID"], product))


def scenario_ignored(peer, kind, mac, ip, mask):
    """A SETY or FDIP naming another MAC: no answer at all."""
    peer.send(encode(kind, ECHO, Name="other", MAC=mac, IP=word_of(ip), NetMask=word_of(mask), Gateway=0))
    answers = peer.answers(1.5, "RPLY") + peer.answers(0.1, "GTIP")
    check(answers == [], "answered a %s for another MAC: %r" % (kind, answers))


def scenario_sety(peer, sensor, mac, name, ip, mask, gateway):
    """A SETY for the sensor: three RPLYs, with the new name when it took it."""
    peer.send(encode("SETY", ECHO, Name=name, MAC=mac, IP=word_of(ip), NetMask=word_of(mask),
                     Gateway=word_of(gateway)))
    pairs = expect_replies(peer.answers(PATIENCE, "RPLY", 3, {mac}), sensor, mac)
    print("name", pairs["Name"], "ip", address_of(pairs["IP"]), "netmask", address_of(pairs["NetMask"]))


def scenario_fdip(peer, mac, ip, mask, expected):
    """A FDIP for the sensor: one GTIP with the usable address."""
    peer.send(encode("FDIP", ECHO, Name="", MAC=mac, IP=word_of(ip), NetMask=word_of(mask), Gateway=0))
    answers = peer.answers(PATIENCE, "GTIP", 1)
    check(len(answers) == 1, "%d GTIP answers: %r" % (len(answers), answers))
    _, _, request, pairs = answers[0]
    check(request == ECHO, "request word %#x not echoed" % request)
    check(pairs["MAC"] == mac, "MAC %r" % pairs["MAC"])
    check(address_of(pairs["IP"]) == expected, "usable address %s, expected %s" % (address_of(pairs["IP"]), expected))
    check(address_of(pairs["NetMask"]) == mask, "NetMask %s" % address_of(pairs["NetMask"]))
    check(pairs["Name"] == "", "GTIP carries a name: %r" % pairs["Name"])


def scenario_two(peer, first, first_mac, second, second_mac):
    """One DISC reaches two sensors on two addresses; each answers three times."""
    peer.send(encode("DISC", ECHO))
    answers = peer.answers(PATIENCE, "RPLY", 6, {first_mac, second_mac})
    expect_replies(answers, first, first_mac)
    expect_replies(answers, second, second_mac)


SCENARIOS = {"disc": scenario_disc, "product": scenario_product, "ignored": scenario_ignored, "sety": scenario_sety, "fdip": scenario_fdip,
             "two": scenario_two}

if __name__ == "__main__":
    try:
        port, own, name = int(sys.argv[1]), sys.argv[2], sys.argv[3]
        SCENARIOS[name](Peer(port, own), *sys.argv[4:])
    except (Failure, KeyError, OSError, ValueError) as error:
        print("FAIL:", error)
        sys.exit(1)
    print("ok")
