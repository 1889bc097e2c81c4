#!/usr/bin/env python3
"""Hostile calls in the target shell of a booted sensor running the sample
inspection: each call is given bad pointers or bogus ids, ends with an
exception report naming it (or refuses with an error result), and leaves
nothing locked behind. After every call the same session takes the next
line, a second session logs in and answers its first line, and a trigger
still gives a verdict on the outputs.

    fault_shell_peer.py <address> <port> <lmsx-sensor> <data root> <table> <first row>

Runs the rows of the table from the first row given. Prints each failure,
then "next <row> <end> <line>" as its last line: the row to go on with, what
the driver does with this sensor first: "done" (no rows left), "term"
(SIGTERM must end it), "kill" (kill -9 of its launcher must end it) or
"restart" (a row failed: the next rows need a fresh sensor), and the
line of the last row run. Exit status 0
when every row run passed."""
import glob
import os
import re
import signal
import socket
import stat
import struct
import subprocess
import sys
import time
from collections import namedtuple

from shell_peer import IDLE_LINE, Shell, check, failures, modes_once_idle, printed_value, value_of

# line: what is typed; name: the function the exception report names;
# refusals: the results that count when the call refuses the arguments
# instead of faulting; end: what the driver does with the sensor after the
# row; before: lines that set the row up, or steps (functions of the
# sensor's address and port giving whether they succeeded and how).
Row = namedtuple("Row", "line name refusals end before", defaults=((), "", ()))

# A string argument passes the address of its text: as the object of a
# member function it gives an object whose first word, the kernel id it
# holds, is the text's bytes, an id the kernel never handed out.
BOGUS_OBJECT = '"AAAAAAAABBBBBBBB"'
SEMAPHORE = "_ZN4lmsx9Semaphore"
MESSAGE_QUEUE = "_ZN4lmsx16CMF_MessageQueue"
# A FILE whose flags (0xFBAD8000, little-endian) say its user locks it and
# whose function table is null: the C library's check of the table ends the
# process. Rows name it; it goes out as bytes, beyond what the shell's
# escapes write.
FORGED_FILE = '"<forged FILE>"'
FORGED_FILE_BYTES = '"\\0\x80\xad\xfb' + "\\0" * 252 + '"'
READ_TEXT_IMAGE = "_ZN4lmsx13readTextImageEP8_IO_FILEjRNS_9TextImageE"
DELETE_STRING = "_ZN4lmsx13TclValueTexts12DeleteStringEPc"
BARCODE_CONNECT = "_ZN4lmsx11BarcodeTool15connectDecodersEv"  # faults holding the decoders' lock
DECODER_REFERENCES = "_ZN4lmsx11BarcodeTool17decoderReferencesEi"  # takes that lock
# The handle's destructor deletes the task its object names: the handle's
# id follows its vtable pointer.
TASK_HANDLE_DESTRUCTOR = "_ZN4lmsx8CMF_TaskD1Ev"


class AnyValue:
    """The refusals of a call that returns nothing: any result line counts."""

    def __contains__(self, value):
        return value is not None


def dropped_holding(line):
    """A setup step: a second session runs line (a kernel mutex taken) and
    drops its connection without logout."""

    def step(address, port):
        try:
            holder = Shell(address, port, SESSION_PATIENCE)
            if not holder.login():
                return False, "no login"
            reply = holder.command(line)
            holder.sock.close()
        except OSError as error:
            return False, str(error)
        return value_of(reply) == 1, reply

    step.__name__ = "a dropped session holding %s" % line
    return step


def inspection_idle(address, port):
    """A setup step: a second session waits until the inspection is idle. A
    stop is carried out by the inspection's task in its own time, and a start
    that comes before it finds the inspection still running and does nothing."""
    try:
        session = Shell(address, port, SESSION_PATIENCE)
        if not session.login():
            return False, "no login"
        reply = modes_once_idle(session, VERDICT_PATIENCE)
        session.command("logout")
    except OSError as error:
        return False, str(error)
    return IDLE_LINE in reply, reply


