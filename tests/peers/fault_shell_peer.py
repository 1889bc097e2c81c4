#!/usr/bin/env python3
"""Calls functions with bad pointer arguments in the target shell of a booted
sensor over telnet: each call ends with an exception report naming it, the
session takes the next line, and the sensor's camera keeps capturing.

    fault_shell_peer.py <address> <port> <lmsx-sensor> <data root>

Exit status 0 when every call answered as expected; each failure is printed."""
import subprocess
import sys
import time

from shell_peer import Shell, check, failures, printed_value, value_of

# (line typed, the function the report names)
BAD_CALLS = [
    ("ROV(5)", "ROV"),
    ("cat(1)", "cat"),
    ("lkup(3)", "lkup"),
    ('ReadObjectValue 8', "ReadObjectValue"),
]


def captures(sensor, root):
    """The imager's capture count ("ok captures=N"), or -1."""
    out = subprocess.run([sensor, "--data-root", root, "ctl", "captures"], capture_output=True, text=True,
                         timeout=10).stdout.strip()
    return int(out.split("=")[-1]) if out.startswith("ok captures=") else -1


def keeps_capturing(sensor, root):
    first = captures(sensor, root)
    for _ in range(100):
        time.sleep(0.1)
        if captures(sensor, root) > first >= 0:
            return True
    return False


def main():
    address, port, sensor, root = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    shell = Shell(address, port)
    check(shell.login(), "login with the factory user and password")
    for line, name in BAD_CALLS:
        reply = shell.command(line)
        check("data access exception in %s\r\n" % name in reply and "\r\nTask: 0x" in reply,
              "%s ends with an exception report naming %s" % (line, name), reply)
        check(value_of(reply) is None, "%s gives no result line" % line, reply)
        reply = shell.command('ROV("BlockVersion")')
        check(printed_value(reply) == "1" and value_of(reply) == 0, "the session takes the line after %s" % line,
              reply)
        check(keeps_capturing(sensor, root), "the camera keeps capturing after %s" % line)
    # Another session finds every lock the faulting calls took free again.
    other = Shell(address, port)
    check(other.login(), "a second session logs in after the faults")
    reply = other.command('lkup "stop_inspection"')
    check("stop_inspection " in reply and value_of(reply) == 0, "lkup in another session", reply)
    reply = other.command('cat "/Tffs0/Config/Config.ini"')
    check(value_of(reply) == 0, "cat of a file after the faults", reply)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
