#!/bin/sh
# Sensors whose flash is damaged, or whose start-up cannot go on, say why and
# keep the platform running, on a product of each line (R8 and Kestrel): the
# last console line says the boot stopped and why, the LEDs (read by the
# board's own bits) show it, the control interface still answers a while
# later. A start-up that stops lights the error LED; a boot that stops before
# the firmware runs leaves the LEDs as the board powers on. A damaged
# camera-head image of the Kestrel head leaves no partial file behind; the
# boot goes on without it, and the running sensor's error LED is dark. The
# cases boot side by side, four at a time.
#   boot-damaged-flash.sh <lmsx-sensor> <install-flash script> <build dir>
sensor="$1"
install_flash="$2"
build="$3"
. "$(dirname "$0")/../platform/sim/tests/sensor-test.sh"

parallel=4
loader_stopped='^lmsx-sensor: the boot stopped (smartLoader returned -1;'
startup_stopped='^lmsx-sensor: the boot stopped (the start-up stopped: '
started_line='^lmsx-sensor: firmware started$'

# What `ctl leds` answers (case patterns). A start-up that stopped lit the
# error LED. A sensor that runs set its LEDs (they have a change time): no
# error, no verdict, and, free-running in the default immediate trigger
# mode, never waiting for a trigger, so not ready.
leds_error='ok * error=1 *'
leds_running='ok pass=0 fail=0 error=0 trigger=0 ready=0 changed=[0-9]*'
# Nothing of the firmware ran: the board's power-on state, with the R8
# board's active-low error LED lit and every LED of the Kestrel board dark.
leds_r8_power_on='ok pass=0 fail=0 error=1 trigger=0 ready=0 *'
leds_kestrel_power_on='ok pass=0 fail=0 error=0 trigger=0 ready=0 *'

# Damage done to a case's flash volume ($flash), the file named case-blind.
on_flash() { find "$flash" -maxdepth 1 -iname "$1" -print -quit; }
missing() { rm -f "$(on_flash "$1")"; }
empty() { : >"$(on_flash "$1")"; }
plain() { printf 'not gzip data\n' >"$(on_flash "$1")"; }
truncated() {
    file=$(on_flash "$1")
    size=$(wc -c <"$file")
    head -c $((size / 2)) "$file" >"$file.part" && mv "$file.part" "$file"
}
# The gzip header kept, everything after its tenth byte zero.
zeroed() {
    file=$(on_flash "$1")
    size=$(wc -c <"$file")
    { head -c 10 "$file"; head -c $((size - 10)) /dev/zero; } >"$file.part" && mv "$file.part" "$file"
}
# One byte in the middle of the compressed data changed.
corrupt() {
    file=$(on_flash "$1")
    size=$(wc -c <"$file")
    printf '\125' | dd of="$file" bs=1 seek=$((size / 2)) conv=notrunc 2>/dev/null
}
without_key() { sed -i "/^$1=/d" "$(on_flash HWConfig.KEY)"; }
config_ini() { printf '[InspectionFormat]\ntype=%s\n[ConversionStatus]\nstatus=%s\n' "$1" "$2" >"$flash/Config/Config.ini"; }
no_config_ini() { rm -f "$flash/Config/Config.ini"; }
nothing() { :; }

# run_case <name> <product> <hardware id> <imager head> <expected last line> <LEDs> <RAM-disk file> <damage...>:
# boots one damaged data root and writes what went wrong, if anything, to
# $root/<name>.failed. The LEDs are a pattern of `ctl leds`'s answer; the
# RAM-disk file ("-" for none) is one that the damaged flash file must not
# leave behind.
run_case() {
    name=$1 product=$2 hardware_id=$3 head=$4 expected=$5 want_leds=$6 partial=$7
    shift 7
    data=$root/$name
    flash=$data/Tffs0
    # In the case's subshell, sensor-test.sh's helpers report into the case's
    # log and fail the case alone.
    log=$data.log
    mkdir -p "$data"
    fail() {
        {
            echo "$name: $*"
            echo "--- $name: sensor output:"
            cat "$log"
        } >"$root/$name.failed"
        [ -z "${pid:-}" ] || kill -KILL "$pid" 2>/dev/null
        exit 1
    }
    "$install_flash" "$build" "$data" "$product" "$hardware_id" >"$log" 2>&1 || fail "install-flash failed"
    free_loopback_address >"$data/ip-address"
    printf 'port=0\n' >"$data/shell.conf"
    printf 'port=0\n' >"$data/ftp.conf"
    echo "$head" >"$data/imager-head"
    "$@" || fail "the damage could not be done"

    "$sensor" --once --data-root "$data" >>"$log" 2>&1 &
    pid=$!
    echo "$pid" >"$data.pid"
    boot_ended() {
        grep -q -e "$loader_stopped" -e "$startup_stopped" -e "$started_line" -e '^lmsx-sensor: no firmware on flash' \
            "$log" && return 0
        alive "$pid" || fail "the sensor ended while booting"
        return 1
    }
    until_true "the boot came to no end within 180 s" 180 boot_ended
    # Firmware tasks that ran without their hardware ended the sensor seconds later.
    sleep 2
    alive "$pid" || fail "the sensor ended after its boot"
    last=$(grep -v '^$' "$log" | tail -n 1)
    echo "$last" | grep -q -e "$expected" || fail "the last console line is not '$expected' but '$last'"
    leds=$("$sensor" --data-root "$data" ctl leds) || fail "ctl leds: $leds"
    # Nothing the loader could not decompress whole is left for the hardware layer.
    [ "$partial" = - ] || [ ! -e "$data/RamDisk0/$partial" ] || fail "a partial $partial is left on the RAM disk"
    # shellcheck disable=SC2254 # the expected LEDs are a pattern
    case $leds in
    $want_leds) ;;
    *) fail "the LEDs read '$leds', not '$want_leds'" ;;
    esac
    stop_sensor "$pid"
}

