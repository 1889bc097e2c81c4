#!/bin/sh
# The sensor boots from its flash end to end: a fresh data root gets the
# default product from the build's flash image, with a boot-ROM image of
# another version waiting on flash. The first boot installs the image and
# reboots (exit code 75); the launcher starts the sensor again, and the
# second boot finds equal versions and starts the firmware, which acquires
# images; SIGTERM then stops the sensor with status 0. A folder of the
# user's at the name of the record of temporaries stops neither boot: each
# start names it once and leaves it as it was.
#   boot-end-to-end.sh <lmsx-sensor> <install-flash script> <build dir>
sensor="$1"
install_flash="$2"
build="$3"
. "$(dirname "$0")/../platform/sim/tests/sensor-test.sh"

"$install_flash" "$build" "$root" >"$log" 2>&1 || fail "install-flash failed"
grep -q "R8Quay (R8 QUAY, hardware id R8Type4) installed" "$log" || fail "install-flash said something else"
printf 'boot program\nLMSX-BOOTROM-VERSION:end-to-end-9.9.9\n' >"$root/Tffs0/bootrom.bin"
mkdir -p "$root/.temporaries/inner"
echo "the user's notes" >"$root/.temporaries/inner/notes.txt"

start_sensor "$sensor"

[ "$(grep -c "the sensor rebooted; starting it again" "$log")" -eq 1 ] ||
    fail "expected exactly one reboot, for the boot-ROM install"
[ "$(grep -c "lmsx-sensor: firmware started" "$log")" -eq 1 ] || fail "the firmware started more than once"
[ ! -e "$root/Tffs0/bootrom.bin" ] || fail "the installed boot-ROM image is still waiting on flash"
grep -q "LMSX-BOOTROM-VERSION:end-to-end-9.9.9" "$root/nvram/bootrom.bin" ||
    fail "the boot ROM flash does not hold the installed image"
[ "$(grep -c "^temporaryRecordRemoveLeftovers() - $root/.temporaries is a folder" "$log")" -eq 2 ] ||
    fail "the folder at the record's name was not named once at each start"
[ "$(find "$root/.temporaries" | wc -l)" -eq 3 ] &&
    [ "$(cat "$root/.temporaries/inner/notes.txt")" = "the user's notes" ] ||
    fail "the folder at the record's name changed"

# The command port listens at the sensor's own loopback address.
until_true "no command port at $address:24000 within 30 s" 30 port_listens 24000
elsewhere=$(free_loopback_address)
[ -n "$elsewhere" ] || fail "no loopback address has port 24000 free: the command port holds every address"
! port_listens 24000 "$elsewhere" || fail "the command port listens at $elsewhere too, not only at $address"

captures() {
    reply=$("$sensor" --data-root "$root" ctl captures) || fail "ctl captures: $reply"
    echo "${reply#ok captures=}"
}
# An idle sensor acquires without pause (the camera file's default trigger
# mode is immediate) and ignores trigger edges, which count only while an
# inspection runs: the captures go on across a trigger edge.
before=$(captures)
captured_more() { [ "$(captures)" -gt "$before" ]; }
until_true "the camera captured nothing within 30 s" 30 captured_more
"$sensor" --data-root "$root" ctl trigger >/dev/null || fail "ctl trigger failed"
before=$(captures)
until_true "the camera stopped capturing after a trigger edge" 30 captured_more

stop_sensor "$launcher"
echo "boot end to end passed"
