#!/usr/bin/python3
"""A scanner of the fieldbus tests against a booted sensor: scapy's ENIP
layer builds the encapsulation requests, python struct reads the answers.

usage: eip_peer.py <sensor address> <own address> <scenario> [args]

Scenarios:
  identity SERIAL   ListIdentity over UDP and TCP reports the sensor's
                    identity with this serial number (hex)
  trigger           a class-1 connection of 8 words of assembly 101: T->O
                    data arrives with rising sequence counts, and the
                    trigger bit set and cleared in the O->T data runs an
                    inspection, whose frame count the T->O data then shows
  connections       17 sessions are served at once; an 18th connection
                    is not, until one of the 17 is closed
Exits 0 when every check holds; prints each failed check.
"""
import socket
import struct
import sys
import time

from scapy.all import Raw
from scapy.contrib.enipTCP import ENIPTCP, ENIPRegisterSession, ENIPSendRRData

PORT = 44818
IO_PORT = 2222
BOUND_S = 30.0  # seconds for an answer that must come: a hang guard
failures = []


def check(holds, what):
    if not holds:
        failures.append(what)
        print("FAIL:", what)


def frame(command, session=0, specific=b"", tail=b""):
    def build(length):
        return bytes(ENIPTCP(commandId=command, length=length, session=session, senderContext=1,
                             commandSpecificData=specific) / Raw(tail))
    return build(len(build(0)) - 24)


def read_frame(stream):
    data = b""
    while len(data) < 24 or len(data) < 24 + struct.unpack_from("<H", data, 2)[0]:
        chunk = stream.recv(4096)
        if not chunk:
            return b""
        data += chunk
    return data


def ask(stream, request):
    stream.sendall(request)
    return read_frame(stream)


def register(stream):
    answer = ask(stream, frame(0x65, 0, ENIPRegisterSession(protocolVersion=1, options=0)))
    return struct.unpack_from("<I", answer, 4)[0] if len(answer) >= 24 else 0


def send_rr(stream, session, cip):
    cpf = struct.pack("<HHHHH", 2, 0, 0, 0xB2, len(cip)) + cip
    answer = ask(stream, frame(0x6F, session, ENIPSendRRData(interfaceHandle=0, timeout=5), cpf))
    size = struct.unpack_from("<H", answer, 24 + 14)[0]
    body = answer[24 + 16:24 + 16 + size]
    return body[2], body[4 + 2 * body[3]:]


def check_identity(answer, serial, how):
    item = answer[24 + 2:]
    vendor, device, product, major, minor, status, got_serial, name_length = struct.unpack_from("<HHHBBHIB", item, 22)
    name = item[37:37 + name_length]
    state = item[37 + name_length]
    check((device, product, major, minor) == (0, 1, 1, 1), "%s: device, product, revision %r" %
          (how, (device, product, major, minor)))
    check(got_serial == serial, "%s: serial %08X, not %08X" % (how, got_serial, serial))
    check(name == b"Mervane Lumisight VS" and state == 255, "%s: name %r, state %d" % (how, name, state))


def scenario_identity(host, own, serial):
    serial = int(serial, 16)
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind((own, 0))
    udp.settimeout(BOUND_S)
    udp.sendto(frame(0x63), (host, PORT))
    check_identity(udp.recvfrom(1500)[0], serial, "UDP")
    with socket.create_connection((host, PORT), timeout=BOUND_S, source_address=(own, 0)) as stream:
        check_identity(ask(stream, frame(0x63)), serial, "TCP")


