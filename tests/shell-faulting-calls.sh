#!/bin/sh
# Hostile calls in the target shell of a sensor booted with the sample
# inspection, one table of the fault peer's: after each call the sessions
# and the inspection go on. After a row that ends with a stop, SIGTERM (or
# kill -9 of the launcher) must end launcher and sensor (SIGTERM within the
# sensor's own stop deadline: status 0), with no serial link left behind, and the next rows run on a new sensor started on
# the same data root (after the last row too). A row that fails leaves its sensor to be killed: the
# next rows get a fresh one, so that each row's result is its own.
#   shell-faulting-calls.sh <lmsx-sensor> <install-flash> <build dir> <lmsx-sample> <sample script> <fault peer> <table>
sensor="$1"
install_flash="$2"
build="$3"
sample="$4"
script="$5"
peer="$6"
table="$7"
. "$(dirname "$0")/../platform/sim/tests/sensor-test.sh"

ulimit -c 0  # a row that crashes the sensor leaves no core file
# A hang guard: the sensor's stop deadline is its own (it exits with status 1
# when its stop ran over), and a busy machine only makes the ending slow.
STOP_SECONDS=60
failed=""
problem() {
    echo "FAIL: $*"
    failed=1
}

"$install_flash" "$build" "$root" >>"$log" 2>&1 || fail "install-flash failed"
"$sample" "$root" "$script" >>"$log" 2>&1 || fail "lmsx-sample failed"
printf 'port=0\n' >"$root/shell.conf"

# boot: starts a sensor on the data root and waits until its firmware has
# started; sets $launcher, $child and $shell_port. Every boot adds one
# "firmware started" line to the log.
boots=0
boot() {
    boots=$((boots + 1))
    "$sensor" --data-root "$root" >>"$log" 2>&1 &
    launcher=$!
    started="$started $launcher"
    booted() {
        alive "$launcher" || fail "sensor $boots ended while booting"
        ! grep -q "the boot stopped" "$log" || fail "the boot stopped"
        [ "$(grep -c "lmsx-sensor: firmware started" "$log")" -ge "$boots" ]
    }
    until_true "sensor $boots: no 'firmware started' within 180 s" 180 booted
    child=$(child_of "$launcher") || fail "the launcher has no sensor process"
    started="$started $child"
    shell_port=$(sed -n 's/^lmsx-sensor: telnet shell on port \([0-9]*\)$/\1/p' "$log" | tail -n 1)
    [ -n "$shell_port" ] || fail "the sensor names no telnet port"
}

both_ended() { ! alive "$launcher" && ! alive "$child"; }
child_ended() { ! alive "$child"; }

# ended_within <seconds> <test>: whether the test comes true within that
# many seconds of wall time.
ended_within() {
    deadline=$(($(date +%s%N) + $1 * 1000000000))
    until $2; do
        [ "$(date +%s%N)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# The end of a sensor whatever it is doing, so that the next can start.
kill_sensor() {
    kill -KILL "$launcher" "$child" 2>/dev/null
    wait "$launcher" 2>/dev/null
    until_true "the killed sensor did not end" 30 both_ended
}

stop_with_term() {
    kill -TERM "$launcher"
    began=$(date +%s%N)
    if ! ended_within "$STOP_SECONDS" both_ended; then
        problem "$1: launcher and sensor still alive $STOP_SECONDS s after SIGTERM"
        kill_sensor
        return
    fi
    wait "$launcher"
    status=$?
    echo "$1: the sensor ended $((($(date +%s%N) - began) / 1000000)) ms after SIGTERM"
    [ "$status" -eq 0 ] || problem "$1: the sensor stopped with status $status"
    links_gone || problem "$1: the serial links outlived the stopped sensor"
}

stop_with_kill() {
    kill -KILL "$launcher"
    wait "$launcher" 2>/dev/null
    if ! ended_within "$STOP_SECONDS" child_ended; then
        problem "$1: the sensor outlived its launcher's kill -9 by $STOP_SECONDS s"
        kill_sensor
        return
    fi
    links_gone || problem "$1: the serial links outlived the sensor"
}

row=0
while :; do
    boot
    report=$(python3 "$peer" "$address" "$shell_port" "$sensor" "$root" "$table" "$row")
    echo "$report"
    echo "$report" | grep -q "^FAIL:" && failed=1
    last=$(echo "$report" | grep "^next [0-9]* [a-z]*" | tail -n 1)
    next=$(echo "$last" | cut -d " " -f 2)
    end=$(echo "$last" | cut -d " " -f 3)
    what="after $(echo "$last" | cut -d " " -f 4-)"
    case "$end" in
    done) break ;;
    term) stop_with_term "$what" ;;
    kill) stop_with_kill "$what" ;;
    restart) kill_sensor ;;
    *) fail "the fault peer ended without saying where" ;;
    esac
    [ "$next" -gt "$row" ] || fail "the fault peer ran no row on sensor $boots"
    row=$next
done
[ -z "$failed" ] || fail "hostile calls of table $table left the sensor unusable"
stop_sensor "$launcher"
echo "hostile shell calls of table $table passed"
