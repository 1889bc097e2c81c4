"""What the image channel's and the playback link's python PCs share: the
failure, the connection, exact reads, the ImageMagick comparison of grey
pixels with an image file, and the scenario runner."""
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time

TIMEOUT_SECONDS = 20
SO_TIMESTAMPNS = 35


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def connect(port, patience=TIMEOUT_SECONDS):
    """A connection to the port. The sensor opens it only when its task comes
    round to take the next PC, so a refusal is retried for patience seconds."""
    deadline = time.monotonic() + patience
    while True:
        try:
            sock = socket.create_connection(("127.0.0.1", int(port)), timeout=TIMEOUT_SECONDS)
            break
        except ConnectionRefusedError:
            if time.monotonic() >= deadline:
                raise
            time.sleep(0.05)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    sock.settimeout(TIMEOUT_SECONDS)
    return sock


def read_exactly(sock, count):
    data = bytearray()
    while len(data) < count:
        chunk = sock.recv(min(count - len(data), 1 << 20))
        if not chunk:
            raise Failure("connection closed after %d of %d bytes" % (len(data), count))
        data += chunk
    return bytes(data)


def read_stamped(sock, count):
    """Exactly count bytes and the real time the last of them arrived: the
    kernel's stamp (SO_TIMESTAMPNS on), not the time of reading, which a
    stalled reader puts late."""
    data, arrived = bytearray(), None
    while len(data) < count:
        chunk, ancillary, _, _ = sock.recvmsg(count - len(data), socket.CMSG_SPACE(16))
        if not chunk:
            raise Failure("connection closed after %d of %d bytes" % (len(data), count))
        data += chunk
        for level, kind, item in ancillary:
            if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS and len(item) == 16:
                seconds, nanoseconds = struct.unpack("=qq", item)
                arrived = seconds + nanoseconds / 1e9
    check(arrived is not None, "no arrival time with the bytes")
    return bytes(data), arrived


def same_as_image(pixels, width, height, image):
    """ImageMagick compares width x height grey pixels with an image file;
    (equal, ImageMagick's count of differing pixels)."""
    with tempfile.TemporaryDirectory() as folder:
        received = os.path.join(folder, "received.pgm")
        with open(received, "wb") as out:
            out.write(b"P5\n%d %d\n255\n" % (width, height) + pixels)
        run = subprocess.run(["compare", "-metric", "AE", image, received, "null:"],
                             capture_output=True, text=True, timeout=TIMEOUT_SECONDS)
        return run.returncode == 0 and run.stderr.strip() == "0", run.stderr.strip()


def run_scenario(argv, scenarios, usage):
    """argv: PORT SCENARIO [ARGS...]; runs scenarios["scenario_" + name]."""
    if len(argv) < 3:
        print(usage)
        return 2
    scenario = scenarios.get("scenario_" + argv[2].replace("-", "_"))
    if scenario is None:
        print("no scenario " + argv[2])
        return 2
    try:
        scenario(argv[1], *argv[3:])
    except (Failure, OSError, struct.error, subprocess.SubprocessError) as failure:
        print("%s: %s" % (argv[2], failure))
        return 1
    return 0
