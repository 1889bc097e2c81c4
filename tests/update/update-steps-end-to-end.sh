#!/bin/sh
# The update's steps against a booted sensor with media made from this build
# (one with the board's own boot ROM, one with a newer one), stored
# inspections laid out in the older format converted and read back by GNU tar
# and tclsh8.6, and the time of the engine's transfer beside curl putting the
# same files.
#   update-steps-end-to-end.sh <lmsx-sensor> <install-flash script> <build dir> <media script>
#                              <test program> <conversion peer> <conversion check>
sensor="$1"
install_flash="$2"
build="$3"
make_media="$4"
program="$5"
conversion_peer="$6"
conversion_check="$7"
. "$(dirname "$0")/../../platform/sim/tests/sensor-test.sh"
. "$(dirname "$0")/curl-put.sh"
for tool in curl tar tclsh8.6; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
# The conversion peer's layout of older inspections and its checks of the result.
peer() {
    python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import conversion_peer as c
'"$1"'
for f in c.failures: print("FAIL: " + f)
sys.exit(1 if c.failures else 0)' "$(dirname "$conversion_peer")" "$root" "$conversion_check"
}

media_same="$root.media-same"
media_new="$root.media-new"
trap 'rm -rf "$media_same" "$media_new"; cleanup' EXIT
"$make_media" "$build" "$media_same" >>"$log" 2>&1 || fail "make-update-media failed"
"$make_media" --boot-rom-version 3.1.4 "$build" "$media_new" >>"$log" 2>&1 || fail "make-update-media failed"

boot_sensor_with_shell_and_ftp "$sensor" "$install_flash" "$build"

peer 'c.lay_out_older_inspections(sys.argv[2])' || fail "the older inspections could not be laid out"
output="$root.steps"
LMSX_SENSOR_ADDRESS=$address LMSX_SENSOR_ROOT=$root LMSX_SENSOR_SHELL_PORT=$shell_port \
    LMSX_SENSOR_FTP_PORT=$ftp_port LMSX_MEDIA_SAME=$media_same LMSX_MEDIA_NEW=$media_new \
    timeout "$program_guard" "$program" >"$output" 2>&1 || { cat "$output"; rm -f "$output"; fail "the update steps failed"; }
grep "engine transfer" "$output"
rm -f "$output"
peer 'c.containers_hold_the_scripts(sys.argv[2], sys.argv[3])' ||
    fail "the converted inspections do not read back"

curl_put_media "$media_new/R8Platform/R8QUAY" "$address" "$ftp_port"

stop_sensor "$launcher"
echo "update steps end to end passed"
