#!/bin/sh
# The target shell of a booted sensor answers a peer's commands over telnet
# (the updater's, or the manufacturing functions'), at the sensor's own
# address only.
#   shell-updater.sh <lmsx-sensor> <install-flash script> <build dir> <shell peer>
sensor="$1"
install_flash="$2"
build="$3"
peer="$4"
. "$(dirname "$0")/../platform/sim/tests/sensor-test.sh"

"$install_flash" "$build" "$root" >"$log" 2>&1 || fail "install-flash failed"
# A free port of the system's choice, named in the log.
printf 'port=0\n' >"$root/shell.conf"
"$sensor" --data-root "$root" >>"$log" 2>&1 &
launcher=$!
started=$launcher
until_true "no 'firmware started' within 180 s" 180 firmware_started "$launcher"
port=$(sed -n 's/^lmsx-sensor: telnet shell on port \([0-9]*\)$/\1/p' "$log" | head -n 1)
[ -n "$port" ] || fail "the sensor names no telnet port"
! port_listens "$port" 127.0.0.1 || [ "$address" = 127.0.0.1 ] || fail "the shell listens beyond $address"

python3 "$peer" "$address" "$port" || fail "the shell peer found faults"
stop_sensor "$launcher"
echo "shell peer $(basename "$peer") passed"
