#!/bin/sh
# A booted sensor backed up and restored by the engine's test program: the
# sensor keeps its shell and FTP ports across its reboots, its flash holds the
# kernel files that a firmware copy must carry, and update media made from
# this build give the update service.
#   backup-restore-end-to-end.sh <lmsx-sensor> <install-flash script> <build dir> <media script> <test program>
sensor="$1"
install_flash="$2"
build="$3"
make_media="$4"
program="$5"
. "$(dirname "$0")/../../platform/sim/tests/sensor-test.sh"
command -v unzip >/dev/null || { echo "SKIP: unzip is not installed"; exit 77; }

boot_sensor_with_media "$sensor" "$install_flash" "$build" "$make_media"

LMSX_SENSOR_ADDRESS=$address LMSX_SENSOR_ROOT=$root LMSX_SENSOR_LOG=$log LMSX_SENSOR_SHELL_PORT=$shell_port \
    LMSX_SENSOR_FTP_PORT=$ftp_port LMSX_MEDIA=$media LMSX_WORK=$work \
    timeout "$program_guard" "$program" || fail "the backup and restore against the sensor failed"
stop_sensor "$launcher"
echo "backup and restore end to end passed"
