#!/usr/bin/env python3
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
line answers "Undefined symbol: <word>". Ends after the session or 60 s.
  scripted FILE a sensor as a JSON file describes it (see run_scripted)
"""
import json
import re
import socket
import sys

mode = sys.argv[1]
user = sys.argv[2] if len(sys.argv) > 2 else "target"
password = sys.argv[3] if len(sys.argv) > 3 else "quillmark"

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


def run_scripted(path):
    """Sessions answered from a JSON description:
    {"user": .., "password": .., "rules": [rule, ...]}
    A rule: "match" (a regular expression for the whole command line),
    "replies" (texts sent after the echo, one per matching line in turn, the
    last one repeated), "prompt" (false: no "-> " after the reply), "reboot"
    (the session ends after the reply), "refuse" (after a reboot, that many
    connections are closed at once, as by a sensor that is still starting),
    "down" (after a reboot nothing listens any more). A line no rule matches
    answers "Undefined symbol". A connection whose login fails is closed and
    the next one awaited. The echo and the reply go out in one write.
    Every line received is logged to FILE.log."""
    with open(path) as f:
        spec = json.load(f)
    rules = spec.get("rules", [])
    used = [0] * len(rules)
    refuse = 0
    log = open(path + ".log", "a")
    current = conn
    while True:
        while refuse > 0:
            refuse -= 1
            current.close()
            current, _ = server.accept()
        current.settimeout(60)
        lines = current.makefile("rb")
        current.sendall(b"VxWorks login: ")
        given_user = lines.readline().decode("latin-1").rstrip("\r\n")
        current.sendall(b"Password: ")
        given_password = lines.readline().decode("latin-1").rstrip("\r\n")
        if given_user != spec.get("user", "target") or given_password != spec.get("password", "quillmark"):
            # A caller that only looked for the login prompt: wait for the next.
            current.close()
            current, _ = server.accept()
            continue
        current.sendall(b"\r\n-> ")
        rebooted = None
        while rebooted is None:
            raw = lines.readline()
            if not raw:
                break
            line = raw.decode("latin-1").rstrip("\r\n")
            log.write(line + "\n")
            log.flush()
            if line == "logout":
                break
            reply, prompt = None, True
            for i, rule in enumerate(rules):
                if re.fullmatch(rule["match"], line):
                    replies = rule["replies"]
                    reply = replies[min(used[i], len(replies) - 1)]
                    used[i] += 1
                    prompt = rule.get("prompt", True)
                    if rule.get("reboot"):
                        rebooted = rule
                    break
            if reply is None:
                words = line.split()
                reply = "Undefined symbol: %s\r\n" % (words[0] if words else "")
            current.sendall((line + "\r\n" + reply + ("-> " if prompt and rebooted is None else "")).encode("latin-1"))
        current.close()
        if rebooted is None or rebooted.get("down"):
            return
        refuse = rebooted.get("refuse", 0)
        current, _ = server.accept()


try:
    if mode == "scripted":
        run_scripted(sys.argv[2])
        sys.exit(0)
    if mode == "silent":
        reader.readline()
        sys.exit(0)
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
        say(line + "\r\n")
        words = line.split()
        if line == "logout":
            break
        if words and words[0] == "lkup":
            name = line[len("lkup"):].strip().strip('"')
            say("%s                 0x00123456 text     (%s.out)\r\n" % (name, name))
            say(value_line(0))
        elif words and words[0] == "flood":
            say("x" * int(words[1]))
            say(value_line(0))
        elif line == "neg":
            say(value_line(-1))
        else:
            say("Undefined symbol: %s\r\n" % (words[0] if words else ""))
        say("-> ")
except (EOFError, OSError):
    pass
conn.close()
