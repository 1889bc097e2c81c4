#!/bin/sh
# A stop that is done ends the sensor with status 0 however long the process
# then takes to end (a sanitized build's leak scan; here a wait the test asks
# for, longer than the stop deadline), and a second stop signal in that time
# does not bring the deadline back.
#   stop-then-slow-exit.sh <path of lmsx-sensor>
sensor="$1"
. "$(dirname "$0")/sensor-test.sh"

# Three times the sensor's 3 s stop deadline: the second signal comes well
# before the end, even on a busy machine.
LMSX_SIM_EXIT_DELAY=9 "$sensor" --once --data-root "$root" >"$log" 2>&1 &
pid=$!
started=$pid
until_true "no control socket after 60 s" 60 socket_there
kill -TERM "$pid"
stop_done() { grep -q "^lmsx-sensor: the stop is done" "$log"; }
until_true "the stop was not done 30 s after SIGTERM" 30 stop_done
kill -INT "$pid"
ended() { ! alive "$pid"; }
until_true "the sensor still ran 60 s after its stop was done" 60 ended
wait "$pid"
status=$?
grep -q "the stop did not finish in time" "$log" && fail "a stop that was done was taken for an overdue one"
[ "$status" -eq 0 ] || fail "the sensor ended with status $status after a stop that was done"
grep -q "^lmsx-sensor: stopping (Terminated)$" "$log" || fail "the log lacks the stop's line"
echo "stop then slow exit passed"