# The kernel's calls are not in the symbol table themselves: a shell line
# reaches them through the firmware's and the shell's functions below.
TABLES = {
    "kernel": [
        # Task names: taskNameToId reads the name under the kernel lock.
        Row("change_task_priority(1,100,0)", "change_task_priority", (-1,), "term"),
        # Semaphores and message queues with ids the kernel never made, and
        # objects at a bad address.
        Row(SEMAPHORE + "9TakeTimedEi " + BOGUS_OBJECT + ",10", SEMAPHORE + "9TakeTimedEi", (-1,)),
        Row(SEMAPHORE + "4GiveEv " + BOGUS_OBJECT, SEMAPHORE + "4GiveEv", (-1,)),
        Row(SEMAPHORE + "4TakeEv 1", SEMAPHORE + "4TakeEv", (-1,)),
        Row(MESSAGE_QUEUE + "11sendWaitingEPKvii " + BOGUS_OBJECT + ",1,4,0", MESSAGE_QUEUE + "11sendWaitingEPKvii",
            (1,)),
        Row(MESSAGE_QUEUE + "7receiveEPvii " + BOGUS_OBJECT + ",1,4,0", MESSAGE_QUEUE + "7receiveEPvii", (-1,)),
        # Symbol and module lookups and loads; both unloads reach the module
        # list under the symbol table's mutex.
        Row("lkup(3)", "lkup"),
        Row("unloadModule(1,0)", "unloadModule", (0,)),
        Row("setupModule(1,1)", "setupModule", (0,)),
        Row("openAndLoad(1,2)", "openAndLoad", (0,)),
        Row("fileExists(1,0)", "fileExists", (0,)),
        Row("ld(1,1,1)", "ld", (0,)),
        Row('ld(0,0,"/Tffs0/Config/Config.ini")', "ld", (0,)),
        Row("unld(1)", "unld", (-1,), "term"),
    ],
    "files": [
        # Paths at bad addresses: the file calls resolve them in their volume.
        Row("cat(1)", "cat", (-1,)),
        Row("ls(1)", "ls", (-1,)),
        Row("cd(1)", "cd", (-1,)),
        Row("mkdir(1)", "mkdir", (-1,)),
        Row("dosFsConfigShow(1)", "dosFsConfigShow", (-1,)),
        Row("gunzip(1,2)", "gunzip", (-1,)),
        Row("CopyImageToHardDisk(1,0)", "CopyImageToHardDisk", (-1,)),
        Row("DumpVersionInfo(1)", "DumpVersionInfo", (-1,)),
        Row("tftpToRamDisk(1)", "tftpToRamDisk", (-1,)),
        Row("PutImageFpgaSdram(0,1)", "PutImageFpgaSdram", (-1,)),
        Row("getImageFromBmp(1,0,0,0)", "getImageFromBmp", (-1,)),
        Row("saveImageAsBmp(1,0,64,64)", "saveImageAsBmp", (-1,)),
        # Bad buffers and result pointers around a stream that is open.
        Row('saveImageAsDat("/RamDisk0/x.dat",1,8,8)', "saveImageAsDat", (-1,)),
        Row('getImageFromDat("/RamDisk0/y.dat",1,2,3)', "getImageFromDat", (-1,),
            before=('saveImageAsDat("/RamDisk0/y.dat","ABCDEFGHIJKLMNOP",4,4)',)),
        Row('saveImageAsBmp("/RamDisk0/x.bmp",0,64,64)', "saveImageAsBmp", (-1,), "term"),
    ],
    "memory": [
        # Copies from and into bad addresses.
        Row("copy_bytes(1,10)", "copy_bytes", (-1,)),
        Row("itoa(5,1,10)", "itoa", (0,)),
        Row("strlwr(1)", "strlwr", (0,)),
        Row("stricmp(1,2)", "stricmp", ()),
        # Formats at bad addresses, to the console and to a buffer, and a
        # good format with a bad string.
        Row("_ZN4lmsx12sharedPrintfEPKcz 1", "_ZN4lmsx12sharedPrintfEPKcz", (-1,)),
        Row('_ZN4lmsx12sharedPrintfEPKcz "%s",1', "_ZN4lmsx12sharedPrintfEPKcz", ()),
        Row("_Z13printMemStatsiPKcz 1,1", "_Z13printMemStatsiPKcz", ()),
        # The firmware's object lookups.
        Row("ROV(5)", "ROV", (-1,)),
        Row("ReadObjectValue 8", "ReadObjectValue", (-1,)),
    ],
    # Calls after which the C library ends the process: the sensor is the
    # same process after them, or its launcher started it again. The
    # session that made the call may be gone: each is its table's last row.
    "aborts": [
        Row(READ_TEXT_IMAGE + " " + FORGED_FILE + ",16,0", READ_TEXT_IMAGE, (0,)),
    ],
    # Sessions of other clients while one client reads nothing of a long
    # output (its row's line).
    "clients": [
        Row('lkup ""', "lkup"),
    ],
    # A firmware mutex held when a call faults, and a session's task deleting
    # itself: through the destructor of a task handle naming the session's task.
    "tasks": [
        Row(BARCODE_CONNECT + " 1", BARCODE_CONNECT),
        # Answers with a count of tools only if the fault gave the lock back.
        Row(DECODER_REFERENCES + " 0", DECODER_REFERENCES, (0, 1, 2, 3, 4)),
        Row("session deletes its own task", TASK_HANDLE_DESTRUCTOR, end="term"),
    ],
    # Calls that throw or free their string argument, and a kernel mutex a
    # session holds when its connection drops.
    "calls": [
        Row("_Z11websSetHostPKc 0", "_Z11websSetHostPKc", AnyValue()),
        Row(DELETE_STRING + ' "x"', DELETE_STRING, AnyValue()),
        Row(DELETE_STRING + ' "longer than a short string"', DELETE_STRING, AnyValue()),
        # The shim table's mutex, given back when its holder's session ends:
        # the inspection then starts again and gives verdicts.
        Row("start_inspection 1", "start_inspection", (0,),
            before=(dropped_holding("HashSemTake"), "stop_inspection", inspection_idle)),
    ],
    # A fault signal another process sends after shell calls ends the sensor
    # by that signal, and its launcher starts it again; there the row's call
    # faults and ends with its report.
    "signals": [
        Row("lkup(3)", "lkup"),
    ],
    # A stream lock left held blocks the sensor's clean stop: its launcher's
    # death still ends it, and the next sensor starts on the data root.
    "launcherkilled": [
        Row('saveImageAsBmp("/RamDisk0/x.bmp",0,64,64)', "saveImageAsBmp", (-1,), "kill"),
        Row("ROV(5)", "ROV", (-1,)),
    ],
}

