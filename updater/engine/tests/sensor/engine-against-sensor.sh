#!/bin/sh
# The updater's engine against a booted simulated sensor: the firmware is
# installed and started, then the engine's test program connects to its
# shell and FTP server.
#   engine-against-sensor.sh <lmsx-sensor> <install-flash script> <build dir> <test program>
sensor="$1"
install_flash="$2"
build="$3"
program="$4"
. "$(dirname "$0")/../../../../platform/sim/tests/sensor-test.sh"

"$install_flash" "$build" "$root" >"$log" 2>&1 || fail "install-flash failed"
printf 'port=0\n' >"$root/shell.conf"
printf 'port=0\n' >"$root/ftp.conf"
"$sensor" --data-root "$root" >>"$log" 2>&1 &
launcher=$!
started=$launcher
until_true "no 'firmware started' within 180 s" 180 firmware_started "$launcher"
shell_port=$(sed -n 's/^lmsx-sensor: telnet shell on port \([0-9]*\)$/\1/p' "$log" | head -n 1)
ftp_port=$(sed -n 's/^lmsx-sensor: FTP server on port \([0-9]*\)$/\1/p' "$log" | head -n 1)
[ -n "$shell_port" ] && [ -n "$ftp_port" ] || fail "the sensor names no telnet or FTP port"

LMSX_SENSOR_ADDRESS=$address LMSX_SENSOR_ROOT=$root LMSX_SENSOR_SHELL_PORT=$shell_port \
    LMSX_SENSOR_FTP_PORT=$ftp_port timeout 300 "$program" || fail "the engine's tests against the sensor failed"
stop_sensor "$launcher"
echo "engine against sensor passed"
