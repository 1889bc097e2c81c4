#!/bin/sh
# The updater's engine against a booted simulated sensor: the firmware is
# installed and started, then the engine's test program connects to its
# shell and FTP server; it loads the update service module given here.
#   engine-against-sensor.sh <lmsx-sensor> <install-flash script> <build dir> <test program> <update service module>
sensor="$1"
install_flash="$2"
build="$3"
program="$4"
service="$5"
. "$(dirname "$0")/../../../../platform/sim/tests/sensor-test.sh"
[ -f "$service" ] || fail "the update service module $service is missing"

boot_sensor_with_shell_and_ftp "$sensor" "$install_flash" "$build"

LMSX_SENSOR_ADDRESS=$address LMSX_SENSOR_ROOT=$root LMSX_SENSOR_SHELL_PORT=$shell_port \
    LMSX_SENSOR_FTP_PORT=$ftp_port LMSX_SERVICE_MODULE=$service \
    timeout "$program_guard" "$program" || fail "the engine's tests against the sensor failed"
stop_sensor "$launcher"
echo "engine against sensor passed"
