"""Raw FTP dialogue with the sensor's server, for replies FTP clients hide.

    ftp_raw_peer.py <address> <port> <user> <password>
Exits non-zero with a message on the first reply that is not as expected.
"""
import socket
import struct
import sys

TIMEOUT = 20


class Control:
    def __init__(self, address, port):
        self.sock = socket.create_connection((address, port), TIMEOUT)
        self.sock.settimeout(TIMEOUT)
        self.pending = b""
        self.expect("220", None)

    def reply(self):
        while b"\r\n" not in self.pending:
            chunk = self.sock.recv(4096)
            if not chunk:
                return ""
            self.pending += chunk
        line, self.pending = self.pending.split(b"\r\n", 1)
        return line.decode("latin-1")

    def expect(self, code, command):
        if command is not None:
            self.sock.sendall(command.encode("latin-1") + b"\r\n")
        line = self.reply()
        if not line.startswith(code + " "):
            sys.exit("%r: expected %s, got %r" % (command, code, line))
        return line

    def closed(self):
        try:
            return self.sock.recv(1) == b""
        except ConnectionResetError:
            return True


def passive_data(control):
    line = control.expect("227", "PASV")
    fields = line[line.index("(") + 1:line.index(")")].split(",")
    data = socket.create_connection((".".join(fields[:4]), int(fields[4]) * 256 + int(fields[5])), TIMEOUT)
    data.settimeout(TIMEOUT)
    return data


def store(control, name, payload):
    data = passive_data(control)
    control.expect("150", "STOR " + name)
    data.sendall(payload)
    data.close()
    control.expect("226", None)


def fetch(control, command):
    data = passive_data(control)
    control.expect("150", command)
    received = b""
    while True:
        chunk = data.recv(65536)
        if not chunk:
            break
        received += chunk
    data.close()
    control.expect("226", None)
    return received


def aborted_upload_keeps_the_old_file(control):
    store(control, "/RamDisk0/keep.txt", b"old contents")
    data = passive_data(control)
    control.expect("150", "STOR /RamDisk0/KEEP.TXT")
    data.sendall(b"new, cut short")
    # A reset, not an end: the upload did not arrive whole.
    data.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    data.close()
    control.expect("426", None)
    kept = fetch(control, "RETR /RamDisk0/keep.txt")
    if kept != b"old contents":
        sys.exit("an aborted upload changed the file: %r" % kept)
    listing = fetch(control, "LIST /RamDisk0").decode("latin-1")
    if "keep.txt" not in listing or listing.count("\r\n") != 3:
        sys.exit("an aborted upload left more than the old file: %r" % listing)


def login(address, port, user, password):
    control = Control(address, port)
    control.expect("331", "USER " + user)
    control.expect("230", "PASS " + password)
    return control


def main():
    address, port, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]

    # Nothing but the login before it succeeds; three refusals end the session.
    control = Control(address, port)
    control.expect("530", "LIST /Tffs0")
    control.expect("530", "MKD /Tffs0/x")
    for _ in range(3):
        control.expect("331", "USER " + user)
        control.expect("530", "PASS wrong")
    if not control.closed():
        sys.exit("the session stayed open after three refused logins")

    control = login(address, port, user, password)
    # A missing folder is an error reply, not an empty listing.
    control.expect("227", "PASV")
    control.expect("550", "LIST /Tffs0/NoSuchFolder")
    control.expect("550", "CWD /Tffs0/NoSuchFolder")
    # Names outside the volumes, and a data connection to another host.
    for command in ("RETR /etc/passwd", "RETR ../../etc/passwd", "STOR host:x", "MKD /Tffs0/../x", "DELE nvram/bootline"):
        control.expect("550", command)
    # The volumes themselves are not folders a client may remove, even when empty.
    for command in ("RMD /RamDisk0", "RMD /", "DELE /Tffs0", "RMD Tffs0/."):
        control.expect("550", command)
    control.expect("501", "PORT 10,1,2,3,4,5")
    control.expect("500", "X" * 2000)
    control.expect("257", "PWD")
    control.expect("250", "CWD tffs0")
    control.expect("257", "PWD")
    aborted_upload_keeps_the_old_file(control)
    control.expect("221", "QUIT")


if __name__ == "__main__":
    main()
