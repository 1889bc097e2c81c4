#!/bin/sh
# The Modbus/TCP server of a booted sensor running the sample inspection,
# against third-party clients: mbpoll for the register map's bounds and
# writes, pymodbus for the discrete-input packing, the exception-status
# counter, an odd coil value and a PLC trigger whose inspection shows in the
# input registers.
#   fieldbus-modbus-end-to-end.sh <lmsx-sensor> <install-flash> <build dir> <lmsx-sample> <sample script> <modbus peer>
sensor="$1"
install_flash="$2"
build="$3"
sample="$4"
script="$5"
peer="$6"
. "$(dirname "$0")/../platform/sim/tests/sensor-test.sh"
. "$(dirname "$0")/fieldbus-test.sh"

command -v mbpoll >/dev/null || { echo "SKIP: mbpoll is not installed"; exit 77; }
python_with pymodbus
boot_sample_sensor "$sensor" "$install_flash" "$build" "$sample" "$script"

# 502, or 8502 where the process may not bind it.
modbus_listens() { port_listens 502 || port_listens 8502; }
until_true "no Modbus/TCP listener within 60 s" 60 modbus_listens
port=502
port_listens 502 || port=8502

poll() { timeout 30 mbpoll -1 -0 -o 10 -p "$port" "$@" "$address" 2>&1; }
out=$(poll -t 3 -r 954 -c 6) || fail "mbpoll input registers 955-960: $out"
out=$(poll -t 3 -r 955 -c 6) && fail "mbpoll input registers 956-961 were served: $out"
echo "$out" | grep -qi "illegal data address" || fail "input registers 956-961: $out"
out=$(timeout 30 mbpoll -1 -0 -o 10 -p "$port" -t 4 -r 999 "$address" 4660 2>&1) || fail "mbpoll write 1000: $out"
out=$(poll -t 4:hex -r 999) || fail "mbpoll read 1000: $out"
echo "$out" | grep -q "0x1234" || fail "holding register 1000 reads: $out"
out=$(timeout 30 mbpoll -1 -0 -o 10 -p "$port" -t 4 -r 1000 "$address" 1 2>&1) && fail "holding 1001 was written: $out"
echo "$out" | grep -qi "illegal data address" || fail "holding register 1001: $out"

"$sensor" --data-root "$root" ctl input 0 1 >/dev/null 2>&1 || fail "ctl input failed"
for scenario in limits bits status odd-coil trigger; do
    out=$(timeout "$peer_guard" "$python" "$peer" "$address" "$port" "$scenario" 2>&1) || fail "modbus peer $scenario: $out"
done

stop_sensor "$launcher"
echo "Modbus/TCP end to end passed"
