#!/usr/bin/env python3
"""Drives the sensor's target shell over telnet as the updater does: logs in,
sends its commands with LF line ends and reads the replies it parses.

    shell_peer.py <address> <port>

Exit status 0 when every step gave the reply the updater looks for; each
failure is printed."""
import re
import socket
import sys
import time

PATIENCE = 20.0  # seconds: only a fault makes a step wait this long
failures = []


class Shell:
    def __init__(self, address, port, patience=PATIENCE):
        self.patience = patience
        self.sock = socket.create_connection((address, port), patience)
        self.pending = b""

    def read_until(self, expected):
        """Everything up to and including expected; None when it did not come."""
        expected = expected.encode()
        deadline = time.monotonic() + self.patience
        while expected not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                data = self.sock.recv(4096)
            except socket.timeout:
                return None
            if not data:
                return None
            self.pending += data
        at = self.pending.index(expected) + len(expected)
        text, self.pending = self.pending[:at], self.pending[at:]
        return text.decode("latin-1")

    def closed(self):
        self.sock.settimeout(self.patience)
        try:
            while self.sock.recv(4096):
                pass
        except socket.timeout:
            return False
        except ConnectionResetError:
            pass
        return True

    def send(self, line):
        self.sock.sendall(line.encode() + b"\n")

    def login(self, user="target", password="quillmark"):
        if self.read_until("VxWorks login: ") is None:
            return False
        self.send(user)
        self.read_until("Password: ")
        self.send(password)
        return self.read_until("-> ") is not None

    def command(self, line):
        self.send(line)
        return self.read_until("-> ") or ""


IDLE_LINE = "  Inspection Mode:    IDLE_MODE\r\n"


def modes_once_idle(shell, patience):
    """The reply of modes once it shows the inspection idle, or the last one
    when the patience passed first: the manager takes a stop from its queue
    in its own time."""
    deadline = time.monotonic() + patience
    while True:
        reply = shell.command("modes")
        if IDLE_LINE in reply or time.monotonic() >= deadline:
            return reply
        time.sleep(0.2)


def check(condition, what, reply=""):
    if not condition:
        failures.append("%s; reply was %r" % (what, reply[-600:]))


def value_of(reply):
    """The decimal result of the shell's result line, or None."""
    m = re.search(r"value = (-?\d+) = 0x([0-9a-f]+)\r\n", reply)
    return int(m.group(1)) if m else None


def printed_value(reply):
    """What the updater reads for ROV: between the first LF and the next CR."""
    start = reply.find("\n")
    end = reply.find("\r", start + 1)
    return reply[start + 1:end] if start >= 0 and end > start else None


