#!/usr/bin/python3
"""A scanner against the EtherNet/IP kit's test site: scapy's ENIP layers
build the encapsulation requests (python struct reads the answers, as
scapy's dissector of them fails on a ListIdentity answer) and CIP, and a
pcap of the whole exchange must be dissected by tshark without a malformed
packet or an error.

usage: eip_scanner.py HOST TCP_PORT UDP_PORT IO_PORT PCAP
Exits 0 when every check holds; prints each failed check."""
import socket
import struct
import subprocess
import sys
import time

from scapy.all import IP, TCP, UDP, Raw, wrpcap
from scapy.contrib.enipTCP import ENIPTCP, ENIPRegisterSession, ENIPSendRRData

HOST, TCP_PORT, UDP_PORT, IO_PORT, PCAP = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
BOUND_S = 30.0  # seconds for an answer that must come: a hang guard
failures = []


def check(holds, what):
    if not holds:
        failures.append(what)
        print("FAILED:", what)


class Capture:
    """The exchange as a pcap with the standard ports, for tshark."""

    def __init__(self):
        self.packets = []
        self.seq = {"scanner": 1000, "adapter": 5000}
        self.stamp = time.time()
        scanner, adapter = ("127.0.0.2", 50000), ("127.0.0.1", 44818)
        self._tcp(scanner, adapter, "S", b"", "scanner", advance=1)
        self._tcp(adapter, scanner, "SA", b"", "adapter", advance=1)
        self._tcp(scanner, adapter, "A", b"", "scanner", advance=0)

    def _add(self, packet):
        packet.time = self.stamp
        self.stamp += 0.001
        self.packets.append(packet)

    def _tcp(self, src, dst, flags, payload, side, advance=None):
        other = "adapter" if side == "scanner" else "scanner"
        packet = IP(src=src[0], dst=dst[0]) / TCP(sport=src[1], dport=dst[1], flags=flags,
                                                   seq=self.seq[side], ack=0 if flags == "S" else self.seq[other])
        if payload:
            packet = packet / Raw(payload)
        self._add(packet)
        self.seq[side] += len(payload) if advance is None else advance

    def tcp(self, from_scanner, payload):
        scanner, adapter = ("127.0.0.2", 50000), ("127.0.0.1", 44818)
        if from_scanner:
            self._tcp(scanner, adapter, "PA", payload, "scanner")
        else:
            self._tcp(adapter, scanner, "PA", payload, "adapter")

    def udp(self, from_scanner, payload, port):
        src, dst = (("127.0.0.2", 50001), ("127.0.0.1", port)) if from_scanner else \
            (("127.0.0.1", port), ("127.0.0.2", 50001 if port == 44818 else port))
        self._add(IP(src=src[0], dst=dst[0]) / UDP(sport=src[1] if port == 44818 else port, dport=dst[1]) / Raw(payload))

    def write(self):
        wrpcap(PCAP, self.packets)


capture = Capture()


def enip(command, session=0, specific=b"", tail=b""):
    """An encapsulation frame by scapy's layer; its length is set here, as
    the layer counts only what follows its command data."""
    def build(length):
        return bytes(ENIPTCP(commandId=command, length=length, session=session, senderContext=7,
                             commandSpecificData=specific) / Raw(tail))
    return build(len(build(0)) - 24)


class Header:
    def __init__(self, frame):
        self.commandId, self.length, self.session, self.status = struct.unpack_from("<HHII", frame, 0)


def receive_frame(stream):
    head = b""
    while len(head) < 24:
        chunk = stream.recv(24 - len(head))
        if not chunk:
            return b""
        head += chunk
    body = b""
    length = struct.unpack_from("<H", head, 2)[0]
    while len(body) < length:
        chunk = stream.recv(length - len(body))
        if not chunk:
            return b""
        body += chunk
    return head + body


def exchange(stream, frame):
    frame = bytes(frame)
    capture.tcp(True, frame)
    stream.sendall(frame)
    answer = receive_frame(stream)
    capture.tcp(False, answer)
    return answer


def identity_of(item):
    """The identity item of a ListIdentity answer (after the item count)."""
    kind, length, version = struct.unpack_from("<HHH", item, 0)
    family, port = struct.unpack_from(">HH", item, 6)
    vendor, device, product, major, minor, status, serial, name_length = struct.unpack_from("<HHHBBHIB", item, 22)
    name = item[37:37 + name_length]
    state = item[37 + name_length]
    return dict(kind=kind, length=length, version=version, family=family, port=port, vendor=vendor,
                device=device, product=product, revision=(major, minor), status=status, serial=serial,
                name=name, state=state)