# Hang guards, far beyond what a normal run takes: a call that hung, a
# session left waiting on a lock or an inspection that stopped takes for
# ever, while a busy machine only makes them slow.
CALL_PATIENCE = 30.0  # seconds for a hostile call's answer
SESSION_PATIENCE = 30.0  # seconds for a new session's login and first answer
VERDICT_PATIENCE = 60.0  # seconds of triggers until the outputs follow the input
FIRST_VERDICT_PATIENCE = 60.0  # the inspection may start some time after the boot
# The first login comes while the freshly booted sensor starts its inspection:
# on a busy machine its prompts may take long, and only a fault takes this long.
FIRST_LOGIN_PATIENCE = 120.0
# Only a hung control client takes this long: a sanitized client starting on a
# busy machine may take seconds before it even connects.
CTL_PATIENCE = 30.0
OUTPUTS = {1: "0x02", 0: "0x04"}  # pass on pin 1 while input 0 is on, fail on pin 2 while off
SILENT_RECEIVE_BUFFER = 4096  # bytes: the client that reads nothing takes little before it stalls
SILENT_REPEATS = 6  # lkup "" lists the whole symbol table: some 5 MB in all
CROWD = 10  # sessions served while that client reads nothing: more than the session cap
DISCONNECT_PATIENCE = 100.0  # seconds; the sensor's send time-out is 10 s by default


def ctl(sensor, root, *words):
    """The control interface's reply, or None when it gave none in time."""
    try:
        done = subprocess.run([sensor, "--data-root", root, "ctl", *words], capture_output=True, text=True,
                              timeout=CTL_PATIENCE)
    except subprocess.TimeoutExpired:
        return None
    return done.stdout.strip()


def outputs(sensor, root):
    reply = ctl(sensor, root, "outputs") or ""
    return reply.split("outputs=")[1].split()[0] if reply.startswith("ok outputs=") else None


def verdict_follows(sensor, root, level, patience):
    """Sets input pin 0 and triggers until the outputs show its verdict.

    A control call that got no answer is tried again: the control socket drops
    a client that is slow to send its words, which a busy machine can make."""
    deadline = time.monotonic() + patience
    level_set = False
    while time.monotonic() < deadline:
        level_set = level_set or ctl(sensor, root, "input", "0", str(level)) == "ok"
        if level_set and ctl(sensor, root, "trigger") is not None:
            time.sleep(0.3)
            if outputs(sensor, root) == OUTPUTS[level]:
                return True
        else:
            time.sleep(0.3)
    return False


def answered_call(reply, row):
    """Whether the hostile call ended with a report naming it, or refused."""
    reported = "data access exception in %s\r\n" % row.name in reply or "C++ exception in %s: " % row.name in reply
    faulted = reported and "\r\nTask: 0x" in reply
    if faulted:
        return value_of(reply) is None
    return "exception in" not in reply and value_of(reply) in row.refusals


