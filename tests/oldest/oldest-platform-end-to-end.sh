#!/bin/sh
# Flashlane against the oldest platform, one sensor after the other on one
# data root and address:
#   an R7 (Vorn) sensor on its PowerPC 860 board is updated from R7Platform
#   media made from this build (with a boot ROM of its own), backed up with
#   its firmware and restored with it;
#   a Kestrel sensor (the test's Kestrel product module on the Kestrel flash
#   of this build) boots with its error LED alone lit, read by the Kestrel
#   board's bits, for its CCD head that no design configures, then gets the
#   Vorn backup's inspections, whose trigger timing the restore limits.
#   oldest-platform-end-to-end.sh <lmsx-sensor> <install-flash script> <build dir> <media script>
#                                 <Kestrel product module> <test program>
sensor="$1"
install_flash="$2"
build="$3"
make_media="$4"
kestrel_module="$5"
program="$6"
. "$(dirname "$0")/../../platform/sim/tests/sensor-test.sh"
command -v unzip >/dev/null || { echo "SKIP: unzip is not installed"; exit 77; }

boot_rom_version=7.1.0
media_and_work_folders
"$make_media" --boot-rom-version "$boot_rom_version" "$build" "$media" R7Vorn >>"$log" 2>&1 ||
    fail "make-update-media R7Vorn failed"
folder=$media/R7Platform/Vorn
for name in Version.txt Modloader.gz R7Vorn.gz tgtldzip ZLIB.OUT QORLINEX.ZIP HBFLEX.ZIP; do
    [ -f "$folder/$name" ] || fail "the R7 media lack $name"
done
[ -f "$media/Flashserve7.out" ] || fail "the R7 media lack the update service Flashserve7.out"
[ "$(stat -c %s "$folder/BOOTROM.BIN")" -eq 261887 ] || fail "the R7 boot ROM image is not the R7 area's size"
unzip -tq "$folder/QORLINEX.ZIP" >/dev/null && unzip -tq "$folder/HBFLEX.ZIP" >/dev/null ||
    fail "the R7 media's configuration image archives are faulty"

"$install_flash" "$build" "$root" R7Vorn >>"$log" 2>&1 || fail "install-flash R7Vorn failed"
[ "$(cat "$root/board")" = ppc860 ] || fail "install-flash set no PowerPC 860 board for R7 hardware"
fixed_sensor_ports
start_sensor "$sensor"

run_group() {
    LMSX_SENSOR_ADDRESS=$address LMSX_SENSOR_ROOT=$root LMSX_SENSOR_LOG=$log LMSX_SENSOR_SHELL_PORT=$shell_port \
        LMSX_SENSOR_FTP_PORT=$ftp_port LMSX_MEDIA=$media LMSX_WORK=$work LMSX_BOOT_ROM_VERSION=$boot_rom_version \
        timeout "$program_guard" "$program" --gtest_filter="$1.*" || fail "the $1 tests failed"
}
run_group OldestPlatform
stop_sensor "$launcher"

# The Kestrel sensor on the same root: its flash, its hardware id and head.
find "$root" -mindepth 1 -maxdepth 1 ! -name ip-address ! -name shell.conf ! -name ftp.conf -exec rm -rf {} +
"$install_flash" "$build" "$root" KestrelColor KestrelType1 >>"$log" 2>&1 || fail "install-flash failed"
for image in KestrelFpga HbSonyRbf HbSonyBit; do
    cp "$build/flash/$image.gz" "$root/Tffs0/$image.gz"
done
rm "$root/Tffs0/KestrelColor.gz"
cp "$kestrel_module" "$root/Tffs0/Kestrel.gz"
sed -i 's/^Resource.OriginalProductID=.*/Resource.OriginalProductID=Kestrel/' "$root/Tffs0/HWConfig.KEY"
echo kestrel-ccd640 >"$root/imager-head"
: >"$log"
start_sensor "$sensor"
# The CCD head keeps no design of its own, and the build's head designs are
# placeholders it cannot load: the firmware reports the missing head, and the
# timer-queue task lit the error LED before the start-up went on. Read by the
# Kestrel board's bits that is the error LED alone; the R8 bits would show
# the pass LED as well.
grep -q "No/wrong/unknown camera head" "$log" || fail "the Kestrel sensor reported no missing camera head"
leds=$("$sensor" --data-root "$root" ctl leds) || fail "ctl leds: $leds"
case $leds in
"ok pass=0 fail=0 error=1 trigger=0 ready=0 changed="[0-9]*) ;;
*) fail "the booted Kestrel sensor's LEDs read '$leds'" ;;
esac
run_group VornBackupOnKestrel
stop_sensor "$launcher"
echo "oldest platform end to end passed"
