#!/bin/sh
# A product without the barcode kit boots: its module's kit stubs stand in
# for the kit, so no firmware module may need the kit's modules, which its
# flash does not hold.
#   boot-stub-product.sh <lmsx-sensor> <install-flash script> <build dir>
sensor="$1"
install_flash="$2"
build="$3"
. "$(dirname "$0")/../platform/sim/tests/sensor-test.sh"

"$install_flash" "$build" "$root" R8Tarn R8Type1 >"$log" 2>&1 || fail "install-flash failed"
[ -z "$(find "$root/Tffs0" -iname 'ic*.gz')" ] || fail "the kit was installed for a product without it"
echo national128 >"$root/imager-head"

"$sensor" --once --data-root "$root" >>"$log" 2>&1 &
pid=$!
started=$pid
until_true "no 'firmware started' within 120 s" 120 firmware_started "$pid"

kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "the sensor stopped with status $status"
echo "stub product boot passed"
