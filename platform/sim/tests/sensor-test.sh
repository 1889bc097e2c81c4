# Sourced by the sensor's end-to-end scripts: a fresh data root and log, its
# own loopback address, the end of what a script started (the pids in
# $started), bounded waits.
set -u
root=$(mktemp -d /tmp/lmsx-sim-XXXXXX)
log="$root.log"
started=""

# python3, here and in the programs a script starts, is the system's: it
# carries the Debian packages the peers import, and a version manager's shim
# found first on the PATH costs seconds of CPU at every start.
if [ -x /usr/bin/python3 ]; then
    mkdir "$root.bin" && ln -s /usr/bin/python3 "$root.bin/python3" && PATH="$root.bin:$PATH" && export PATH
fi

# A loopback address of its own, so that sensors of tests that run at once
# never share a port: one whose command port nobody holds.
free_loopback_address() {
    python3 - <<'PICK'
import random, socket
for _ in range(200):
    address = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(0, 255), random.randint(2, 254))
    probe = socket.socket()
    try:
        probe.bind((address, 24000))
    except OSError:
        continue
    finally:
        probe.close()
    print(address)
    break
PICK
}
address=$(free_loopback_address)
[ -n "$address" ] || { echo "FAIL: no free loopback address"; exit 1; }
echo "$address" >"$root/ip-address"

cleanup() {
    for pid in $started; do
        kill -KILL "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$root" "$root.bin" "$log"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- sensor output:"
    cat "$log"
    exit 1
}

# Hang guards (seconds) of what a script runs beside the sensor: a peer,
# whose answers are each bounded by its own patience, and a test program or
# a peer of many steps against the sensor, whose waits (reboots and restarts
# among them) are all bounded. Far beyond a run that a busy machine
# stretches: only a hang meets them, and the waits inside report first.
peer_guard=600
program_guard=1800

# until_true <failure> <seconds> <command...>: waits, bounded, for the command
# to succeed. It asks every tenth of a second for two seconds, then every half
# second: a sensor's boot is waited for a minute or more, and each question
# costs a fork or two.
until_true() {
    what=$1
    tenths=$(($2 * 10))
    shift 2
    waited=0
    until "$@"; do
        [ "$waited" -lt "$tenths" ] || fail "$what"
        step=1
        [ "$waited" -lt 20 ] || step=5
        sleep "0.$step"
        waited=$((waited + step))
    done
}

socket_there() { [ -S "$root/ctl.sock" ]; }