def forward_open(serial, rpi_us, multiplier):
    path = bytes([0x20, 0x04, 0x24, 0x80, 0x2C, 0x70, 0x2C, 0x65])  # config 128, O->T 112, T->O 101
    data = struct.pack("<BBIIHHIB3xIHIHBB", 0x0A, 0x0E, 0, 0x7000 + serial, serial, 0x4C4D, 0x00C0FFEE, multiplier,
                       rpi_us, 0x4000 | (6 + 480), rpi_us, 0x4000 | (2 + 16), 0x01, len(path) // 2) + path
    return bytes([0x54, 2, 0x20, 0x06, 0x24, 0x01]) + data


def scenario_trigger(host, own):
    io = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    io.bind((own, IO_PORT))
    io.settimeout(BOUND_S)
    with socket.create_connection((host, PORT), timeout=BOUND_S, source_address=(own, 0)) as stream:
        session = register(stream)
        # The connection's time-out is 20 ms times 4 << 7, about 10 s: on a
        # loaded test machine either side's task may be held back for longer
        # than the 320 ms of the usual multiplier, and this scenario is about
        # the trigger, not the time-out.
        status, opened = send_rr(stream, session, forward_open(9, 20000, 7))
        check(status == 0 and len(opened) >= 26, "Forward_Open of 8 words of 101 answered %d" % status)
        if status != 0:
            return
        o2t, t2o = struct.unpack_from("<II", opened, 0)
        sequence = 0

        def produce(word0):
            nonlocal sequence
            sequence += 1
            data = struct.pack("<HI", sequence & 0xFFFF, 1) + struct.pack("<240H", word0, *([0] * 239))
            io.sendto(struct.pack("<HHHIIHH", 2, 0x8002, 8, o2t, sequence, 0xB1, len(data)) + data, (host, IO_PORT))

        def consume():
            packet, _ = io.recvfrom(1500)
            _, _, _, connection, count, _, size, _ = struct.unpack_from("<HHHIIHHH", packet, 0)
            words = struct.unpack_from("<8H", packet, 20)
            check(connection == t2o and size == 18, "T->O item of connection %08X, %d bytes" % (connection, size))
            return count, words[4] | words[5] << 16  # frame count, low word first

        counts = []
        first_frame = None
        frame_count = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            # One O->T packet per T->O packet keeps the connection alive.
            for word0 in [1] * 10 + [0] * 30:
                produce(word0)
                count, frame_count = consume()
                counts.append(count)
            if first_frame is None:
                first_frame = frame_count
            elif frame_count > first_frame:
                break
        check(first_frame is not None and frame_count > first_frame, "no inspection after the trigger bit")
        check(all(b > a for a, b in zip(counts, counts[1:])), "T->O sequence counts do not rise")
        close = struct.pack("<BBHHIBB", 0x0A, 0x0E, 9, 0x4C4D, 0x00C0FFEE, 0, 0)
        status, _ = send_rr(stream, session, bytes([0x4E, 2, 0x20, 0x06, 0x24, 0x01]) + close)
        check(status == 0, "Forward_Close answered %d" % status)


def scenario_connections(host, own):
    streams = []
    for n in range(17):
        stream = socket.create_connection((host, PORT), timeout=BOUND_S, source_address=(own, 0))
        check(register(stream) != 0, "session %d not registered" % (n + 1))
        streams.append(stream)
    extra = socket.create_connection((host, PORT), timeout=1.0, source_address=(own, 0))
    try:
        extra.sendall(frame(0x65, 0, ENIPRegisterSession(protocolVersion=1, options=0)))
        extra.recv(24)
        check(False, "the 18th connection was served")
    except socket.timeout:
        pass
    streams.pop().close()
    extra.settimeout(BOUND_S)
    answer = read_frame(extra)
    check(len(answer) >= 24 and struct.unpack_from("<I", answer, 4)[0] != 0,
          "the 18th connection not served once one closed")
    for stream in streams:
        stream.close()
    extra.close()


def main(argv):
    if len(argv) < 4:
        print(__doc__)
        return 2
    scenario = globals().get("scenario_" + argv[3].replace("-", "_"))
    if scenario is None:
        print("no scenario " + argv[3])
        return 2
    scenario(argv[1], argv[2], *argv[4:])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
