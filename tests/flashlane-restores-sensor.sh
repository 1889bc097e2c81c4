#!/bin/sh
# A booted simulated sensor restored through the updater's restore page from
# a backup the engine made of it (firmware included) before its inspections,
# settings and firmware files were changed. The sensor keeps its shell and FTP ports across the restore's
# reboot, so that the updater finds it again.
# Update media made from this build lie in the updater's media root, as they
# do where the updater runs.
#   flashlane-restores-sensor.sh <lmsx-sensor> <install-flash script> <build dir> <media script> <FlashlaneUi_tests>
sensor="$1"
install_flash="$2"
build="$3"
make_media="$4"
ui_tests="$5"
. "$(dirname "$0")/../platform/sim/tests/sensor-test.sh"

boot_sensor_with_media "$sensor" "$install_flash" "$build" "$make_media"

QT_QPA_PLATFORM=offscreen LMSX_SENSOR_ADDRESS=$address LMSX_SENSOR_ROOT=$root LMSX_SENSOR_SHELL_PORT=$shell_port \
    LMSX_SENSOR_FTP_PORT=$ftp_port LMSX_MEDIA=$media LMSX_WORK=$work \
    timeout "$program_guard" "$ui_tests" --gtest_filter='RestoreAgainstSimulatedSensorTest.*' >>"$log" 2>&1 ||
    fail "the restore through the page failed"
grep -q "\[  PASSED  \] 1 test" "$log" || fail "the restore case did not run"
stop_sensor "$launcher"
echo "the updater's restore page brought the sensor back"
