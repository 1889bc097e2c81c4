#!/bin/sh
# The updater's sensor list shows two simulated sensors, booted on two
# loopback addresses of one machine, that answer its discovery broadcast.
#   flashlane-discovers-sensors.sh <lmsx-sensor> <install-flash script> <build dir> <FlashlaneUi_tests>
sensor="$1"
install_flash="$2"
build="$3"
ui_tests="$4"
. "$(dirname "$0")/../platform/sim/tests/sensor-test.sh"
. "$(dirname "$0")/two-sensors.sh"
[ "$own" != "$address" ] && [ "$own" != "$address2" ] || fail "the peer was given a sensor's address"
mac1="02:4C:4D:53:58:B1"
mac2="02:4C:4D:53:58:B6"
boot_two_sensors "$sensor" "$install_flash" "$build" "$mac1" "$mac2"

QT_QPA_PLATFORM=offscreen FLASHLANE_SIM_CLIENT="$own" FLASHLANE_SIM_SENSORS="$address,$mac1;$address2,$mac2" \
    timeout "$program_guard" "$ui_tests" --gtest_filter='SimulatedSensorDiscoveryTest.*' >>"$log" 2>&1 ||
    fail "the page did not list both sensors"
grep -q "\[  PASSED  \] 1 test" "$log" || fail "the discovery case did not run"

stop_sensor "$first"
kill -TERM "$second"
wait "$second"
echo "the updater's page found both sensors"
