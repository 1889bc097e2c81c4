# Sourced by the fieldbus end-to-end scripts, after sensor-test.sh: the
# client's interpreter and a booted sensor running the sample inspection.

# python_with <module>: sets $python to an interpreter that imports the
# module (Debian's packages may live only in the system's one), or skips.
python_with() {
    python=""
    for candidate in python3 /usr/bin/python3; do
        if "$candidate" -c "import $1" 2>/dev/null; then
            python=$candidate
            return
        fi
    done
    echo "SKIP: python module $1 is not installed"
    exit 77
}

# boot_sample_sensor <lmsx-sensor> <install-flash> <build dir> <lmsx-sample> <sample script>:
# lays out the data root with the sample inspection and boots it; the
# launcher's pid is in $launcher. An Ethernet address may be written to
# $root/nvram/enetaddr before.
boot_sample_sensor() {
    "$2" "$3" "$root" >>"$log" 2>&1 || fail "install-flash failed"
    "$4" "$root" "$5" >>"$log" 2>&1 || fail "lmsx-sample failed"
    "$1" --data-root "$root" >>"$log" 2>&1 &
    launcher=$!
    started=$launcher
    until_true "no 'firmware started' within 180 s" 180 firmware_started "$launcher"
}
