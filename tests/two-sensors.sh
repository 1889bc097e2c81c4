# Sourced after platform/sim/tests/sensor-test.sh by the scripts that boot two
# sensors: a second data root ($root2, log $log2) on its own loopback address
# ($address2), and a loopback address for the script's own peer ($own).
root2=$(mktemp -d /tmp/lmsx-sim-XXXXXX)
log2="$root2.log"
trap 'cleanup; rm -rf "$root2" "$log2"' EXIT
address2=$(free_loopback_address)
own=$(free_loopback_address)
[ -n "$address2" ] && [ -n "$own" ] || fail "no free loopback address"
[ "$address2" != "$address" ] || fail "the two sensors were given one address"
echo "$address2" >"$root2/ip-address"

both_started() {
    firmware_started "$first" && alive "$second" && grep -q "lmsx-sensor: firmware started" "$log2"
}

# boot_two_sensors <lmsx-sensor> <install-flash script> <build dir> [<MAC 1> <MAC 2>]:
# installs the build's firmware in both roots, starts both sensors (pids
# $first and $second) and waits, bounded, until both have started it. Without
# the MACs each fresh root makes its own Ethernet address at its first start.
# The sensors end at their first reboot unless two_sensors_once is set empty.
boot_two_sensors() {
    for r in "$root" "$root2"; do
        "$2" "$3" "$r" >>"$log" 2>&1 || fail "install-flash failed"
        mkdir -p "$r/nvram"
    done
    if [ -n "${4-}" ]; then
        echo "$4" >"$root/nvram/enetaddr"
        echo "$5" >"$root2/nvram/enetaddr"
    fi
    "$1" ${two_sensors_once---once} --data-root "$root" >>"$log" 2>&1 &
    first=$!
    "$1" ${two_sensors_once---once} --data-root "$root2" >"$log2" 2>&1 &
    second=$!
    started="$first $second"
    until_true "the two sensors did not start within 180 s" 180 both_started
}