def second_session_answers(address, port):
    """A new session logs in and answers its first line, each in time."""
    try:
        other = Shell(address, port, SESSION_PATIENCE)
        if not other.login():
            return False, "no login"
        began = time.monotonic()
        reply = other.command("i")
        took = time.monotonic() - began
        other.send("logout")
        other.sock.close()
    except OSError as error:
        return False, str(error)
    answered = "TID" in reply and value_of(reply) == 0
    return answered, "%s after %.1f s" % (reply[-300:], took)


def run_row(shell, row, level, address, port, sensor, root):
    """The row's checks."""
    for line in row.before:
        if callable(line):
            done, how = line(address, port)
            check(done, line.__name__, how)
        else:
            check(value_of(shell.command(line)) is not None, "%s answers" % line)
    reply = shell.command(row.line)
    if not reply:
        check(False, "%s answers within %.0f s" % (row.line, CALL_PATIENCE))
    else:
        check(answered_call(reply, row),
              "%s ends with an exception report naming %s, or refuses" % (row.line, row.name), reply)
        print("%s: %s" % (row.line, "exception report" if value_of(reply) is None else "value %d" % value_of(reply)))
        reply = shell.command('ROV("BlockVersion")')
        check(printed_value(reply) == "1" and value_of(reply) == 0, "the session takes the line after %s" % row.line,
              reply)
    answered, how = second_session_answers(address, port)
    check(answered, "after %s a second session answers i within %.0f s" % (row.line, SESSION_PATIENCE), how)
    check(verdict_follows(sensor, root, level, VERDICT_PATIENCE),
          "after %s a trigger gives the verdict %s" % (row.line, OUTPUTS[level]))


# Seconds from a sensor's end until its restart answers: the restart is a
# fresh boot, as slow on a busy machine as the first one, and only a sensor
# that is not started again takes this long.
RESTART_PATIENCE = FIRST_LOGIN_PATIENCE


def keep_shell_port(root, port):
    """A sensor its launcher starts again listens where this one does."""
    path = os.path.join(root, "shell.conf")
    with open(path) as conf:
        lines = [line for line in conf if not line.startswith("port=")]
    with open(path, "w") as conf:
        conf.writelines(lines + ["port=%d\n" % port])


def fresh_links(root):
    """Whether both serial links lead to terminals that exist now."""
    for name in ("tyCo0", "tyCo1"):
        try:
            if not stat.S_ISCHR(os.stat(os.path.join(root, name)).st_mode):
                return False
        except OSError:
            return False
    return True


def restarted(address, port, sensor, root, ended):
    """Whether, within RESTART_PATIENCE of the end, the restarted sensor has
    fresh links, answers on its control socket and in a new session."""
    how = "nothing"
    while time.monotonic() < ended + RESTART_PATIENCE:
        if fresh_links(root) and ctl(sensor, root, "inputs") is not None:
            answered, how = second_session_answers(address, port)
            if answered:
                return True, "%.1f s after the end" % (time.monotonic() - ended)
        time.sleep(0.2)
    return False, how


def run_abort_row(shell, row, level, address, port, sensor, root):
    """The row's checks when the call may end the sensor's process."""
    keep_shell_port(root, port)
    shell.sock.sendall(row.line.replace(FORGED_FILE, FORGED_FILE_BYTES).encode("latin-1") + b"\n")
    reply = shell.read_until("-> ")
    if reply is not None:
        check(answered_call(reply, row), "%s ends with an exception report naming %s, or refuses" % (row.line,
              row.name), reply)
        print("%s: contained in the process" % row.name)
        answered, how = second_session_answers(address, port)
        check(answered, "after %s a second session answers i" % row.name, how)
        patience = VERDICT_PATIENCE
    else:
        answered, how = restarted(address, port, sensor, root, time.monotonic())
        check(answered, "after %s the sensor was started again within %.0f s, with fresh links, and a new "
              "session answers i" % (row.name, RESTART_PATIENCE), how)
        print("%s: the sensor was started again: %s" % (row.name, how))
        patience = FIRST_VERDICT_PATIENCE
    check(verdict_follows(sensor, root, level, patience),
          "after %s a trigger gives the verdict %s" % (row.name, OUTPUTS[level]))


OUTSIDE_SIGNAL = signal.SIGSEGV
SIGNAL_PATIENCE = 60.0  # seconds from the signal until the sensor's process has ended (a hang guard)


