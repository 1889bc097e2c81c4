#!/bin/sh
# scripts/tsan over a build folder of two tests: a program that crashes fails
# its line, one with a data race passes its line, and the run fails, listing
# both reports.
#   tsan-script.sh <scripts/tsan> <probe>
tsan="$1"
probe="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/CTestTestfile.cmake" <<END
add_test(Probe.Crash "$probe" crash)
add_test(Probe.Race "$probe" race)
END
JOBS=2 "$tsan" "$work" >"$work/out" 2>&1
status=$?
cat "$work/out"
failed=""
problem() {
    echo "FAIL: $*"
    failed=1
}
[ "$status" -ne 0 ] || problem "the run passed with a crash and a race in it"
grep -q "Probe.Crash .*Passed" "$work/out" && problem "the crashed program's line passed"
grep -q "1 tests failed out of 2" "$work/out" || problem "not one failed program of two"
grep -q "Probe.Race .*Passed" "$work/out" || problem "a report alone failed its program's line"
grep -q "SUMMARY: ThreadSanitizer: SEGV" "$work/out" || problem "the crash is not among the reports"
grep -q "SUMMARY: ThreadSanitizer: data race" "$work/out" || problem "the race is not among the reports"
[ -z "$failed" ] && echo "PASS"
[ -z "$failed" ]
