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
Every command line received is appended to the file argv[5] when given.
Ends after the session or 60 s.
"""
import json
import socket
import sys

mode = sys.argv[1]
user = sys.argv[2] if len(sys.argv) > 2 else "target"
password = sys.argv[3] if len(sys.argv) > 3 else "quillmark"
replies = {}
if len(sys.argv) > 4:
    with open(sys.argv[4]) as table:
        replies = json.load(table)
received = open(sys.argv[5], "a", buffering=1) if len(sys.argv) > 5 else None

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


try:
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
        if received:
            received.write(line + "\n")
        say(line + "\r\n")
        words = line.split()
        if line == "logout":
            break
        if line in replies:
            reply = replies[line]
            if isinstance(reply, list):
                say(reply.pop(0) if len(reply) > 1 else reply[0])
            else:
                say(reply)
        elif words and words[0] == "lkup":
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
