#!/bin/sh
# A sensor started with --once on a fresh data root (no firmware on its flash)
# tells its console so, answers `lmsx-sensor ctl` on its control socket, and
# a stopped sensor leaves no socket behind.
#   control-round-trip.sh <path of lmsx-sensor>
sensor="$1"
. "$(dirname "$0")/sensor-test.sh"
"$sensor" --once --data-root "$root" >"$log" 2>&1 &
pid=$!
started=$pid

sensor_up() {
    kill -0 "$pid" 2>/dev/null || fail "the sensor ended before its control socket appeared"
    socket_there
}
until_true "no control socket after 60 s" 60 sensor_up
# The launcher's lines reach the log at its flush, which may come after the socket.
binds_own_address() { grep -q "the sensor's servers bind $address\$" "$log"; }
until_true "the sensor does not bind its own address $address" 10 binds_own_address
# The flash holds no firmware: the console (serial device 0, whose other end
# keeps what it was sent until read) says so, not only standard output.
timeout 60 grep -q -m 1 "^lmsx-sensor: no firmware on flash" "$root/tyCo0" ||
    fail "the console $root/tyCo0 does not say that the flash holds no firmware"

# expect <exit status> <reply pattern> <command words...>
expect() {
    want_status=$1
    pattern=$2
    shift 2
    reply=$("$sensor" --data-root "$root" ctl "$@" 2>&1)
    status=$?
    [ "$status" -eq "$want_status" ] || fail "ctl $*: exit status $status, expected $want_status ($reply)"
    case "$reply" in
    $pattern) ;;
    *) fail "ctl $*: reply '$reply' does not match '$pattern'" ;;
    esac
}

expect 0 "ok pass=0 fail=0 error=1 trigger=0 ready=0 changed=- now=*" leds

# The time base counts from the sensor's start: a minute at most has passed,
# far less than since the host's boot (checked where the host is older).
now=${reply##*now=}
uptime=$(cut -d. -f1 /proc/uptime)
if [ "$uptime" -gt 300 ] && [ "$now" -gt $((33333333 * 120)) ]; then
    fail "now=$now counts from before the sensor's start"
fi
expect 0 "ok outputs=0x00 changed=- now=*" outputs
expect 0 "ok strobe=0 changed=- now=*" strobe
expect 0 "ok imager=ccd640 type=1 size=640x480 id=1" imager
expect 0 "ok captures=[0-9]*" captures
expect 0 "ok" select 5
expect 0 "ok" input 2 1
expect 0 "ok inputs=0x0000282[02] changed=[0-9]* now=*" inputs
before=${reply##*now=}
expect 0 "ok" trigger 5000000
# The edge is high for its 5 s; when this check comes later than that on a
# busy machine, its end is the last change, 5 s or more after the time read
# before the edge.
expect 0 "ok inputs=0x0000282[0-3] changed=[0-9]* now=*" inputs
inputs=${reply#ok inputs=}
inputs=${inputs%% *}
changed=${reply#* changed=}
changed=${changed%% *}
if [ $((inputs & 1)) -eq 0 ] && [ $((changed - before)) -lt $((33333333 * 5)) ]; then
    fail "the trigger input went low within $(((changed - before) / 33333)) ms of the edge, before its 5 s ended ($reply)"
fi
expect 1 "error: unknown command 'bogus'" bogus
expect 1 "error: lines: a number from 0 to 1023" select 2000

# A usage error is told apart from a missing sensor (status 2).
for words in "--bogus" "ctl" "--once ctl leds"; do
    # shellcheck disable=SC2086
    "$sensor" --data-root "$root" $words >/dev/null 2>&1
    status=$?
    [ "$status" -eq 64 ] || fail "lmsx-sensor $words: exit status $status, expected 64"
done

kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "the sensor stopped with status $status"
[ ! -e "$root/ctl.sock" ] || fail "the control socket outlived the sensor"
expect 2 "no sensor answers at *" leds
echo "control round trip passed"
