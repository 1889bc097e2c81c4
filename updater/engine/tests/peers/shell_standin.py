#!/usr/bin/python3
"""A stand-in for the sensor's target shell, for the updater's shell client.

Listens on 127.0.0.1 (a free port, printed as "PORT <n>"), takes one
connection and speaks the shell's dialogue: "VxWorks login: ", "Password: ",
the prompt "-> ", echo of every line with CR LF, and results as
"value = <dec> = 0x<hex>". Behaviour is chosen by the first argument:
  normal        login user/password from argv[2], argv[3]
  silent        accepts and never says anything
  badpassword   refuses any password (prompts for the login again)
Commands: lkup "name" lists name and ends with value 0; flood N sends N bytes
of 'x' then value 0; neg gives value -1; logout ends the session. Any other
line answers "Undefined symbol: <word>". An optional JSON file (argv[4])
maps whole command lines to their replies (a text, or a list of texts given
in turn, the last one repeated); it is consulted before the commands above.
A reply may also be an object: "replies" (a text or list as above), "prompt"
(false: no "-> " after it), "late" (a text sent, with the prompt, "after"
that many seconds: the rest of a slow command's output), "reboot" (the session ends after the reply and
the next connection is awaited, as after the sensor's reboot), with it
"refuse" (that many connections are then closed at once, as by a sensor that
is still starting) and "down" (nothing listens any more). With a file, every
line received is logged to the file's name followed by ".log", and after a
session that ends (a logout, a closed connection, no login) the next
connection is awaited. Ends after the last session or 60 s.
"""
import json
import socket
import sys
import time

mode = sys.argv[1]
user = sys.argv[2] if len(sys.argv) > 2 else "target"
password = sys.argv[3] if len(sys.argv) > 3 else "quillmark"
replies = {}
if len(sys.argv) > 4:
    with open(sys.argv[4]) as table:
        replies = json.load(table)

server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
server.bind(("127.0.0.1", 0))
server.listen(1)
server.settimeout(60)
print("PORT %d" % server.getsockname()[1], flush=True)
conn, _ = server.accept()
conn.settimeout(60)
reader = conn.makefile("rb")


def say(text):
    conn.sendall(text.encode("latin-1"))


def value_line(value):
    return "value = %d = 0x%x\r\n" % (value, value & 0xFFFFFFFF)


def read_line():
    line = reader.readline()
    if not line:
        raise EOFError
    return line.decode("latin-1").rstrip("\r\n")


def next_reply(line):
    """The table's reply to the line: (text, prompt, reboot entry) or None."""
    if line not in replies:
        return None
    entry = replies[line]
    spec = entry if isinstance(entry, dict) else {"replies": entry}
    given = spec["replies"]
    if isinstance(given, list):
        text = given.pop(0) if len(given) > 1 else given[0]
    else:
        text = given
    return text, spec.get("prompt", True), spec if spec.get("reboot") else None, spec


def default_reply(line):
    words = line.split()
    if words and words[0] == "lkup":
        name = line[len("lkup"):].strip().strip('"')
        return "%s                 0x00123456 text     (%s.out)\r\n" % (name, name) + value_line(0)
    if words and words[0] == "flood":
        return "x" * int(words[1]) + value_line(0)
    if line == "neg":
        return value_line(-1)
    return "Undefined symbol: %s\r\n" % (words[0] if words else "")


def session(log):
    """One login and its commands; the table's reboot entry that ended it, or None."""
    while True:
        say("VxWorks login: ")
        given_user = read_line()
        say("Password: ")
        given_password = read_line()
        if mode != "badpassword" and given_user == user and given_password == password:
            break
        say("\r\nLogin incorrect\r\n")
    say("\r\n-> ")
    while True:
        line = read_line()
        if log:
            log.write(line + "\n")
            log.flush()
        if line == "logout":
            say(line + "\r\n")
            return None
        found = next_reply(line)
        text, prompt, reboot, spec = found if found else (default_reply(line), True, None, {})
        # The echo and the reply in one write, as one reply of the sensor.
        say(line + "\r\n" + text + ("-> " if prompt and not reboot else ""))
        if "late" in spec:
            time.sleep(spec.get("after", 0))
            say(spec["late"] + "-> ")
        if reboot:
            return reboot


def accept_next():
    global conn, reader
    conn.close()
    conn, _ = server.accept()
    conn.settimeout(60)
    reader = conn.makefile("rb")


try:
    if mode == "silent":
        reader.readline()
        sys.exit(0)
    log = open(sys.argv[4] + ".log", "a") if len(sys.argv) > 4 else None
    while True:
        try:
            reboot = session(log)
        except EOFError:
            # A caller that only looked for the login prompt, or left.
            if log is None:
                raise
            accept_next()
            continue
        if reboot is None and log is not None:
            # A sensor keeps serving after a logout.
            accept_next()
            continue
        if reboot is None or reboot.get("down"):
            break
        for _ in range(reboot.get("refuse", 0) + 1):
            accept_next()
except (EOFError, OSError):
    pass
conn.close()
