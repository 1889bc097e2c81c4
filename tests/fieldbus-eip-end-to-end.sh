#!/bin/sh
# The EtherNet/IP adapter of a booted sensor running the sample inspection,
# against a scanner built on scapy's ENIP layer: the identity with its serial
# number from the Ethernet address, a class-1 connection whose trigger bit
# runs an inspection, and the 18th connection held back.
#   fieldbus-eip-end-to-end.sh <lmsx-sensor> <install-flash> <build dir> <lmsx-sample> <sample script> <eip peer>
sensor="$1"
install_flash="$2"
build="$3"
sample="$4"
script="$5"
peer="$6"
. "$(dirname "$0")/../platform/sim/tests/sensor-test.sh"
. "$(dirname "$0")/fieldbus-test.sh"

python_with scapy.contrib.enipTCP
own=$(free_loopback_address)
[ -n "$own" ] && [ "$own" != "$address" ] || fail "no second loopback address for the scanner"

mkdir -p "$root/nvram"
echo "02:4C:4D:53:58:A1" >"$root/nvram/enetaddr"
boot_sample_sensor "$sensor" "$install_flash" "$build" "$sample" "$script"
eip_listens() { port_listens 44818; }
until_true "no EtherNet/IP listener within 60 s" 60 eip_listens

"$sensor" --data-root "$root" ctl input 0 1 >/dev/null 2>&1 || fail "ctl input failed"
for scenario in "identity 4D5358A1" trigger connections; do
    out=$(timeout "$peer_guard" "$python" "$peer" "$address" "$own" $scenario 2>&1) || fail "eip peer $scenario: $out"
done

stop_sensor "$launcher"
echo "EtherNet/IP end to end passed"
