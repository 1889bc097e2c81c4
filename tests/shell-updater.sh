#!/bin/sh
# The target shell of a booted sensor answers a peer's commands over telnet
# (the updater's, or the manufacturing functions'), at the sensor's own
# address only.
#   shell-updater.sh <lmsx-sensor> <install-flash script> <build dir> <shell peer>
# The peer is run with the address, the telnet port, the sensor program and
# the data root.
sensor="$1"
install_flash="$2"
build="$3"
peer="$4"
. "$(dirname "$0")/../platform/sim/tests/sensor-test.sh"

boot_sensor_with_shell "$sensor" "$install_flash" "$build"
port=$shell_port
! port_listens "$port" 127.0.0.1 || [ "$address" = 127.0.0.1 ] || fail "the shell listens beyond $address"

python3 "$peer" "$address" "$port" "$sensor" "$root" || fail "the shell peer found faults"
stop_sensor "$launcher"
echo "shell peer $(basename "$peer") passed"