def process_ended(pid):
    """Whether the process is gone (or a zombie its parent has not reaped)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except (OSError, IndexError):
        return True


def sensor_process(root):
    """The id of the sensor's process on this data root (its launcher's
    child), or None."""
    processes = sensor_processes(root)
    for pid in processes:
        try:
            with open("/proc/%d/stat" % pid) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        if parent in processes:
            return pid
    return None


def run_signal_row(shell, row, level, address, port, sensor, root):
    """After a shell call, another process sends the sensor a fault signal:
    no call faulted, so the sensor ends by that signal at once and its
    launcher starts it again, as after any crash. In the new sensor the
    row's call faults and ends with its report, and the session goes on."""
    keep_shell_port(root, port)
    reply = shell.command('ROV("BlockVersion")')
    check(value_of(reply) == 0, "a shell call before the signal", reply)
    victim = sensor_process(root)
    check(victim is not None, "the sensor's process is found")
    if victim is None:
        return
    os.kill(victim, OUTSIDE_SIGNAL)
    deadline = time.monotonic() + SIGNAL_PATIENCE
    while not process_ended(victim) and time.monotonic() < deadline:
        time.sleep(0.1)
    check(process_ended(victim), "the sensor ended within %.0f s of %s" % (SIGNAL_PATIENCE,
          signal.Signals(OUTSIDE_SIGNAL).name))
    answered, how = restarted(address, port, sensor, root, time.monotonic())
    check(answered and sensor_process(root) not in (None, victim),
          "the launcher started a new sensor within %.0f s, with fresh links, and a new session answers i" %
          RESTART_PATIENCE, how)
    if not answered:
        return
    print("%s: the sensor was started again: %s" % (signal.Signals(OUTSIDE_SIGNAL).name, how))
    # Its firmware runs once its inspection gives verdicts.
    check(verdict_follows(sensor, root, level, FIRST_VERDICT_PATIENCE),
          "the new sensor's trigger gives the verdict %s" % OUTPUTS[level])
    session = Shell(address, port, CALL_PATIENCE)
    check(session.login(), "a login to the new sensor")
    reply = session.command(row.line)
    check(answered_call(reply, row), "%s ends with an exception report naming %s" % (row.line, row.name), reply)
    reply = session.command('ROV("BlockVersion")')
    check(printed_value(reply) == "1" and value_of(reply) == 0, "the session takes the line after %s" % row.line,
          reply)


def shell_task_ids(shell):
    """The ids of the shell session tasks that i lists."""
    reply = shell.command("i")
    return set(int(tid, 16) for tid in re.findall(r"\r\ntShell +([0-9a-f]+) ", reply))


def served_and_closed(address, port):
    """What went wrong when a new session logs in, answers i, logs out and
    sees its connection close, each in time; None when nothing did."""
    try:
        other = Shell(address, port, SESSION_PATIENCE)
        if not other.login():
            return "no login"
        reply = other.command("i")
        if "TID" not in reply or value_of(reply) != 0:
            return "i answered %r" % reply[-300:]
        other.send("logout")
        ended = other.closed()
        other.sock.close()
        return None if ended else "the connection stayed open after logout"
    except OSError as error:
        return str(error)


def run_silent_client_row(shell, row, level, address, port, sensor, root):
    """A client sends row.line several times and reads nothing of the output
    while other sessions come and go; the sensor disconnects it."""
    before = shell_task_ids(shell)
    silent = Shell(address, port, CALL_PATIENCE)
    silent.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, SILENT_RECEIVE_BUFFER)
    check(silent.login(), "the client that will read nothing logs in")
    silent_tasks = shell_task_ids(shell) - before
    silent.sock.sendall((row.line + "\n").encode() * SILENT_REPEATS)
    for n in range(CROWD):
        problem = served_and_closed(address, port)
        check(problem is None, "while a client reads nothing, session %d is served and closes at its logout" % n,
              problem or "")
    deadline = time.monotonic() + DISCONNECT_PATIENCE
    while shell_task_ids(shell) & silent_tasks and time.monotonic() < deadline:
        time.sleep(1.0)
    check(not shell_task_ids(shell) & silent_tasks, "the session of the client that reads nothing ends")
    check(silent.closed(), "the client that reads nothing is disconnected")
    silent.sock.close()
    print("%s x%d unread: the client was disconnected" % (row.line, SILENT_REPEATS))
    reply = shell.command('ROV("BlockVersion")')
    check(printed_value(reply) == "1" and value_of(reply) == 0, "the first session still answers", reply)
    answered, how = second_session_answers(address, port)
    check(answered, "after the silent client a second session answers i within %.0f s" % SESSION_PATIENCE, how)
    check(verdict_follows(sensor, root, level, VERDICT_PATIENCE),
          "after the silent client a trigger gives the verdict %s" % OUTPUTS[level])


