#!/bin/sh
# The updater's sensor list shows two simulated sensors, booted on two
# loopback addresses of one machine, that answer its discovery broadcast.
#   flashlane-discovers-sensors.sh <lmsx-sensor> <install-flash script> <build dir> <FlashlaneUi_tests>
sensor="$1"
install_flash="$2"
build="$3"
ui_tests="$4"
. "$(dirname "$0")/../platform/sim/tests/sensor-test.sh"

root2=$(mktemp -d /tmp/lmsx-sim-XXXXXX)
log2="$root2.log"
trap 'cleanup; rm -rf "$root2" "$log2"' EXIT
address2=$(free_loopback_address)
own=$(free_loopback_address)
[ -n "$address2" ] && [ -n "$own" ] || fail "no free loopback address"
[ "$address2" != "$address" ] && [ "$own" != "$address" ] && [ "$own" != "$address2" ] ||
    fail "two of the addresses are one"
echo "$address2" >"$root2/ip-address"
mac1="02:4C:4D:53:58:B1"
mac2="02:4C:4D:53:58:B6"

for r in "$root" "$root2"; do
    "$install_flash" "$build" "$r" >>"$log" 2>&1 || fail "install-flash failed"
    mkdir -p "$r/nvram"
done
echo "$mac1" >"$root/nvram/enetaddr"
echo "$mac2" >"$root2/nvram/enetaddr"

"$sensor" --once --data-root "$root" >>"$log" 2>&1 &
first=$!
"$sensor" --once --data-root "$root2" >"$log2" 2>&1 &
second=$!
started="$first $second"

both_started() {
    firmware_started "$first" && alive "$second" && grep -q "lmsx-sensor: firmware started" "$log2"
}
until_true "the two sensors did not start within 180 s" 180 both_started

QT_QPA_PLATFORM=offscreen FLASHLANE_SIM_CLIENT="$own" FLASHLANE_SIM_SENSORS="$address,$mac1;$address2,$mac2" \
    timeout 120 "$ui_tests" --gtest_filter='SimulatedSensorDiscoveryTest.*' >>"$log" 2>&1 ||
    fail "the page did not list both sensors"
grep -q "\[  PASSED  \] 1 test" "$log" || fail "the discovery case did not run"

stop_sensor "$first"
kill -TERM "$second"
wait "$second"
echo "the updater's page found both sensors"
