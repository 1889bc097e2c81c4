#!/bin/sh
# The remote command channel on a booted sensor: a fresh data root gets the
# firmware and an inspection whose communication tool writes to the channel,
# with the channel on comm port ip1 at a free TCP port (lmsx-rcmd-root); a
# python3 terminal then drives it (rcmd_terminal.py): refusals, HELP, a
# trigger that runs the inspection and the record the tool sent, tool values,
# a command during a running inspection and a flood.
#   remote-commands-end-to-end.sh <lmsx-sensor> <install-flash> <build dir> <lmsx-rcmd-root> <script>
sensor="$1"
install_flash="$2"
build="$3"
layout="$4"
script="$5"
here=$(dirname "$0")
. "$here/../../platform/sim/tests/sensor-test.sh"

port=$(free_tcp_port 12000) || fail "no free TCP port"

"$install_flash" "$build" "$root" >"$log" 2>&1 || fail "install-flash failed"
"$layout" "$root" "$script" "$port" >>"$log" 2>&1 || fail "lmsx-rcmd-root failed"

start_sensor "$sensor"

python3 "$here/rcmd_terminal.py" "$address" "$port" >>"$log" 2>&1 || fail "the terminal's checks failed"

stop_sensor "$launcher"
echo "remote commands end to end passed"
