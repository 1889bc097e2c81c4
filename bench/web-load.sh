#!/bin/sh
# The web server's throughput on a booted sensor: the sensor of a build runs
# pinned to one core (default 7), the load generator on others; the home
# page, a table page and a small form.
#   bench/web-load.sh <build dir> [core] [requests]
build=${1:-build/rel}
core=${2:-7}
requests=${3:-5000}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../platform/sim/tests/sensor-test.sh"

"$here/../scripts/install-flash" "$build" "$root" >"$log" 2>&1 || fail "install-flash failed"
start_sensor taskset -c "$core" "$build/platform/sim/lmsx-sensor"
web_listens() { port_listens 80 && port=80 || { port_listens 8080 && port=8080; }; }
until_true "the web server does not listen" 60 web_listens

others=$(python3 -c "import os; print(','.join(str(c) for c in sorted(os.sched_getaffinity(0)) if c != $core))")
taskset -c "$others" python3 "$here/web_load.py" "$address" "$port" --requests "$requests" \
    /index.html /SaveIns.html /form/GetLogCount
status=$?
stop_sensor "$launcher"
exit $status
