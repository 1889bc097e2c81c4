#!/bin/sh
# The sample inspection on a booted sensor: a fresh data root gets the
# default product and the sample (lmsx-sample), the sensor boots and resumes
# inspecting, and each trigger edge through the control interface gives one
# verdict on the outputs and LEDs: pass (pin 1 on, pass LED) while input
# pin 0 is on at the trigger and the tools find what the sample images show,
# fail (pin 2 on, fail LED) while it is off.
# With a product module, its product text and the discovery peer, the sensor
# runs that product and answers discovery with its text.
#   sample-verdict-end-to-end.sh <lmsx-sensor> <install-flash> <build dir> <lmsx-sample> <sample script>
#                                [<product module> <product text> <discovery peer>]
sensor="$1"
install_flash="$2"
build="$3"
sample="$4"
script="$5"
product="${6:-}"
product_text="${7:-}"
discovery_peer="${8:-}"
. "$(dirname "$0")/../platform/sim/tests/sensor-test.sh"

boot_sample_sensor "$sensor" "$install_flash" "$build" "$sample" "$script" "$product"
grep -q "sample inspection 1 laid out" "$log" || fail "lmsx-sample said something else"
if [ -n "$product" ]; then
    grep -q "install-flash: $product ($product_text," "$log" || fail "install-flash did not install $product"
    own=$(free_loopback_address)
    mac=$(tr a-f A-F <"$root/nvram/enetaddr" 2>/dev/null)
    # The responder starts late in the boot; the first broadcasts may come early.
    discovered() {
        timeout "$peer_guard" python3 "$discovery_peer" 19990 "$own" product "$address" "$mac" "$product_text" >>"$log" 2>&1
    }
    until_true "discovery did not answer with the product \"$product_text\"" 30 discovered
fi

ctl() { "$sensor" --data-root "$root" ctl "$@" 2>&1 || fail "ctl $*: $reply"; }
outputs() { reply=$(ctl outputs); echo "$reply" | sed -n 's/^ok outputs=\(0x[0-9A-F]*\).*/\1/p'; }
leds() { reply=$(ctl leds); echo "$reply" | sed -n 's/^ok \(pass=[01] fail=[01]\).*/\1/p'; }

# verdict <input level> <outputs> <leds>: sets input pin 0, triggers until
# the outputs and LEDs show the verdict (the first triggers may come before
# the inspection runs, and are ignored then).
verdict() {
    ctl input 0 "$1" >/dev/null
    want_outputs=$2
    want_leds=$3
    shows() {
        ctl trigger >/dev/null
        sleep 0.2
        [ "$(outputs)" = "$want_outputs" ] && [ "$(leds)" = "$want_leds" ]
    }
    until_true "input $1: outputs $(outputs), LEDs $(leds); expected $want_outputs, $want_leds" 60 shows
}

verdict 1 0x02 "pass=1 fail=0"
verdict 0 0x04 "pass=0 fail=1"
verdict 1 0x02 "pass=1 fail=0"

# Both sample images pass while the input is on: the tools find what each
# shows, the second one moved (each image twice; a failing one turns the
# fail output on).
ctl input 0 1 >/dev/null
for n in 1 2 3 4; do
    ctl trigger >/dev/null
    sleep 1
    [ "$(outputs)" = 0x02 ] || fail "trigger $n with the input on: outputs $(outputs), LEDs $(leds)"
done

# One trigger, one verdict: with the input off the next trigger fails.
ctl input 0 0 >/dev/null
ctl trigger >/dev/null
fails() { [ "$(outputs)" = 0x04 ]; }
until_true "a single trigger gave no fail" 10 fails

stop_sensor "$launcher"
echo "sample inspection end to end passed"