def quoted_bytes(data):
    """data as a shell string's text, or None where a byte cannot be typed (a
    line editing key)."""
    escapes = {0: "\\0", 9: "\\t", 10: "\\n", 13: "\\r", ord('"'): '\\"', ord("\\"): "\\\\", 0xFF: "\xff\xff"}
    if any(byte in (0x08, 0x7F) for byte in data):
        return None
    return '"' + "".join(escapes.get(byte, chr(byte)) for byte in data) + '"'


def own_task_session(address, port, shell):
    """A new session and its task's id, typed as a handle object naming it;
    (None, None, None) when no session's id could be typed."""
    for _ in range(3):
        before = shell_task_ids(shell)
        session = Shell(address, port, CALL_PATIENCE)
        if not session.login():
            return None, None, None
        new = shell_task_ids(session) - before
        tid = new.pop() if len(new) == 1 else None
        handle = quoted_bytes(b"AAAAAAAA" + struct.pack("<i", tid)) if tid else None
        if handle:
            return session, tid, handle
        session.send("logout")
        session.sock.close()
    return None, None, None


def sensor_processes(root):
    """The ids of the processes running on this data root: launcher and sensor."""
    found = set()
    for cmdline in glob.glob("/proc/[0-9]*/cmdline"):
        try:
            with open(cmdline, "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            continue
        if b"--data-root" in words and root.encode() in words:
            found.add(int(cmdline.split("/")[2]))
    return found


def run_self_deletion(shell, row, level, address, port, sensor, root):
    """A session calls a task handle's destructor on an object naming its own
    task: that call ends with a report and the session with it; the process
    and every other session go on."""
    processes = sensor_processes(root)
    session, tid, handle = own_task_session(address, port, shell)
    check(session is not None, "a session whose task id a shell string can carry")
    if session is None:
        return
    session.sock.sendall(("%s %s\n" % (row.name, handle)).encode("latin-1"))
    reply = session.read_until("deleted itself in %s\r\n" % row.name) or ""
    check("\r\nTask: 0x%x " % tid in reply, "%s on its own task ends with a report" % row.name, reply)
    check(session.closed(), "the session whose task deleted itself is closed")
    print("%s: %s" % (row.line, "report" if reply else "no report"))
    reply = shell.command('ROV("BlockVersion")')
    check(printed_value(reply) == "1", "another session takes its next line after %s" % row.line, reply)
    answered, how = second_session_answers(address, port)
    check(answered, "after %s a new session answers i within %.0f s" % (row.line, SESSION_PATIENCE), how)
    check(verdict_follows(sensor, root, level, VERDICT_PATIENCE),
          "after %s a trigger gives the verdict %s" % (row.line, OUTPUTS[level]))
    check(sensor_processes(root) == processes, "after %s the sensor is the same process" % row.line)


# Rows of the tasks table whose checks are their own.
OWN_RUNS = {"session deletes its own task": run_self_deletion}

# Tables whose rows need checks of their own instead of run_row's.
ROW_RUNNERS = {"aborts": run_abort_row, "clients": run_silent_client_row, "signals": run_signal_row}


def main():
    address, port, sensor, root = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    rows, first = TABLES[sys.argv[5]], int(sys.argv[6])
    run = ROW_RUNNERS.get(sys.argv[5], run_row)
    at = first
    end = "restart"
    shell = Shell(address, port, FIRST_LOGIN_PATIENCE)
    check(shell.login(), "login with the factory user and password")
    shell.patience = CALL_PATIENCE
    check(verdict_follows(sensor, root, 0, FIRST_VERDICT_PATIENCE), "the inspection gives a verdict after the boot")
    level = 1
    while at < len(rows) and not failures:
        row = rows[at]
        at += 1
        OWN_RUNS.get(row.line, run)(shell, row, level, address, port, sensor, root)
        level = 1 - level
        if row.end:
            end = row.end
            break
    else:
        if not failures:
            end = "done"
    if end == "restart" and at == len(rows):
        end = "done"
    for failure in failures:
        print("FAIL:", failure)
    print("next %d %s %s" % (at, end, rows[at - 1].line if at > first else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
