#!/usr/bin/env python3
"""Sensors answering the updater's discovery, written apart from our own packet code.

usage: discovery_peer.py PORT SENSOR...
  SENSOR = address|name|product|version|inuse|mac-last-byte   (address 127.x.y.z)

Listens on the loopback broadcast address and PORT, prints "PORT <n>" when
ready, and answers every "DISC" with one 500-byte "RPLY" per sensor, sent from
the sensor's own address. Ends after 60 s or when its standard input closes.
"""
import select
import socket
import struct
import sys

BROADCAST = "127.255.255.255"
port = int(sys.argv[1])
sensors = [spec.split("|") for spec in sys.argv[2:]]

listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
listener.bind((BROADCAST, port))

senders = []
for address, name, product, version, inuse, mac_last in sensors:
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    sender.bind((address, 0))
    senders.append(sender)


def escaped(value):
    return value.replace("\\", "\\\\").replace(",", "\\,")


def reply(request, spec):
    address, name, product, version, inuse, mac_last = spec
    ip = struct.unpack(">i", socket.inet_aton(address))[0]
    mac = "02:4C:4D:53:58:%02X" % int(mac_last)
    pairs = [("ProductID", product), ("Version", version), ("InUse", inuse), ("Inspection", ""),
             ("Mode", "idle"), ("SystemError", "0"), ("Name", name), ("MAC", mac), ("IP", str(ip)),
             ("NetMask", "-256"), ("Gateway", "0")]
    text = "".join("%s=%s," % (key, escaped(value)) for key, value in pairs).encode("latin-1")
    packet = b"MRV2RPLY" + struct.pack(">I", request) + text + b"\0"
    return packet.ljust(500, b"\0")


print("PORT %d" % port, flush=True)
while True:
    ready, _, _ = select.select([listener], [], [], 60)
    if not ready:
        break
    datagram = listener.recv(1000)
    if len(datagram) >= 12 and datagram[:8] == b"MRV2DISC":
        request = struct.unpack(">I", datagram[8:12])[0]
        for sender, spec in zip(senders, sensors):
            sender.sendto(reply(request, spec), (BROADCAST, port))
