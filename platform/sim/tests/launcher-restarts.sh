#!/bin/sh
# The launcher restarts a sensor that reboots while its standard output is a
# full pipe that nobody reads; it restarts a sensor that dies by a signal, as
# after a reboot, saying why on its console and in its log, and gives up on
# one that keeps dying soon after its start without a reboot between. A stop stuck on a full standard
# output that cannot be made non-blocking (a socket) still ends within the
# stop deadline, with no link left.
#   launcher-restarts.sh <path of lmsx-sensor>
sensor="$1"
. "$(dirname "$0")/sensor-test.sh"

ulimit -c 0
fixed_sensor_ports
launcher_log="$root/launcher.log"

# launch_behind_full_output <pipe|socket>: starts the launcher with standard
# output and error on a pipe or socket filled up beforehand, which nobody
# reads until the holder gets SIGUSR1 or the launcher ends; then the holder
# copies it into the log and exits with the launcher's status. Sets $holder
# and $launcher. The output comes to the log without the filling, after a
# line "holder: draining".
launch_behind_full_output() {
    python3 - "$1" "$sensor" "$root" "$log" <<'HOLD' &
import os, signal, socket, subprocess, sys, time
kind, sensor, root, log = sys.argv[1:5]
if kind == "pipe":
    reader, writer = os.pipe()
else:
    ends = socket.socketpair()
    reader, writer = ends[0].detach(), ends[1].detach()
os.set_blocking(writer, False)
filled = 0
try:
    while True:
        filled += os.write(writer, b"." * 4096)
except BlockingIOError:
    pass
os.set_blocking(writer, True)
launcher = subprocess.Popen([sensor, "--data-root", root], stdout=writer, stderr=writer)
os.close(writer)
drain = []
signal.signal(signal.SIGUSR1, lambda *_: drain.append(1))
while not drain and launcher.poll() is None:
    time.sleep(0.1)
with open(log, "ab") as out:
    out.write(b"holder: draining\n")
    while True:
        chunk = os.read(reader, 65536)
        if not chunk:
            break
        skipped = min(filled, len(chunk))
        filled -= skipped
        out.write(chunk[skipped:])
        out.flush()
sys.exit(launcher.wait())
HOLD
    holder=$!
    started="$started $holder"
    launcher_there() { launcher=$(child_of "$holder"); }
    until_true "the holder started no launcher" 10 launcher_there
    started="$started $launcher"
}

answers() { "$sensor" --data-root "$root" ctl inputs >/dev/null 2>&1; }

# sensor_after <pid>: waits until the launcher runs a sensor other than pid
# whose control socket answers; sets $child.
new_sensor() {
    alive "$launcher" || fail "the launcher ended instead of starting a sensor after sensor $1"
    child=$(child_of "$launcher") && [ "$child" != "$1" ] && answers
}
sensor_after() {
    # As long as the other scripts give a start: a bound on a hang, not on speed.
    until_true "no new sensor answered within 60 s of the end of sensor $1" 60 new_sensor "$1"
    started="$started $child"
}

fresh_links() {
    for link in tyCo0 tyCo1; do
        target=$(readlink "$root/$link") && [ -c "$target" ] || fail "$1: $link points at '$target', no terminal"
    done
}

# reboot_by_shell: reboots the sensor through its telnet shell.
reboot_by_shell() {
    python3 - "$address" "$shell_port" <<'REBOOT'
import socket, sys
shell = socket.create_connection((sys.argv[1], int(sys.argv[2])), 60)
shell.settimeout(60)  # a hang guard: a busy machine may be slow to prompt
def until(text):
    got = b""
    while text not in got:
        data = shell.recv(4096)
        if not data:
            sys.exit(1)
        got += data
until(b"login: ")
shell.sendall(b"target\n")
until(b"Password: ")
shell.sendall(b"quillmark\n")
until(b"-> ")
shell.sendall(b"reboot\n")
REBOOT
    [ $? -eq 0 ] || fail "no shell session to reboot sensor $child"
}

# The first sensor: answers before it has written a byte.
launch_behind_full_output pipe
sensor_after none
first=$child

# A reboot with standard output full.
reboot_by_shell
sensor_after "$first"
kill -USR1 "$holder"
draining() { grep -q "^holder: draining" "$log" 2>/dev/null; }
until_true "the holder did not begin to drain the launcher's output" 10 draining

# Crashes: a restart as after a reboot, said on the console and in the log;
# the third one in a row soon after its start ends the launcher, counted
# from the last reboot. Not SIGSEGV: the address sanitizer takes it and exits
# with status 1.
crash() {
    before=$child
    kill "-$1" "$before"
    gone() { ! alive "$before"; }
    until_true "sensor $before outlived its SIG$1 by 10 s" 10 gone
}
for signal in ABRT KILL; do
    crash "$signal"
    sensor_after "$before"
    fresh_links "after SIG$signal"
done
for said in "$log" "$launcher_log"; do
    for why in Aborted Killed; do
        grep -q "lmsx-sensor: the sensor ended by $why; starting it again" "$said" ||
            fail "$said does not say that the sensor ended by $why"
    done
done
# After two quick crashes, a reboot: the next crash is the first of a new count.
reboot_by_shell
sensor_after "$child"
for crashes in 1 2; do
    crash KILL
    sensor_after "$before"
done
crash KILL
launcher_ended() { ! alive "$launcher"; }
until_true "the launcher still runs 10 s after the third quick crash" 10 launcher_ended
wait "$holder"
status=$?
[ "$status" -eq 137 ] || fail "the launcher that gave up ended with status $status"
gave_up="lmsx-sensor: the sensor ended by Killed, 3 times in a row within 60 s of its start; not starting it again"
grep -q "$gave_up" "$log" || fail "the console does not say that the launcher gave up"
grep -q "$gave_up" "$launcher_log" || fail "the launcher's log does not say that it gave up"
links_gone || fail "the serial links outlived the sensor the launcher gave up on"
[ ! -e "$root/ctl.sock" ] || fail "the control socket outlived the sensor the launcher gave up on"

# A stop stuck on a full socket: the deadline ends it (exit status 1, said on
# the socket, which nobody reads), within 5 s of SIGTERM. The thread
# sanitizer holds a signal back from a thread blocked in a system call until
# the call returns, so under it the deadline's alarm cannot end this stop.
if grep -qa __tsan_init "$sensor"; then
    echo "launcher restarts passed (the stop stuck on its output is not tried under the thread sanitizer)"
    exit 0
fi
launch_behind_full_output socket
sensor_after none
kill -TERM "$launcher"
both_ended() { ! alive "$launcher" && ! alive "$child"; }
until_true "launcher and sensor still alive 5 s after SIGTERM" 5 both_ended
wait "$holder"
status=$?
[ "$status" -eq 1 ] || fail "a stop stuck on its output ended with status $status, not by the stop deadline"
links_gone || fail "the serial links outlived a stop stuck on its output"
[ ! -e "$root/ctl.sock" ] || fail "the control socket outlived a stop stuck on its output"
echo "launcher restarts passed"
