#!/usr/bin/env python3
"""A terminal on the remote command channel of a booted sensor.

    rcmd_terminal.py ADDRESS PORT

Every answer is a frame: the code (or value) and CR LF. Each check has a
bound; the first that fails ends the run with status 1 and says why."""
import re
import socket
import sys
import time

PATIENCE = 60.0
HELP_LINES = [
    "RCMD Commands",
    " Execute Commands",
    " \tEXEC TRIGGER NOWAIT or <timeout>",
    " \tEXEC PRODCHANGE <insp. #> NOWAIT or <timeout>",
    " Get Commands",
    " \tGET COMMTOOL <commtool number>",
    " \tGET READYFLG",
    " \tGET ONLINESTS",
    " \tGET PASSFAILFLG",
    " \tGET INSPNUM",
    " All commands must be terminated by <cr><lf>",
]


class Terminal:
    def __init__(self, address, port):
        deadline = time.monotonic() + PATIENCE
        while True:
            try:
                self.sock = socket.create_connection((address, port), 2)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)
        self.pending = b""

    def send(self, *lines):
        self.sock.sendall(b"".join(line.encode("latin-1") + b"\r\n" for line in lines))

    def frame(self, timeout=PATIENCE):
        """The next answer without its CR LF; None when none came in time."""
        deadline = time.monotonic() + timeout
        while b"\r\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                return None
            if not data:
                return None
            self.pending += data
        text, self.pending = self.pending.split(b"\r\n", 1)
        return text.decode("latin-1")

    def help_body(self):
        """HELP's response: eleven lines of its own, then the frame's CR LF."""
        body = []
        while len(body) < len(HELP_LINES):
            line = self.frame()
            check(line is not None, "HELP's text ended early: %r" % body)
            body.append(line)
        check(self.frame() == "", "HELP's response is not ended by the frame's CR LF")
        return body

    def ask(self, line, timeout=PATIENCE):
        self.send(line)
        return self.frame(timeout)


def check(condition, what):
    if not condition:
        print("rcmd_terminal: FAIL: " + what)
        sys.exit(1)


def expect(terminal, line, *answers):
    terminal.send(line)
    for answer in answers:
        got = terminal.frame()
        check(got == answer, "%r answered %r, expected %r" % (line, got, answer))


def until(what, predicate, seconds=PATIENCE):
    deadline = time.monotonic() + seconds
    while not predicate():
        check(time.monotonic() < deadline, what)
        time.sleep(0.2)


def main():
    terminal = Terminal(sys.argv[1], int(sys.argv[2]))
    # The port takes the client in its own time: the first refusal says it has.
    def refused():
        return terminal.ask("FOO", 1.0) == "-100"
    until("the channel never answered", refused)

    # The inspection runs once the sensor has resumed it.
    def online():
        terminal.send("GET ONLINESTS")
        return terminal.frame() == "0" and terminal.frame() == "1"
    until("the inspection never ran", online, 120)

    for line, answers in [
        ("GET INSPNUM", ["0", "1"]),
        ("get frametag", ["0", "0"]),
        ("GET IOSTS 0", ["-700"]),
        ("GET IOSTS 7", ["-700"]),
        ("EXEC PRODCHANGE 1000", ["-700"]),
        ("SET GAIN 4000", ["-700"]),
        ("EXEC RESET", ["-100"]),
        ("EXEC TRIGGER -5", ["-100"]),
        ("EXEC TRIGGER RELEASE 100", ["-100"]),
        ("HELP ME", ["-100"]),
        ("GET COMMTOOL", ["-302"]),  # nothing written before the first remote trigger
    ]:
        expect(terminal, line, *answers)

    terminal.send("HELP")
    check(terminal.frame() == "0", "HELP is not acknowledged with 0")
    check(terminal.help_body() == HELP_LINES, "HELP's text differs")

    # A trigger that waits for its inspection: answered 0 once it completed,
    # and the communication tool's record is then held for the terminal.
    expect(terminal, "EXEC TRIGGER 30000", "0")
    expect(terminal, "GET COMMTOOL 1", "0")
    record = terminal.frame()
    check(record is not None and re.fullmatch(r"1,3\.5\d*,\"defabc\"", record) is not None,
          "the tool's record is %r" % record)
    expect(terminal, "GET COORDTOOL 1", "0", "12.500,3.000,-45.000")
    expect(terminal, "GET COORDTOOL spot angle", "0", "-45.000")
    expect(terminal, "SET COORDTOOL 1 Y 7", "0")
    expect(terminal, "GET MATHTOOL 1", "0", "2.500")
    expect(terminal, "SET MATHTOOL 1 OPERAND_1 4", "0")
    expect(terminal, "GET MATHTOOL plus OPERAND_1", "0", "4.000")
    expect(terminal, "SET MATHTOOL 1 OPERAND_2 4", "-308")
    expect(terminal, 'SET STRINGTOOL 1 OPERAND_1 "x\\"y z"', "0")
    expect(terminal, "GET STRINGTOOL 1 OPERAND_1", "0", '"x\\x22y z"')
    expect(terminal, "GET OCVTOOL", "-305")

    # A command sent while the inspection runs waits for the trigger's answer.
    terminal.send("EXEC TRIGGER 30000", "GET INSPNUM")
    for answer in ("0", "0", "1"):
        got = terminal.frame()
        check(got == answer, "a trigger and a command behind it answered %r, expected %r" % (got, answer))
    expect(terminal, "GET COMMTOOL out", "0")
    record = terminal.frame()
    check(record is not None and record.startswith("1,5"), "after the new constant the record is %r" % record)

    # A flood: every command answered, in order.
    count = 500
    terminal.send(*["GET FRAMETAG" if i % 2 == 0 else "BAD %d" % i for i in range(count)])
    for i in range(count):
        wanted = ["0", "0"] if i % 2 == 0 else ["-100"]
        for answer in wanted:
            got = terminal.frame()
            check(got == answer, "flood command %d answered %r, expected %r" % (i, got, answer))
    expect(terminal, "GET ONLINESTS", "0", "1")
    print("rcmd_terminal: all checks passed")


if __name__ == "__main__":
    main()
