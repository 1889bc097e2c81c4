#!/bin/sh
# A sensor started with --once on a fresh data root answers `lmsx-sensor ctl`
# on its control socket, and a stopped sensor leaves no socket behind.
#   control-round-trip.sh <path of lmsx-sensor>
set -u
sensor="$1"
root=$(mktemp -d /tmp/lmsx-ctl-XXXXXX)
log="$root.log"
"$sensor" --once --data-root "$root" >"$log" 2>&1 &
pid=$!

cleanup() {
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rm -rf "$root" "$log"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- sensor output:"
    cat "$log"
    exit 1
}

tries=0
until [ -S "$root/ctl.sock" ]; do
    kill -0 "$pid" 2>/dev/null || fail "the sensor ended before its control socket appeared"
    tries=$((tries + 1))
    [ "$tries" -le 600 ] || fail "no control socket after 60 s"
    sleep 0.1
done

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
expect 0 "ok outputs=0x00 changed=- now=*" outputs
expect 0 "ok strobe=0 changed=- now=*" strobe
expect 0 "ok imager=ccd640 type=1 size=640x480 id=1" imager
expect 0 "ok" select 5
expect 0 "ok" input 2 1
expect 0 "ok" trigger 5000000
expect 0 "ok inputs=0x0000282[13] now=*" inputs
expect 1 "error: unknown command 'bogus'" bogus
expect 1 "error: lines: a number from 0 to 1023" select 2000

kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "the sensor stopped with status $status"
[ ! -e "$root/ctl.sock" ] || fail "the control socket outlived the sensor"
expect 2 "no sensor answers at *" leds
echo "control round trip passed"