def check_identity(answer, how):
    header = Header(answer)
    check(header.commandId == 0x63 and header.status == 0, how + ": ListIdentity answered")
    data = answer[24:]
    check(struct.unpack_from("<H", data, 0)[0] == 1, how + ": one identity item")
    identity = identity_of(data[2:])
    expected = dict(kind=0x0C, version=1, family=2, port=44818, vendor=0x0598, device=0, product=1,
                    revision=(1, 1), status=0, serial=0x22334455, name=b"Mervane Lumisight VS", state=255)
    for key, value in expected.items():
        check(identity[key] == value, "%s: identity %s is %r, not %r" % (how, key, identity[key], value))


def cip(service, path, data=b""):
    return bytes([service, len(path) // 2]) + path + data


def rr(session, request):
    cpf = struct.pack("<HHHHH", 2, 0, 0, 0xB2, len(request)) + request
    return enip(0x6F, session, ENIPSendRRData(interfaceHandle=0, timeout=5), cpf)


def cip_answer(answer):
    """Status, extended status words and data of the CIP answer in a SendRRData answer."""
    data = answer[24:]
    size = struct.unpack_from("<H", data, 14)[0]
    body = data[16:16 + size]
    extended = struct.unpack_from("<%dH" % body[3], body, 4)
    return body[2], list(extended), body[4 + 2 * body[3]:]


def forward_open(serial, o2t, t2o, ot_size, to_size, rpi_us=20000):
    path = bytes([0x20, 0x04, 0x24, 0x80, 0x2C, o2t, 0x2C, t2o])
    # Time-out multiplier 7 (x512): a scanner held up by a busy machine keeps its connection.
    data = struct.pack("<BBIIHHIB3xIHIHBB", 0x0A, 0x0E, 0, 0x5000 + serial, serial, 0x1234, 0xABCD0000 + serial, 7,
                       rpi_us, 0x4000 | ot_size, rpi_us, 0x4000 | to_size, 0x01, len(path) // 2) + path
    return cip(0x54, bytes([0x20, 0x06, 0x24, 0x01]), data)


# Unconnected discovery over UDP.
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.settimeout(BOUND_S)
request = enip(0x63)
capture.udp(True, request, 44818)
udp.sendto(request, (HOST, UDP_PORT))
answer, _ = udp.recvfrom(1500)
capture.udp(False, answer, 44818)
check_identity(answer, "UDP")

stream = socket.create_connection((HOST, TCP_PORT), timeout=BOUND_S)
check_identity(exchange(stream, enip(0x63)), "TCP")
services = exchange(stream, enip(0x04))
check(struct.unpack_from("<HHHHH", services, 24) == (1, 0x100, 20, 1, 0x120), "ListServices item")
check(services[34:50].rstrip(b"\0") == b"Communications", "ListServices name")
check(exchange(stream, enip(0x64))[24:] == b"\0\0", "ListInterfaces: no interfaces")

registered = Header(exchange(stream, enip(0x65, 0, ENIPRegisterSession(protocolVersion=1, options=0))))
session = registered.session
check(registered.status == 0 and session != 0, "RegisterSession gives a handle")

status, _, name = cip_answer(exchange(stream, rr(session, cip(0x0E, bytes([0x20, 0x01, 0x24, 0x01, 0x30, 0x07])))))
check(status == 0 and name == b"\x14Mervane Lumisight VS", "identity product name attribute")
status, _, host = cip_answer(exchange(stream, rr(session, cip(0x0E, bytes([0x20, 0xF5, 0x24, 0x01, 0x30, 0x06])))))
check(status == 0 and struct.unpack_from("<H", host)[0] == 64 and len(host) == 66, "host name kept to 64 characters")



def pccc(session, function, fields):
    """A PCCC command through Execute PCCC; returns STS, EXT STS and the data."""
    request = struct.pack("<BHIBBHB", 7, 0x1234, 0x01020304, 0x0F, 0, 0x4321, function) + fields
    status, _, data = cip_answer(exchange(stream, rr(session, cip(0x4B, bytes([0x20, 0x67, 0x24, 0x01]), request))))
    if status != 0 or len(data) < 11 or data[7] != 0x4F or struct.unpack_from("<H", data, 9)[0] != 0x4321:
        return None, None, b""
    return data[8], (data[11] if data[8] == 0xF0 else 0), data[11:]


def element(number):
    return bytes([number]) if number < 0xFF else b"\xff" + struct.pack("<H", number)


# PCCC: N7 (the output area) reads, N14 (the input area) writes, N7 writes refused.
sts, ext, data = pccc(session, 0xA2, bytes([4, 7, 0x89]) + element(0) + b"\0")
check(sts == 0 and data == struct.pack("<2H", 0x0A0B, 0), "N7:0 read: %r %r %r" % (sts, ext, data))
sts, ext, data = pccc(session, 0xA2, bytes([12, 7, 0x89]) + element(954) + b"\0")
check(sts == 0 and len(data) == 12, "N7:954 to 959 read")
sts, ext, data = pccc(session, 0xA2, bytes([12, 7, 0x89]) + element(955) + b"\0")
check(sts == 0xF0 and ext == 0x0A, "N7:955 to 960 refused: %r %r" % (sts, ext))
sts, ext, data = pccc(session, 0xAA, bytes([2, 14, 0x89]) + element(1) + b"\0" + struct.pack("<H", 0x5A5A))
check(sts == 0, "N14:1 written")
sts, ext, data = pccc(session, 0xA2, bytes([2, 14, 0x89]) + element(1) + b"\0")
check(sts == 0 and data == struct.pack("<H", 0x5A5A), "N14:1 reads back what was written")
sts, ext, data = pccc(session, 0xAA, bytes([2, 7, 0x89]) + element(1) + b"\0" + struct.pack("<H", 1))
check(sts == 0xF0 and ext == 0x0B, "N7 write refused: %r %r" % (sts, ext))

# Size negotiation: 8 words of 101 are granted, 241 and instance 105 refused.
status, extended, _ = cip_answer(exchange(stream, rr(session, forward_open(2, 0x70, 0x65, 6 + 480, 2 + 482))))
check(status == 1 and extended == [0x0109, 482], "241 words refused, 240 told: %r" % extended)
status, extended, _ = cip_answer(exchange(stream, rr(session, forward_open(3, 0x70, 0x69, 6 + 480, 2 + 16))))
check(status == 1 and extended == [0x0117], "instance 105 refused: %r" % extended)
status, extended, opened = cip_answer(exchange(stream, rr(session, forward_open(1, 0x70, 0x65, 6 + 480, 2 + 16))))
check(status == 0 and len(opened) == 26, "8 words of 101 granted: %r" % extended)

if status == 0:
    o2t_id, t2o_id = struct.unpack_from("<II", opened, 0)
    io = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    io.bind((HOST, 0))
    io.settimeout(BOUND_S)
    words = [1] + [0x0100 + i for i in range(1, 240)]  # input word 0 carries the trigger bit
    # Run/idle header with the run bit, then the 240 words low byte first.
    def produce(sequence):
        data = struct.pack("<HI", sequence, 1) + struct.pack("<240H", *words)
        packet = struct.pack("<HHHIIHH", 2, 0x8002, 8, o2t_id, sequence, 0xB1, len(data)) + data
        capture.udp(True, packet, 2222)
        io.sendto(packet, (HOST, IO_PORT))

    # As a real scanner does, it produces again after each packet it consumes,
    # so the adapter's time-out runs from a recent packet whatever the load.
    produce(1)
    counts = []
    while len(counts) < 3:
        produced, _ = io.recvfrom(1500)
        capture.udp(False, produced, 2222)
        produce(len(counts) + 2)
        items, kind, size, connection, count, data_kind, data_size, sequence = struct.unpack_from("<HHHIIHHH",
                                                                                                produced, 0)
        check(connection == t2o_id and data_kind == 0xB1 and data_size == 2 + 16, "T->O packet of 8 words")
        check(struct.unpack_from("<8H", produced, 20) == (0x0A0B, 0, 0, 0, 0, 0, 0, 0x0708), "T->O data")
        counts.append(count)
    check(counts == sorted(counts) and len(set(counts)) == 3, "T->O sequence counts rise: %r" % counts)
    close = struct.pack("<BBHHIBB", 0x0A, 0x0E, 1, 0x1234, 0xABCD0001, 0, 0)
    status, _, _ = cip_answer(exchange(stream, rr(session, cip(0x4E, bytes([0x20, 0x06, 0x24, 0x01]), close))))
    check(status == 0, "Forward_Close")

stream.close()
capture.write()

# tshark must dissect every packet without a malformed packet or an error.
dissected = subprocess.run(["tshark", "-r", PCAP, "-V", "-o", "tcp.analyze_sequence_numbers:FALSE"],
                           capture_output=True, text=True, timeout=60)
check(dissected.returncode == 0, "tshark ran: " + dissected.stderr[-300:])
for line in dissected.stdout.splitlines():
    if "Malformed" in line or "[Severity level: Error]" in line:
        check(False, "tshark: " + line.strip())
summary = subprocess.run(["tshark", "-r", PCAP], capture_output=True, text=True, timeout=60).stdout
for needed in ["List Identity", "Register Session", "Execute PCCC", "Forward Open", "Forward Close", "CIP I/O"]:
    check(needed in summary, "tshark dissects " + needed)

if failures:
    print(summary)
sys.exit(1 if failures else 0)
