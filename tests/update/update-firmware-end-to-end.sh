#!/bin/sh
# Whole firmware updates of a booted sensor with media made from this build,
# one group of tests of the program per sensor booted here:
#   Whole       a sensor as the factory fills it; the full update's time is
#               set beside curl putting the same files;
#   BootRom     a sensor as the factory fills it, for an update that only
#               installs a new boot ROM;
#   SensorLost  a sensor that is not started again once the update reboots it;
#   FlashFull   a sensor whose flash volume is a small file system of its own
#               (a mount namespace; skipped where the system allows none).
#   update-firmware-end-to-end.sh <group> <lmsx-sensor> <install-flash script> <build dir>
#                                 <media script> <next release's product module> <test program>
group="$1"
sensor="$2"
install_flash="$3"
build="$4"
make_media="$5"
next_module="$6"
program="$7"
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../platform/sim/tests/sensor-test.sh"
. "$here/curl-put.sh"
command -v curl >/dev/null || { echo "SKIP: curl is not installed"; exit 77; }

media_and_work_folders
release=$here/../../firmware/boot/products/CurrentRelease.h
next_version=$(sed -n 's/^constexpr int32_t k\(Major\|Minor\|Build\) = \([0-9]*\);/\2/p' "$release" |
    awk 'NR < 3 { printf "%s.", $0 } NR == 3 { print $0 + 1 }')
old_version=1.1.0
boot_rom_version=3.1.4
make() {
    name=$1
    shift
    "$make_media" "$@" "$build" "$media/$name" >>"$log" 2>&1 || fail "make-update-media $* failed"
}
make same
make next --firmware-version "$next_version" --product-module "$next_module"
make boot-rom --boot-rom-version "$boot_rom_version"
make old --firmware-version "$old_version"
# The next release's media with one byte flipped in the middle of a module.
make damaged --firmware-version "$next_version" --product-module "$next_module"
damaged=$media/damaged/R8Platform/R8QUAY/Ironlayer.gz
python3 -c 'import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 2] ^= 0x55
open(sys.argv[1], "wb").write(data)' "$damaged"
! gzip -t "$damaged" 2>/dev/null || fail "the damaged module still tests whole"
mkdir -p "$media/other-hardware"
"$make_media" "$build" "$media/other-hardware" R8Quay R8Type2 >>"$log" 2>&1 || fail "make-update-media failed"

fixed_sensor_ports
case $group in
Whole | BootRom | SensorLost)
    "$install_flash" "$build" "$root" >>"$log" 2>&1 || fail "install-flash failed"
    start_sensor "$sensor"
    ;;
FlashFull)
    # The flash volume on a small file system: the firmware and 8 MiB to spare.
    mkdir -p "$root/Tffs0"
    unshare --user --map-root-user --mount sh -c 'mount -t tmpfs -o size=1m lmsx-probe "$1"' probe "$root/Tffs0" \
        2>/dev/null || { echo "SKIP: no mount namespace with a file system of its own"; exit 77; }
    size=$(($(du -sk "$build/flash" | cut -f1) + 8192))k
    start_sensor unshare --user --map-root-user --mount sh -c \
        'mount -t tmpfs -o size="$1" lmsx-flash "$2/Tffs0" && "$3" "$4" "$2" && shift 4 && exec "$@"' \
        small-flash "$size" "$root" "$install_flash" "$build" "$sensor"
    ;;
*) fail "unknown group $group" ;;
esac

if [ "$group" = SensorLost ]; then
    # The sensor's launcher is held stopped: the sensor runs on, but once the
    # update reboots it nothing starts it again, however busy the machine.
    kill -STOP "$launcher"
fi
output="$root.output"
LMSX_SENSOR_ADDRESS=$address LMSX_SENSOR_ROOT=$root LMSX_SENSOR_LOG=$log LMSX_SENSOR_SHELL_PORT=$shell_port \
    LMSX_SENSOR_FTP_PORT=$ftp_port LMSX_WORK_FOLDER=$work LMSX_MEDIA_SAME=$media/same LMSX_MEDIA_NEXT=$media/next \
    LMSX_MEDIA_BOOT_ROM=$media/boot-rom LMSX_MEDIA_OLD=$media/old LMSX_MEDIA_DAMAGED=$media/damaged LMSX_MEDIA_OTHER_HARDWARE=$media/other-hardware \
    LMSX_NEXT_VERSION=$next_version LMSX_OLD_VERSION=$old_version LMSX_BOOT_ROM_VERSION=$boot_rom_version \
    timeout "$program_guard" "$program" --gtest_filter="Update$group.*" >"$output" 2>&1 &
tests=$!
wait "$tests" || { cat "$output"; rm -f "$output"; fail "the update tests failed"; }
grep -E "full update|engine transfer|sensor lost" "$output"
rm -f "$output"

if [ "$group" = Whole ]; then
    curl_put_media "$media/next/R8Platform/R8QUAY" "$address" "$ftp_port"
    stop_sensor "$launcher"
elif [ "$group" != SensorLost ]; then
    stop_sensor "$launcher"
fi
echo "update firmware $group end to end passed"
