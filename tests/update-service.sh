#!/bin/sh
# The update service on a booted sensor, as an update uses it: the module
# file and a boot-ROM image go to the RAM disk by FTP (curl, active mode as
# the updater), the shell peer loads the service and calls its functions in
# the updater's order, and its logout reboots the sensor, which comes up
# again with the new boot ROM, its version, and an emptied RAM disk.
#   update-service.sh <lmsx-sensor> <install-flash script> <build dir> <module file> <peer>
sensor="$1"
install_flash="$2"
build="$3"
module="$4"
peer="$5"
. "$(dirname "$0")/../platform/sim/tests/sensor-test.sh"
command -v curl >/dev/null || { echo "SKIP: curl is not installed"; exit 77; }

boot_sensor_with_shell_and_ftp "$sensor" "$install_flash" "$build"

# A boot-ROM image of the whole flash's size that carries a new version.
version="9.1.2-update"
image="$root.BOOTROM.BIN"
trap 'rm -f "$image"; cleanup' EXIT
{ printf 'new boot program\nLMSX-BOOTROM-VERSION:%s\n' "$version"; head -c 393216 /dev/urandom; } |
    head -c 393216 >"$image"
put() { timeout 60 curl -sS --max-time 50 -P - -u target:quillmark -T "$1" "ftp://$address:$ftp_port$2"; }
put "$module" /RamDisk0/Flashserve.out || fail "FTP upload of the module"
put "$image" /RamDisk0/BOOTROM.BIN || fail "FTP upload of the boot-ROM image"

module_key=$( (cat "$module"; printf %s lmsx.keyed.digest.mix.2011) | md5sum | cut -c1-32)
python3 "$peer" "$address" "$shell_port" "$version" "$module_key" || fail "the update service peer found faults"

rebooted() {
    alive "$launcher" || fail "the launcher ended instead of restarting the sensor"
    [ "$(grep -c "lmsx-sensor: firmware started" "$log")" -ge 2 ]
}
until_true "the sensor did not reboot and start again within 240 s" 240 rebooted
grep -q "the sensor rebooted; starting it again" "$log" || fail "the sensor started again without a reboot"
cmp -s "$image" "$root/nvram/bootrom.bin" || fail "the boot ROM flash does not hold the installed image"
[ "$(cat "$root/nvram/bootrom.version")" = "$version" ] || fail "the boot ROM's version is not the new one"
cmp -s "$image" "$root/Tffs0/Extract.bin" || fail "the extracted boot ROM differs from the flash"
[ ! -e "$root/RamDisk0/Flashserve.out" ] || fail "the RAM disk kept the module across the reboot"

stop_sensor "$launcher"
echo "update service passed"
