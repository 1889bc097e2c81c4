#!/bin/sh
# A sensor under its launcher is named lmsx-sensor, replaces stale serial
# links and removes the temporaries of writes a kill cut short at start (those
# its record names, on every volume: a user's files that end in ".tmp", or
# are named like its temporaries, stay), and
# ends when its launcher is killed, taking its links and control socket with
# it and leaving the data root free for the next sensor.
#   launcher-death.sh <path of lmsx-sensor>
sensor="$1"
. "$(dirname "$0")/sensor-test.sh"

sensor_ended() { ! alive "$child"; }

# Links left by a sensor that was killed point at pseudo-terminals it no longer holds.
ln -s /dev/pts/stale-one "$root/tyCo0"
ln -s /dev/pts/stale-two "$root/tyCo1"
# Writes through a temporary that a kill cut short, beside the files they
# replace, each in the record of the data root as the sensor recorded it
# ("<device> <inode> <sensor name>"), and a user's files whose names end in
# ".tmp" or are spelt as the temporaries are, which no record names.
stale_temporaries="Tffs0/InspRoot/.lmsx~00000000deadbeef.tmp Tffs0/.lmsx~0123456789abcdef.tmp host/.lmsx~fedcba9876543210.tmp"
users_files="Tffs0/user-notes.tmp Tffs0/InspRoot/Insp0002.ins.tmp host/unpacked.tmp Tffs0/.lmsx~1111111111111111.tmp"
mkdir -p "$root/Tffs0/InspRoot" "$root/host"
echo kept >"$root/Tffs0/InspRoot/Insp0002.ins"
for stale in $stale_temporaries; do
    echo torn >"$root/$stale"
    case "$stale" in
    host/*) name="host:${stale#host/}" ;;
    *) name="/$stale" ;;
    esac
    echo "$(stat -c '%d %i' "$root/$stale") $name" >>"$root/.temporaries"
done
for file in $users_files; do echo "the user's" >"$root/$file"; done

"$sensor" --data-root "$root" >"$log" 2>&1 &
launcher=$!
started=$launcher
until_true "no control socket after 60 s" 60 socket_there
child=$(child_of "$launcher") || fail "the launcher has no sensor process"
started="$launcher $child"

[ "$(cat "/proc/$child/comm")" = lmsx-sensor ] || fail "the sensor is named '$(cat "/proc/$child/comm")'"
for link in tyCo0 tyCo1; do
    target=$(readlink "$root/$link")
    case "$target" in
    /dev/pts/stale-*) fail "$link still points at $target" ;;
    /dev/*) [ -c "$target" ] || fail "$link points at $target, no terminal" ;;
    *) fail "$link points at '$target'" ;;
    esac
done
for stale in $stale_temporaries; do
    [ ! -e "$root/$stale" ] || fail "the stale temporary $stale survived the start"
done
for file in $users_files; do
    [ "$(cat "$root/$file")" = "the user's" ] || fail "the user's $file did not survive the start"
done
[ "$(cat "$root/Tffs0/InspRoot/Insp0002.ins")" = kept ] || fail "the file beside a stale temporary changed"

kill -KILL "$launcher"
wait "$launcher" 2>/dev/null
until_true "the sensor outlived its launcher by 20 s" 20 sensor_ended
links_gone || fail "the serial links outlived the sensor"
[ ! -e "$root/ctl.sock" ] || fail "the control socket outlived the sensor"

# The data root is free: a sensor starts on it, and a plain stop removes its links too.
"$sensor" --once --data-root "$root" >>"$log" 2>&1 &
again=$!
started="$child $again"
until_true "the next sensor did not start within 60 s" 60 socket_there
[ -L "$root/tyCo0" ] || fail "the next sensor made no serial link"
kill -TERM "$again"
wait "$again"
status=$?
[ "$status" -eq 0 ] || fail "the next sensor stopped with status $status"
links_gone || fail "the serial links outlived a stopped sensor"
echo "launcher death passed"
