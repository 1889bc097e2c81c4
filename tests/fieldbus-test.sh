# Sourced by the fieldbus end-to-end scripts, after sensor-test.sh: the
# client's interpreter.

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