# Whether a process is still there (a zombie has ended). Each of its
# threads counts: a leader that is already a zombie while other threads
# still exit keeps the process's files, the data root's lock among them.
alive() {
    for task in /proc/"$1"/task/*/stat; do
        [ -r "$task" ] && read -r stat <"$task" 2>/dev/null || continue
        set -- ${stat##*) }
        [ "$1" = Z ] || return 0
    done
    return 1
}

# The pid of the first child of a process.
child_of() {
    parent=$1
    for stat in /proc/[0-9]*/stat; do
        read -r line <"$stat" 2>/dev/null || continue
        set -- ${line##*) }
        if [ "$2" = "$parent" ]; then
            pid=${stat#/proc/}
            echo "${pid%/stat}"
            return 0
        fi
    done 2>/dev/null
    return 1
}

# Whether the serial links of the data root are gone, dangling ones too.
links_gone() { [ ! -e "$root/tyCo0" ] && [ ! -L "$root/tyCo0" ] && [ ! -e "$root/tyCo1" ] && [ ! -L "$root/tyCo1" ]; }

# Whether the sensor (pid $1) has started the firmware on its flash; fails
# the test when it ended or its boot stopped first.
firmware_started() {
    alive "$1" || fail "the sensor ended while booting"
    # One search while neither line is there yet.
    grep -q -e "the boot stopped" -e "lmsx-sensor: firmware started" "$log" || return 1
    ! grep -q "the boot stopped" "$log" || fail "the boot stopped"
    grep -q "lmsx-sensor: firmware started" "$log"
}

# Stops the sensor (launcher pid $1) with SIGTERM; fails the test unless it
# ends within 30 s with status 0.
stop_sensor() {
    kill -TERM "$1"
    stopped() { ! alive "$1"; }
    until_true "the sensor did not stop within 30 s of SIGTERM" 30 stopped "$1"
    wait "$1"
    status=$?
    [ "$status" -eq 0 ] || fail "the sensor stopped with status $status"
}

# start_sensor <lmsx-sensor command...>: starts the sensor on the data root
# as laid out and waits, bounded, until its firmware has started; the
# launcher's pid is in $launcher.
start_sensor() {
    "$@" --data-root "$root" >>"$log" 2>&1 &
    launcher=$!
    started="$started $launcher"
    until_true "no 'firmware started' within 180 s" 180 firmware_started "$launcher"
}

# boot_sensor_with_shell <lmsx-sensor> <install-flash script> <build dir>:
# lays the build's flash into the data root and starts the sensor with its
# telnet shell on a port of the system's choice; sets $launcher and
# $shell_port once the firmware has started.
boot_sensor_with_shell() {
    "$2" "$3" "$root" >"$log" 2>&1 || fail "install-flash failed"
    printf 'port=0\n' >"$root/shell.conf"
    start_sensor "$1"
    shell_port=$(sed -n 's/^lmsx-sensor: telnet shell on port \([0-9]*\)$/\1/p' "$log" | head -n 1)
    [ -n "$shell_port" ] || fail "the sensor names no telnet port"
}

# boot_sensor_with_shell_and_ftp <lmsx-sensor> <install-flash script> <build dir>:
# as boot_sensor_with_shell, with the FTP server on a port of the system's
# choice too; sets $ftp_port as well.
boot_sensor_with_shell_and_ftp() {
    printf 'port=0\n' >"$root/ftp.conf"
    boot_sensor_with_shell "$@"
    ftp_port=$(sed -n 's/^lmsx-sensor: FTP server on port \([0-9]*\)$/\1/p' "$log" | head -n 1)
    [ -n "$ftp_port" ] || fail "the sensor names no FTP port"
}

# boot_sensor_with_media <lmsx-sensor> <install-flash script> <build dir> <media script>:
# makes update media of the build in $media and an empty folder $work (both
# removed at the end), lays the build's flash into the data root (with the
# kernel files that a firmware copy carries), and starts the sensor with its
# shell and FTP servers on fixed ports, so that the updater finds it again
# after each reboot; sets $launcher, $shell_port and $ftp_port.
boot_sensor_with_media() {
    media_and_work_folders
    "$4" "$3" "$media" >>"$log" 2>&1 || fail "make-update-media failed"
    "$2" "$3" "$root" >>"$log" 2>&1 || fail "install-flash failed"
    fixed_sensor_ports
    start_sensor "$1"
}

# media_and_work_folders: names $media (for update media) and $work (made
# empty), both removed at the end.
media_and_work_folders() {
    media="$root.media"
    work="$root.work"
    trap 'rm -rf "$media" "$work"; cleanup' EXIT
    mkdir -p "$work"
}

# fixed_sensor_ports: shell and FTP ports of the sensor's own ($shell_port,
# $ftp_port) in the data root's configuration, which it keeps across its
# reboots.
fixed_sensor_ports() {
    shell_port=$(free_tcp_port 21000)
    printf 'port=%s\n' "$shell_port" >"$root/shell.conf"
    ftp_port=$(free_tcp_port $((shell_port + 1)))
    printf 'port=%s\n' "$ftp_port" >"$root/ftp.conf"
}

# boot_sample_sensor <lmsx-sensor> <install-flash> <build dir> <lmsx-sample> <sample script> [<product module>]:
# lays out the data root with the sample inspection on the product (the
# install-flash default when none is given) and boots it; the launcher's pid
# is in $launcher. An Ethernet address may be written to
# $root/nvram/enetaddr before.
boot_sample_sensor() {
    "$2" "$3" "$root" ${6:-} >>"$log" 2>&1 || fail "install-flash failed"
    "$4" "$root" "$5" >>"$log" 2>&1 || fail "lmsx-sample failed"
    start_sensor "$1"
}

# Whether a TCP port listens at an address (the sensor's own when none is given).
port_listens() {
    python3 -c 'import socket, sys; socket.create_connection((sys.argv[1], int(sys.argv[2])), 2).close()' \
        "${2:-$address}" "$1" 2>/dev/null
}

# free_tcp_port <first> [address...]: a TCP port no socket holds now at any
# of the addresses (the sensor's own when none is given), from a stretch
# above <first> that depends on the process id so that tests running side by
# side pick different ones.
free_tcp_port() {
    [ $# -gt 1 ] || set -- "$1" "$address"
    python3 -c '
import os, socket, sys
n = int(sys.argv[1]) + os.getpid() % 1000 * 19
while True:
    for address in sys.argv[2:]:
        s = socket.socket()
        try:
            s.bind((address, n))
        except OSError:
            break
        finally:
            s.close()
    else:
        break
    n += 1
print(n)' "$@"
}
