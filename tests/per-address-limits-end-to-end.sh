#!/bin/sh
# One client address cannot take FTP, telnet or the web from the others, nor
# can a crowd of a few addresses, nor can one guess passwords faster over
# many connections than over one, on a booted sensor: a crowd of idle and
# reopened connections from one loopback address, then one spread over five,
# then guessers from ten addresses that reconnect as soon as they are refused,
# while a client from another logs in and transfers, then guessers of one
# address while a correct login from it gets in, then parallel guessers.
#   per-address-limits-end-to-end.sh <lmsx-sensor> <install-flash> <build dir> <lmsx-sample> <sample script> <peer>
sensor="$1"
install_flash="$2"
build="$3"
sample="$4"
script="$5"
peer="$6"
. "$(dirname "$0")/../platform/sim/tests/sensor-test.sh"

"$install_flash" "$build" "$root" >>"$log" 2>&1 || fail "install-flash failed"
"$sample" "$root" "$script" >>"$log" 2>&1 || fail "lmsx-sample failed"
# Short login time-outs, so that the crowd's connections are closed and reopened meanwhile.
printf 'port=0\nlogin-timeout=3\n' >"$root/ftp.conf"
printf 'port=0\nlogin-timeout=3\n' >"$root/shell.conf"
printf 'pw\n' >"$root/web-password"
start_sensor "$sensor"
ftp_port=$(sed -n 's/^lmsx-sensor: FTP server on port \([0-9]*\)$/\1/p' "$log" | head -n 1)
telnet_port=$(sed -n 's/^lmsx-sensor: telnet shell on port \([0-9]*\)$/\1/p' "$log" | head -n 1)
[ -n "$ftp_port" ] && [ -n "$telnet_port" ] || fail "the sensor names no FTP or telnet port"
web_listens() { port_listens 80 && web_port=80 || { port_listens 8080 && web_port=8080; }; }
until_true "the web server does not listen" 60 web_listens

# Client addresses of their own, beside the sensor's.
crowd=127.3.3.3
other=127.3.3.4
[ "$address" != "$crowd" ] && [ "$address" != "$other" ] || { crowd=127.3.3.5; other=127.3.3.6; }

# A flood of connections does not fill the FTP and telnet listen queues.
for port in "$ftp_port" "$telnet_port"; do
    queue=$(ss -Hltn "sport = :$port" | awk '{ print $3; exit }')
    [ "${queue:-0}" -ge 128 ] || fail "port $port listens with a queue of ${queue:-none}"
done

out=$(python3 "$peer" crowd "$address" "$ftp_port" "$telnet_port" "$web_port" "$crowd" "$other" pw 2>&1) ||
    fail "another address was shut out by a crowd: $out"
out=$(python3 "$peer" spread "$address" "$ftp_port" "$telnet_port" "$web_port" "$crowd" "$other" pw 2>&1) ||
    fail "another address was shut out by a crowd of five: $out"
out=$(python3 "$peer" newcomer "$address" "$ftp_port" "$telnet_port" "$web_port" "$crowd" "$other" pw 2>&1) ||
    fail "guessers from ten addresses shut out another or their own users: $out"
out=$(python3 "$peer" behind "$address" "$ftp_port" "$telnet_port" "$web_port" "$crowd" "$other" pw 2>&1) ||
    fail "guessers shut out a correct login from their own address: $out"
echo "a login behind its address's guessers, got in/tried: $out"
out=$(python3 "$peer" guess "$address" "$ftp_port" "$telnet_port" "$web_port" "$crowd" "$other" pw 2>&1) ||
    fail "parallel guessers outpaced one in sequence: $out"

stop_sensor "$launcher"
echo "per-address limits passed"