cases() {
    for line in "R8Quay R8Type4 ccd640 GeoPatFindSony.gz R8Type99" \
        "KestrelColor KestrelType3 kestrel-micron752-colour KestrelColorFpga.gz KestrelType99"; do
        set -- $line
        product=$1 id=$2 head=$3 fpga=$4 other_id=$5
        power_on=$leds_r8_power_on
        [ "$product" != KestrelColor ] || power_on=$leds_kestrel_power_on
        cat <<CASES
$product-no-loader|$product|$id|$head|^lmsx-sensor: no firmware on flash|$power_on|-|missing Modloader.gz
$product-no-hardware-key|$product|$id|$head|$loader_stopped|$power_on|-|missing HWConfig.KEY
$product-no-hardware-id|$product|$id|$head|$loader_stopped|$power_on|-|without_key Resource.HardwareID
$product-module-truncated|$product|$id|$head|$loader_stopped|$power_on|-|truncated $product.gz
$product-module-corrupt|$product|$id|$head|$loader_stopped|$power_on|-|corrupt icDM_lib.gz
$product-module-empty|$product|$id|$head|$loader_stopped|$power_on|-|empty icL_lib.gz
$product-module-plain|$product|$id|$head|$loader_stopped|$power_on|-|plain icDecPDF417.gz
$product-module-missing|$product|$id|$head|$loader_stopped|$power_on|-|missing tclsh.gz
$product-fpga-missing|$product|$id|$head|${startup_stopped}camera hardware not available)|$leds_error|FPGA.rbf|missing $fpga
$product-fpga-zeroed|$product|$id|$head|${startup_stopped}camera hardware not available)|$leds_error|FPGA.rbf|zeroed $fpga
$product-fpga-truncated|$product|$id|$head|${startup_stopped}camera hardware not available)|$leds_error|FPGA.rbf|truncated $fpga
$product-other-board|$product|$other_id|$head|${startup_stopped}ProductManager::LockConfiguration() Failed)|$leds_error|-|nothing
$product-no-hardware-version|$product|$id|$head|${startup_stopped}HWCONFIG.KEY Missing 'Resource.HardwareVersion')|$leds_error|-|without_key Resource.HardwareVersion
$product-no-config-ini|$product|$id|$head|${startup_stopped}Config.ini file is not valid)|$leds_error|-|no_config_ini
$product-conversion-running|$product|$id|$head|${startup_stopped}Config.ini file is not valid)|$leds_error|-|config_ini INS 2
$product-format-lower-case|$product|$id|$head|${startup_stopped}Config.ini file is not valid)|$leds_error|-|config_ini ins 3
CASES
    done
    # The Kestrel head's images are used only to reprogram a head of another
    # version: the sensor starts without them.
    for damaged in "HeadBoot zeroed" "HbMicron truncated"; do
        set -- $damaged
        echo "KestrelColor-$1-$2|KestrelColor|KestrelType3|kestrel-micron752-colour|$started_line|$leds_running|$1.rbf|$2 $1.gz"
    done
}

# The sensors started in the cases' subshells end with the test, however it ends.
trap 'for file in "$root"/*.pid; do [ -f "$file" ] && kill -KILL "$(cat "$file")" 2>/dev/null; done; cleanup' EXIT

# How many of the cases' subshells (pids in $running) are still there.
still_running() {
    count=0
    for job in $running; do
        ! alive "$job" || count=$((count + 1))
    done
    echo "$count"
}

cases >"$root/cases"
running=""
while IFS='|' read -r name product id head expected want_leds partial damage; do
    while [ "$(still_running)" -ge "$parallel" ]; do
        sleep 0.2
    done
    # shellcheck disable=SC2086 # the damage is a command and its words
    run_case "$name" "$product" "$id" "$head" "$expected" "$want_leds" "$partial" $damage </dev/null &
    running="$running $!"
done <"$root/cases"
wait

failures=$(find "$root" -maxdepth 1 -name '*.failed' | sort)
if [ -n "$failures" ]; then
    cat $failures
    echo "FAIL: $(echo "$failures" | wc -l) of $(wc -l <"$root/cases") cases"
    exit 1
fi
echo "boot with damaged flash passed"
