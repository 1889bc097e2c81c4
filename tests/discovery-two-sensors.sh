#!/bin/sh
# Two sensors booted on two fresh data roots make two different Ethernet
# addresses; on two loopback addresses of one machine they are both found by
# one discovery broadcast; a SETY naming one of them (by its Ethernet address)
# renames it and reboots it, and the other answers on unchanged.
#   discovery-two-sensors.sh <lmsx-sensor> <install-flash script> <build dir> <discovery peer>
sensor="$1"
install_flash="$2"
build="$3"
peer="$4"
. "$(dirname "$0")/../platform/sim/tests/sensor-test.sh"
. "$(dirname "$0")/two-sensors.sh"
boot_two_sensors "$sensor" "$install_flash" "$build"

# The addresses the fresh roots made at their first start, as discovery writes them.
for r in "$root" "$root2"; do
    [ -s "$r/nvram/enetaddr" ] || fail "$r kept no Ethernet address"
done
mac1=$(tr a-f A-F <"$root/nvram/enetaddr")
mac2=$(tr a-f A-F <"$root2/nvram/enetaddr")
echo "Ethernet addresses $mac1 and $mac2" >>"$log"
[ "$mac1" != "$mac2" ] || fail "two fresh data roots made one Ethernet address $mac1"
for mac in "$mac1" "$mac2"; do
    case "$mac" in
    ?[26AE]:*) ;;
    *) fail "$mac is not a locally administered unicast address" ;;
    esac
done

discover() {
    timeout "$peer_guard" python3 "$peer" 19990 "$own" "$@" >>"$log" 2>&1
}
# The responders start late in the boot; the first broadcasts may come early.
tries=0
until discover two "$address" "$mac1" "$address2" "$mac2"; do
    tries=$((tries + 1))
    [ "$tries" -lt 15 ] || fail "no DISC found both sensors in 15 tries"
    sleep 1
done

discover sety "$address" "$mac1" renamed "$address" 255.255.255.0 0.0.0.0 || fail "the SETY was not answered"
rebooted() { ! alive "$first"; }
until_true "the renamed sensor did not reboot within 30 s" 30 rebooted
wait "$first"
status=$?
[ "$status" -eq 75 ] || fail "the renamed sensor ended with status $status, not the reboot code 75"
grep -aq "tn=renamed" "$root/nvram/nvram.bin" || fail "the new name is not in the boot line"
alive "$second" || fail "the SETY for the first sensor ended the other one too"
! grep -aq "tn=renamed" "$root2/nvram/nvram.bin" 2>/dev/null || fail "the SETY for the first sensor renamed the other one"
# A datagram may be lost on a loaded machine: a few broadcasts, as a PC sends them.
tries=0
until discover disc "$address2" "$mac2" lmsx; do
    tries=$((tries + 1))
    [ "$tries" -lt 5 ] || fail "the other sensor stopped answering"
    sleep 1
done

kill -TERM "$second"
wait "$second"
echo "discovery of two sensors passed"
