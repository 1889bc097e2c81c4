#!/usr/bin/env python3
"""Converts a booted sensor's stored inspections up and down over telnet, as
the updater does, once the update service is loaded (`ld`): lays out
inspections in the older layout on the sensor's flash (its data root), starts
each conversion, polls its status and checks the result on the flash: the
record in Config.ini, the containers' blocks as GNU tar extracts them and the
scripts as tclsh8.6 reads them. The sensor is left with its inspections in
containers ("INS"), as its firmware expects them.

    conversion_peer.py <address> <port> <data root> <conversion_check.tcl> [<module>]

With <module> (a sensor file name) it loads the update service first. A peer
that has loaded the service in its own session calls
stored_inspections(shell, root, checker) instead. Exit status 0 when every
step gave the expected result; each failure is printed."""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shell_peer import Shell, check, failures, value_of  # noqa: E402

POLL_LIMIT = 120  # polls of half a second: a conversion of two inspections takes far less

SCRIPTS = {
    2: "package require tool\nproc limit {v} {\n    if {$v > 10} { return \"high\" }\n}\n",
    13: "set text \"line one\\\n    continued\"\r\nset b {x y}\r\n",
}
IMAGE = b"BM" + bytes(range(256)) * 4


def flash(root, *parts):
    return os.path.join(root, "Tffs0", *parts)


def lay_out_older_inspections(root):
    """Inspection 2 in its location folder, 13 as root files; their names in the camera file."""
    insp_root = flash(root, "InspRoot")
    os.makedirs(os.path.join(insp_root, "InspLoc.002"), exist_ok=True)
    with open(os.path.join(insp_root, "InspLoc.002", "Inspect.002"), "wb") as out:
        out.write(SCRIPTS[2].encode())
    with open(os.path.join(insp_root, "Inspect.013"), "wb") as out:
        out.write(SCRIPTS[13].encode())
    with open(os.path.join(insp_root, "RefImage.013"), "wb") as out:
        out.write(IMAGE)
    camera_file = flash(root, "lmsx.cam")
    with open(camera_file, encoding="latin-1") as f:
        text = f.read()
    names = 'SECTION InspectionNames\n\tInspection02\t\t"Located.inp"\n\tInspection13\t\t"Rooted.INP"\nENDSECTION\n'
    at = text.find("ENDOFFILE")
    text = text[:at] + names + text[at:] if at >= 0 else text + names + "ENDOFFILE\n"
    with open(camera_file, "w", encoding="latin-1") as f:
        f.write(text)


def convert(shell, command):
    """Starts a conversion, then polls as the updater does until it ends;
    every inspection must be converted (the flash may hold more than ours)."""
    reply = shell.command(command)
    check(value_of(reply) == 0, command + " gives the value 0 at once", reply)
    m = None
    for _ in range(POLL_LIMIT):
        time.sleep(0.5)
        reply = shell.command("get_conversion_status()")
        m = re.search(r"\{(-?\d+)-(\d+)-(\d+)\}\r\n", reply)
        if m and m.group(1) not in ("1", "2"):
            break
    finished = m is not None and m.group(1) == "3" and m.group(2) == m.group(3) and int(m.group(2)) >= len(SCRIPTS)
    check(finished, command + " finishes with every inspection converted", reply)


def config_ini(root, kind, status):
    with open(flash(root, "Config", "Config.ini"), encoding="latin-1") as f:
        text = f.read()
    check(text == "[InspectionFormat]\ntype=%s\n[ConversionStatus]\nstatus=%d\n" % (kind, status),
          "Config.ini records %s and %d" % (kind, status), text)


def scripts_as_tclsh_reads_them(checker, copies):
    """copies: inspection number -> file that must hold its script."""
    with tempfile.TemporaryDirectory() as work:
        arguments = []
        for number, copy in copies.items():
            original = os.path.join(work, "original.%d" % number)
            with open(original, "wb") as out:
                out.write(SCRIPTS[number].encode())
            arguments += [original, copy]
        run = subprocess.run(["tclsh8.6", checker] + arguments, capture_output=True, text=True, timeout=60)
        for line in run.stdout.splitlines():
            check(line.startswith("ok "), "tclsh8.6 reads the converted script", line)
        check(run.returncode == 0 and len(run.stdout.splitlines()) == len(copies), "tclsh8.6 checked every script",
              run.stdout + run.stderr)


def containers_hold_the_scripts(root, checker):
    with tempfile.TemporaryDirectory() as work:
        copies = {}
        for number in SCRIPTS:
            container = flash(root, "InspRoot", "Insp0%03d.ins" % number)
            copies[number] = os.path.join(work, "Inspect.tcl.%d" % number)
            with open(copies[number], "wb") as out:
                run = subprocess.run(["tar", "-xOf", container, "Inspect.tcl"], stdout=out, timeout=60)
            check(run.returncode == 0, "tar extracts the script of container %d" % number)
        image = subprocess.run(["tar", "-xOf", flash(root, "InspRoot", "Insp0013.ins"), "RefImage1.bmp"],
                               capture_output=True, timeout=60)
        check(image.stdout == IMAGE, "container 13 holds the reference image")
        scripts_as_tclsh_reads_them(checker, copies)


def stored_inspections(shell, root, checker):
    """Up, a refused target, down to 150 and up again, each checked on the flash."""
    lay_out_older_inspections(root)
    convert(shell, "run_up_conversion()")
    config_ini(root, "INS", 3)
    containers_hold_the_scripts(root, checker)
    check(not os.path.exists(flash(root, "InspRoot", "InspLoc.002")), "the location folder is removed")

    reply = shell.command("run_down_conversion(0)")
    check(value_of(reply) == 1 and "outside 1 to 150" in reply, "a target count of 0 is refused", reply)

    convert(shell, "run_down_conversion(150)")
    config_ini(root, "INP", 3)
    scripts_as_tclsh_reads_them(checker, {n: flash(root, "InspRoot", "Inspect.%03d" % n) for n in SCRIPTS})

    # Back to containers, as the firmware on the flash expects them.
    convert(shell, "run_up_conversion()")
    config_ini(root, "INS", 3)


def main():
    address, port, root, checker = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    shell = Shell(address, port)
    check(shell.login(), "login with the factory user and password")
    if len(sys.argv) > 5:
        reply = shell.command('ld(1,1,"%s")' % sys.argv[5])
        check(value_of(reply) is not None, "ld loads the update service", reply)
    stored_inspections(shell, root, checker)
    shell.send("logout")
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
