#!/bin/sh
# The updater's pages over the engine against booted simulated sensors, with
# update media made from this build:
#   update      the update page backs a sensor whose flash holds a damaged
#               module up, then updates it to media of the next release with a
#               newer boot ROM; the module and the boot ROM are the media's
#               afterwards and the sensor runs the next release
#   backup      the backup page writes a sensor with firmware and a note into
#               a .bk that unzip tests whole; a cancelled backup leaves nothing;
#               one that loses a file stands beside the older backup it was
#               saved over
#   regression  one regression cycle over two sensors, each with a damaged
#               module that the cycle's update replaces
#   pages-against-sensor.sh <case> <lmsx-sensor> <install-flash script> <build dir> <media script>
#                           <next release's product module> <FlashlaneUi_tests>
case_name="$1"
sensor="$2"
install_flash="$3"
build="$4"
make_media="$5"
next_module="$6"
ui_tests="$7"
here=$(dirname "$0")
. "$here/../../../platform/sim/tests/sensor-test.sh"
for tool in unzip iconv; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work="$root.work"
media="$work/media"
mkdir -p "$work"

# The update page asks before it updates a sensor without the maker's MAC
# prefix: these sensors carry it.
mac1="02:4C:4D:53:58:C1"
mac2="02:4C:4D:53:58:C6"
flash_folder="R8Platform/R8QUAY"

# damage_module <data root...>: a module on each flash that no longer matches
# the media ($damaged), which an update must replace; module_replaced
# <data root...> checks that it did.
damage_module() {
    damaged=$(cd "$media/$flash_folder" && ls ./*.gz | sed -n '$s|^\./||p')
    for r in "$@"; do
        [ -n "$damaged" ] && [ -f "$r/Tffs0/$damaged" ] || fail "no module of the media on the sensor's flash"
        printf 'damaged' >>"$r/Tffs0/$damaged"
    done
}
module_replaced() {
    for r in "$@"; do
        cmp "$r/Tffs0/$damaged" "$media/$flash_folder/$damaged" >>"$log" 2>&1 ||
            fail "the damaged module of $r was not replaced"
    done
}

# archive_whole <archive>: unzip tests every member of the backup, which holds
# the sensor's description, the note and the firmware.
archive_whole() {
    unzip -t "$1" >>"$log" 2>&1 || fail "unzip finds $1 damaged"
    for member in SensorInfo BackupNote FirmwareBackup; do
        unzip -l "$1" | grep -q " $member\$" || fail "$1 lacks $member"
    done
}
# note_holds <archive> <text>: the backup's note, in UTF-16, holds the text.
note_holds() {
    unzip -p "$1" BackupNote | iconv -f UTF-16 -t UTF-8 | grep -q "$2" || fail "the note of $1 lacks '$2'"
}

# use_fixed_ports <data root...>: the shell and FTP ports ($shell_port,
# $ftp_port), free at every sensor's address: a sensor keeps them across the
# reboots of an update, and one engine reaches several sensors on them.
use_fixed_ports() {
    shell_port=$(free_tcp_port 30000 $addresses)
    ftp_port=$(free_tcp_port 21000 $addresses)
    for r in "$@"; do
        echo "port=$shell_port" >"$r/shell.conf"
        echo "port=$ftp_port" >"$r/ftp.conf"
    done
}

# boot_one_sensor: the build's firmware on the sensor at $address, started
# with the maker's MAC address and fixed ports.
boot_one_sensor() {
    addresses=$address
    use_fixed_ports "$root"
    mkdir -p "$root/nvram"
    echo "$mac1" >"$root/nvram/enetaddr"
    "$install_flash" "$build" "$root" >>"$log" 2>&1 || fail "install-flash failed"
    start_sensor "$sensor"
}

# run_case <filter> <environment...>: runs the cases of the test program that
# the filter names; none may be skipped.
run_case() {
    filter=$1
    shift
    env QT_QPA_PLATFORM=offscreen FLASHLANE_SIM_SHELL_PORT="$shell_port" FLASHLANE_SIM_FTP_PORT="$ftp_port" \
        FLASHLANE_SIM_MEDIA="$media" FLASHLANE_SIM_WORK="$work" "$@" \
        timeout "$program_guard" "$ui_tests" --gtest_filter="$filter" >>"$log" 2>&1 || fail "the case $filter failed"
    grep -q "\[  PASSED  \]" "$log" && ! grep -q "\[  SKIPPED \]" "$log" || fail "the case $filter did not run"
}

case $case_name in
update)
    trap 'rm -rf "$work"; cleanup' EXIT
    # The release after the build's: the sensor reports it once it runs the media's firmware.
    release=$here/../../../firmware/boot/products/CurrentRelease.h
    next_version=$(sed -n 's/^constexpr int32_t k\(Major\|Minor\|Build\) = \([0-9]*\);/\2/p' "$release" |
        awk 'NR < 3 { printf "%s.", $0 } NR == 3 { print $0 + 1 }')
    "$make_media" --boot-rom-version 3.1.4 --firmware-version "$next_version" --product-module "$next_module" \
        "$build" "$media" >>"$log" 2>&1 || fail "make-update-media failed"
    boot_one_sensor
    damage_module "$root"
    run_case 'UpdatePageAgainstSensor.*' FLASHLANE_SIM_SENSOR="$address" FLASHLANE_SIM_NEXT_VERSION="$next_version"
    module_replaced "$root"
    [ "$(cat "$root/nvram/bootrom.version")" = 3.1.4 ] || fail "the media's boot ROM was not installed"
    archive_whole "$work/backups/before-update.bk"
    note_holds "$work/backups/before-update.bk" "MACAddress: $mac1"
    stop_sensor "$launcher"
    ;;
backup)
    trap 'rm -rf "$work"; cleanup' EXIT
    "$make_media" "$build" "$media" >>"$log" 2>&1 || fail "make-update-media failed"
    boot_one_sensor
    run_case 'BackupPageAgainstSensor.*' FLASHLANE_SIM_SENSOR="$address" FLASHLANE_SIM_ROOT="$root"
    archive_whole "$work/backups/pages-backup.bk"
    note_holds "$work/backups/pages-backup.bk" "Zürich cell 3"
    stop_sensor "$launcher"
    ;;
regression)
    . "$here/../../../tests/two-sensors.sh"
    trap 'rm -rf "$work"; cleanup; rm -rf "$root2" "$log2"' EXIT
    "$make_media" "$build" "$media" >>"$log" 2>&1 || fail "make-update-media failed"
    # A regression target's root holds the media files and the update service together.
    flat="$work/flat-media"
    cp -r "$media/$flash_folder" "$flat"
    cp "$media/Flashserve.out" "$flat/"
    addresses="$address $address2"
    use_fixed_ports "$root" "$root2"
    # The updates reboot the sensors: they must come back.
    two_sensors_once=""
    boot_two_sensors "$sensor" "$install_flash" "$build" "$mac1" "$mac2"
    damage_module "$root" "$root2"
    run_case 'RegressionAgainstSensors.*' FLASHLANE_SIM_SENSOR="$address" FLASHLANE_SIM_SENSOR2="$address2" \
        FLASHLANE_SIM_FLAT_MEDIA="$flat"
    module_replaced "$root" "$root2"
    stop_sensor "$first"
    kill -TERM "$second"
    wait "$second"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "the $case_name page case against the simulated sensor passed"
