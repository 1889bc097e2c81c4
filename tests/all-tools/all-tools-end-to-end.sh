#!/bin/sh
# Every tool type in one inspection on a booted sensor with the 752x480
# colour head: a fresh data root gets the firmware, the scene, the script and
# a free TCP port as comm port ip1 (lmsx-all-tools-root); a python3 receiver
# connects to that port, each trigger edge through the control interface
# runs the tools once, and the first record the communication tool sends
# must agree with the scene (all_tools_record.py).
#   all-tools-end-to-end.sh <lmsx-sensor> <install-flash> <build dir> <lmsx-all-tools-root> <script>
sensor="$1"
install_flash="$2"
build="$3"
layout="$4"
script="$5"
here=$(dirname "$0")
. "$here/../../platform/sim/tests/sensor-test.sh"
facts="$root.facts"
received="$root.received"
trap 'cleanup; rm -f "$facts" "$received"' EXIT

# A free TCP port inside the range the comm ports accept.
port=$(free_tcp_port 10000) || fail "no free TCP port"

"$install_flash" "$build" "$root" R8Quay R8Type11 >"$log" 2>&1 || fail "install-flash failed"
echo micron752-colour >"$root/imager-head"
"$layout" "$root" "$script" "$port" "$facts" >>"$log" 2>&1
status=$?
[ "$status" -ne 77 ] || { echo "SKIP: ImageMagick or DejaVu Sans Mono missing"; exit 77; }
[ "$status" -eq 0 ] || fail "lmsx-all-tools-root failed"

start_sensor "$sensor"

# The receiver waits up to 90 s for the first record and ends at its CR LF.
python3 "$here/../../firmware/tools/output/tests/peers/comm_port_peer.py" tcp "$address:$port" 100000 90 1 0d0a >"$received" &
peer=$!
started="$started $peer"
peer_ready() { grep -q '^ready$' "$received"; }
until_true "the receiver never connected to port $port" 30 peer_ready

# Triggers until a record came (triggers before the inspection runs, or
# before the port took the receiver, give none).
record_came() { [ "$(wc -l <"$received")" -ge 2 ]; }
tries=0
until record_came; do
    tries=$((tries + 1))
    [ "$tries" -le 30 ] || fail "no record on port $port after 30 triggers"
    "$sensor" --data-root "$root" ctl trigger >/dev/null 2>&1 || fail "ctl trigger failed"
    waited=0
    while [ "$waited" -lt 20 ] && ! record_came; do
        sleep 0.2
        waited=$((waited + 1))
    done
done
peer_done() { ! alive "$peer"; }
until_true "the receiver did not finish" 30 peer_done

python3 "$here/all_tools_record.py" "$facts" "$(tail -n 1 "$received")" || fail "the record disagrees with the scene"

stop_sensor "$launcher"
echo "every tool end to end passed"
