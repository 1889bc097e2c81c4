#!/usr/bin/env python3
"""Drives the update service on a booted sensor over telnet in the order the
updater calls it, after the module file and a boot-ROM image were put on the
RAM disk by FTP: ld, the interface version, the boot ROM compared,
installed, versioned and extracted, file keys, unld and ld again, and the
logout that reboots the sensor.

    update_service_peer.py <address> <port> <boot-ROM version> <module key>

<module key> is md5sum's digest of the module file followed by the key
text. Exit status 0 when every step gave the reply the updater looks for;
each failure is printed."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from shell_peer import Shell, check, failures, value_of  # noqa: E402

MODULE = "/RamDisk0/Flashserve.out"
IMAGE = "/RamDisk0/BOOTROM.BIN"
EXTRACT = "/Tffs0/Extract.bin"


def braced(reply):
    """The text between braces on its own line, or None."""
    m = re.search(r"\r\n\{([^}\r\n]*)\}\r\n", reply)
    return m.group(1) if m else None


def load(shell):
    reply = shell.command('ld(1,1,"%s")' % MODULE)
    value = value_of(reply)
    check(value is not None and (value != 0 or "Undefined symbol: rbc" in reply),
          "ld loads the update service", reply)
    reply = shell.command('lkup "UIGetInterfaceVersion"')
    check("UIGetInterfaceVersion " in reply and value_of(reply) == 0, "lkup finds the service's functions", reply)
    reply = shell.command("UIGetInterfaceVersion")
    check(value_of(reply) == 2, "the interface version is 2", reply)


def boot_rom(shell, version):
    reply = shell.command("UIGetBOOTROMVersion")
    check(braced(reply) == "1.0.0" and value_of(reply) == 0, "the running boot ROM's version", reply)
    for step, text in ((0, "BOOTROMS_DIFFERENT"), (1, "BOOTROMS_IDENTICAL")):
        reply = shell.command('UICompareBOOTROMToFile("%s")' % IMAGE)
        check("\r\n%s\r\n" % text in reply and value_of(reply) == 0, "compare %d says %s" % (step, text), reply)
        if step == 0:
            reply = shell.command('UIInstallBOOTROMFromFile("%s")' % IMAGE)
            check(value_of(reply) == 0, "the image is installed", reply)
            reply = shell.command('UISetBOOTROMVersion("%s")' % version)
            check(value_of(reply) == 0 and "UI_ERROR" not in reply, "the new version is recorded", reply)
    reply = shell.command("UIGetBOOTROMVersion")
    check(braced(reply) == version, "the boot ROM reads back its new version", reply)
    reply = shell.command('UIExtractBOOTROMToFile("%s")' % EXTRACT)
    check("\r\nBOOTROMS_IDENTICAL\r\n" in reply and value_of(reply) == 0, "the boot ROM is extracted", reply)
    reply = shell.command('UICompareBOOTROMToFile("/RamDisk0/none.bin")')
    check("\r\nUI_ERROR_FILE_NOT_FOUND\r\n" in reply and value_of(reply) == 1, "compare of a missing file", reply)


def file_keys(shell, module_key):
    reply = shell.command('UIGenerateFileKey("%s")' % MODULE)
    # As the updater reads it: the 32 characters after "{", "}" the 34th.
    start = reply.find("{")
    key = reply[start + 1:start + 33] if start >= 0 and reply[start + 33:start + 34] == "}" else None
    check(key == module_key and value_of(reply) == 0, "the module's key is md5sum's", reply)
    reply = shell.command('UIGenerateFileKey("/RamDisk0/none.out")')
    check("{" not in reply and value_of(reply) == 1, "no key for a missing file", reply)


def unload_and_load_again(shell):
    shell.command('unld("Flashserve.out")')
    reply = shell.command('lkup "UIGetInterfaceVersion"')
    check("UIGetInterfaceVersion " not in reply, "unld takes the service's functions away", reply)
    load(shell)
    # The service's own copies of firmware code leave the firmware's as they are.
    reply = shell.command('ROV("ReleaseLabel")')
    check(value_of(reply) == 0, "the firmware answers with the service loaded", reply)


def logout_and_reboot(shell):
    shell.send("UILogoutAndReboot(2000)")
    reply = shell.read_until("UILogoutAndReboot:  Started.") or ""
    check("UILogoutAndReboot:  Started." in reply, "the logout handshake", reply)
    check(shell.closed(), "the session ends after the handshake")


def main():
    address, port, version, module_key = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    shell = Shell(address, port)
    check(shell.login(), "login with the factory user and password")
    load(shell)
    boot_rom(shell, version)
    file_keys(shell, module_key)
    # The stored-inspection conversion calls of an update come here.
    unload_and_load_again(shell)
    logout_and_reboot(shell)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
