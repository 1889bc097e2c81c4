#!/bin/sh
# The update service's stored-inspection conversions on a booted sensor,
# driven over telnet as the updater drives them: the module file is put on
# the RAM disk and loaded with ld, and the inspections are converted up, down
# and up again, each result checked on the flash with GNU tar and tclsh8.6.
#   update-service-conversion.sh <lmsx-sensor> <install-flash script> <build dir> <module file> <peer> <script check>
sensor="$1"
install_flash="$2"
build="$3"
module="$4"
peer="$5"
script_check="$6"
. "$(dirname "$0")/../platform/sim/tests/sensor-test.sh"
for tool in tar tclsh8.6; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

boot_sensor_with_shell "$sensor" "$install_flash" "$build"
cp "$module" "$root/RamDisk0/Flashserve.out" || fail "the module file cannot be put on the RAM disk"
timeout "$program_guard" python3 "$peer" "$address" "$shell_port" "$root" "$script_check" /RamDisk0/Flashserve.out ||
    fail "the conversion peer found faults"
stop_sensor "$launcher"
echo "update service conversions passed"
