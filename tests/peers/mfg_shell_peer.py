#!/usr/bin/env python3
"""Calls the manufacturing test functions by name in the target shell of a
booted sensor over telnet, as factory staff do, and checks what they print
into the session and the value the shell reports.

    mfg_shell_peer.py <address> <port>

Exit status 0 when every call answered as expected; each failure is printed."""
import sys
import time

from shell_peer import Shell, check, failures, value_of


# (line typed, text the reply must hold, value the shell must report)
CALLS = [
    ("MfgTestFunctions", " SetIterationModeAuto              - Set iteration mode to auto (aim) \r\n", 0),
    ("PrintVersion", "\r\n", 0),
    ("SetGain 101", "ERROR - invalid gain (101) \r\n", -1),
    ("SetGain(100)", "", 0),
    ("SetIoLine 1, 2, 4", "ERROR - invalid pn value (2) \r\n", -1),
    ("GetSystemLineConfig 1", "the physical type = ", 0),
    ("SampleInputLine 8, 100", "Total samples = 100\r\n", 0),
    ("GetProdSelLinesSampled 10", "Select_3 (Hi / Low) :   ", 0),
    ("SetInspectionModeIdle", "", 0),
    ("raim", "Inspection Mode = ", 0),
    ("raiam", "External Strobe Polarity = ", 0),
    ('PutImageFpgaSdram 6, "/RamDisk0/level0.bmp"', "ERROR - invalid decimation level (6) \r\n", -1),
    ('PutImageFpgaSdram 0, "/RamDisk0/missing.dat"', "The file /RamDisk0/missing.dat can't be opened.\r\n", -1),
    ("ComputeGrayscaleAverage", "average gray value          = ", 0),
    # Snaps on request only, so that the FPGA is free for the image transfers below.
    ("SetSnapModeManual", "", 0),
]

# Seconds of tries, a tenth of a second apart, until the last automatic
# capture has ended and left the FPGA free: a hang guard.
FREE_PATIENCE = 60.0

# (line typed, text of its success, text of its refusal while the FPGA is busy)
TRANSFERS = [
    ('SaveFpgaImageFlash 0, "/RamDisk0/level0.bmp"', "Storing /RamDisk0/level0.bmp successed.\r\n",
     "ERROR - Can't get FPGA image from HAL. Unable to store image to flash. \r\n"),
    ('PutImageFpgaSdram 0, "/RamDisk0/level0.bmp"', "\r\nvalue = 0 = 0x0\r\n",
     "ERROR - Can't put the image into FPGA SDRAM. \r\n"),
]


def transfer_when_free(shell, line, success, busy):
    """An image transfer succeeds once the camera leaves the FPGA free."""
    reply = ""
    deadline = time.monotonic() + FREE_PATIENCE
    while time.monotonic() < deadline:
        reply = shell.command(line)
        if value_of(reply) == 0:
            check(success in reply, "%s prints %r" % (line, success), reply)
            return
        check(busy in reply, "%s says why it was refused" % line, reply)
        time.sleep(0.1)
    check(False, "%s answers value 0 once the camera snaps on request only" % line, reply)


def main():
    address, port = sys.argv[1], int(sys.argv[2])
    shell = Shell(address, port)
    check(shell.login(), "login with the factory user and password")
    for line, printed, value in CALLS:
        reply = shell.command(line)
        check(printed in reply, "%s prints %r" % (line, printed), reply)
        check(value_of(reply) == value, "%s answers value %d" % (line, value), reply)
    for line, success, busy in TRANSFERS:
        transfer_when_free(shell, line, success, busy)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