def updater_table(address, port):
    shell = Shell(address, port)
    check(shell.login(), "login with the factory user and password")
    for name in ("ROV", "stop_inspection", "dosFsConfigShow", "rbc", "runSerCtrl"):
        reply = shell.command('lkup "%s"' % name)
        if name == "runSerCtrl":
            check(value_of(reply) == 0, "lkup runSerCtrl ends with value 0", reply)
            continue
        check((name + " ") in reply and value_of(reply) == 0, "lkup lists %s" % name, reply)
    for name in ("FirmwareVersion", "ProtocolVersion", "ReleaseLabel"):
        reply = shell.command('ROV("%s")' % name)
        value = printed_value(reply)
        check(value and value_of(reply) == 0, "ROV(%s) prints its value alone on the line" % name, reply)
        if name == "ProtocolVersion":
            check(value is not None and value.isdigit(), "the protocol version is a number", reply)
    reply = shell.command("stop_inspection")
    check(value_of(reply) == 0, "stop_inspection answers value 0", reply)
    reply = modes_once_idle(shell, PATIENCE)
    check(IDLE_LINE in reply and "  Iteration Mode:     MANUAL_ITERATION_MODE\r\n" in reply,
          "modes shows the stopped inspection", reply)
    for factor, text in ((3, "Wrong zoom factor (should be 0, 1 or 2).\r\n"), (1, "")):
        reply = shell.command("zoom_ntsc %d" % factor)
        check(text in reply and value_of(reply) == 0, "zoom_ntsc %d" % factor, reply)
    reply = shell.command("ifShow")
    check("value = 29 = 0x1d\r\n" in reply, "ifShow's result line", reply)
    m = re.search(r"Ethernet address is (.{17})", reply)
    check(m is not None and all(m.group(1)[i] == ":" for i in (2, 5, 8, 11, 14)), "ifShow's Ethernet address", reply)
    reply = shell.command('dosFsConfigShow("/Tffs0/")')
    check(re.search(r"free space on volume: +[\d,]+", reply) is not None, "dosFsConfigShow's free space", reply)
    reply = shell.command("i")
    names = reply.upper()
    for task in ("TRIGGERTASK", "FASTTASK", "BIT", "STQ", "CAMTASK", "CCPSVR", "COMMSMGR", "TCLTASK",
                 "IDLECALC", "DATAXFER", "BACKXFER", "BACKMON"):
        check(re.search(r"\b%s\b" % task, names) is not None, "i lists %s" % task, reply)
    check(("CAPTURETASK" in names) == ("INSPLOGTASK" in names), "capture and log tasks both or neither", reply)
    # A folder that is there already counts as made, as the updater needs it.
    for line in ('mkdir "/Tffs0/Config"', 'mkdir("/Tffs0/Config/")', 'mkdir "/Tffs0/PeerMade"',
                 'rmdir("/Tffs0/PeerMade")'):
        reply = shell.command(line)
        check(value_of(reply) == 0, "%s answers value 0" % line, reply)
    reply = shell.command('ld(1,1,"/RamDisk0/NoSuchModule.out")')
    check(value_of(reply) == 0, "ld of a missing file answers value 0", reply)
    reply = shell.command("noSuchFunction 1, 2")
    check("undefined symbol: noSuchFunction" in reply and value_of(reply) is None, "an unknown symbol", reply)
    reply = shell.command("ROV " + "\"" + "x" * 3000 + "\"")
    check("line too long" in reply and value_of(reply) is None, "a long line is refused", reply)
    reply = shell.command('ROV "ProtocolVersion"')
    check(value_of(reply) == 0, "the session goes on after a long line", reply)

    # A second session at once gets its own output.
    second = Shell(address, port)
    check(second.login(), "a second session logs in while the first is open")
    reply = second.command('ROV("ReleaseLabel")')
    check(value_of(reply) == 0, "the second session calls", reply)
    reply = shell.command('ROV("Nothing")')
    check("OBJECT_NOT_FOUND" in reply and "ReleaseLabel" not in reply, "each session its own output", reply)
    shell.send("logout")
    check(shell.closed(), "logout ends the session")
    reply = second.command('ROV "BlockVersion"')
    check(printed_value(reply) == "1", "the other session goes on after a logout", reply)
    second.send("logout")
    second.closed()


def serial_console(address, port):
    """runSerCtrl inside a telnet session, as the updater drives it, and one help list."""
    shell = Shell(address, port)
    check(shell.login(), "login for the serial console")
    shell.send("runSerCtrl")
    reply = shell.read_until(" >")
    check(reply is not None and "SerCtrl (q to quit, ? for help)\r\n >" in reply
          and "SerCtrl - LMSX Serial Controller" not in reply, "the console's first prompt, without the menu",
          reply or "")
    for word in ("idle", "tm", "msnap", "version"):
        shell.send(word)
        reply = shell.read_until(" >")
        check(reply is not None and "Invalid command" not in reply, "the console takes %s" % word, reply or "")
    shell.send("hiam")
    reply = shell.read_until(" >") or ""
    check(" Image Acquisition Management commands\r\n\r\n tm       - Enter triggered image mode\r\n" in reply,
          "the console's help list reaches the session", reply)
    shell.send("get_ip")
    reply = shell.read_until(" >") or ""
    check(re.search(r"The current IP address is: \d+\.\d+\.\d+\.\d+:[0-9a-f]+\r\n", reply) is not None,
          "get_ip prints the address in use", reply)
    shell.send("q")
    reply = shell.read_until("-> ") or ""
    check(value_of(reply) == 0, "q leaves the console with value 0", reply)
    reply = shell.command('ROV "BlockVersion"')
    check(printed_value(reply) == "1", "the shell goes on after the console", reply)
    shell.send("logout")
    shell.closed()


def wrong_passwords(address, port):
    shell = Shell(address, port)
    for password in ("wrong", "", "QUILLMARK"):
        check(shell.read_until("VxWorks login: ") is not None, "the login prompt")
        shell.send("target")
        shell.read_until("Password: ")
        shell.send(password)
        reply = shell.read_until("Login incorrect")
        check(reply is not None and (not password or password not in reply),
              "a wrong password is refused without echo", reply or "")
    check(shell.closed(), "three wrong passwords close the connection")


def main():
    address, port = sys.argv[1], int(sys.argv[2])
    updater_table(address, port)
    serial_console(address, port)
    wrong_passwords(address, port)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
