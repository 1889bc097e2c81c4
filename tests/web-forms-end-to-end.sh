#!/bin/sh
# The web server and its forms on a booted sensor, with curl as the browser:
# the redirect to the home page, the pages of the table, each form with good
# and bad fields, an upload fetched back byte for byte, a multipart body with
# a quoted boundary and hostile file names, a FIFO where an inspection is
# stored, a page served while many connections sit silent, and stored
# inspections kept whole while their folder is swapped with a link under
# inspection lists and product changes.
#   web-forms-end-to-end.sh <lmsx-sensor> <install-flash> <build dir> <lmsx-sample> <sample script>
sensor="$1"
install_flash="$2"
build="$3"
sample="$4"
script="$5"
. "$(dirname "$0")/../platform/sim/tests/sensor-test.sh"

work="$root/webtest"
mkdir -p "$work"

# The sample exactly as `make run` lays it out.
boot_sample_sensor "$sensor" "$install_flash" "$build" "$sample" "$script"

# Port 80, or 8080 for a process that may not bind it.
web_listens() { port_listens 80 && port=80 || { port_listens 8080 && port=8080; }; }
until_true "the web server does not listen" 60 web_listens
# curl leaves the default port out of the Host header, and the redirect follows it.
base="http://$address:$port"
[ "$port" = 80 ] && base="http://$address"

# Fifty silent connections hold up nobody: a page still comes before the
# 10 s in which each of them may send its request have run out, while the
# server still holds every one of them open.
python3 - "$address" "$port" <<'SILENT' || fail "a GET waited behind silent connections"
import socket, sys, time
address, port = sys.argv[1], int(sys.argv[2])
PATIENCE = 60  # seconds: a hang guard, far beyond the silent connections' time-out
# From two addresses: one alone may hold only its share of the connections.
silent = [socket.create_connection((address, port), timeout=PATIENCE, source_address=(f"127.3.4.{1 + i // 25}", 0))
          for i in range(50)]
begin = time.monotonic()
with socket.create_connection((address, port), timeout=PATIENCE) as client:
    client.sendall(b"GET /index.html HTTP/1.0\r\n\r\n")
    answer = b""
    while chunk := client.recv(4096):
        answer += chunk
took = time.monotonic() - begin

def open_on_the_server(connection):
    connection.setblocking(False)
    try:
        return connection.recv(1) != b""
    except BlockingIOError:
        return True
    except OSError:
        return False

# Had the answer waited for their time-out, the server would have closed them first.
timed_out = sum(not open_on_the_server(connection) for connection in silent)
for connection in silent:
    connection.close()
if not answer.startswith(b"HTTP/1.0 200") or timed_out:
    sys.exit(f"answered {answer[:40]!r} after {took:.1f} s, {timed_out} silent connections closed by then")
SILENT

# code <expected> <curl arguments...>: the answer's status code must be the expected one.
code() {
    want=$1
    shift
    got=$(curl -s -m 20 -o "$work/answer" -w '%{http_code}' "$@") || true
    [ "$got" = "$want" ] || fail "curl $*: status $got, expected $want; answer: $(head -c 300 "$work/answer")"
}

# The home page by redirect, and the pages of the table.
redirect=$(curl -s -m 20 -o /dev/null -w '%{http_code} %{redirect_url}' "$base/")
[ "$redirect" = "302 $base/index.html" ] || fail "/ answered '$redirect'"
code 200 -L "$base/"
grep -q 'href="SaveIns.html"' "$work/answer" || fail "the home page lacks its links"
for page in index.html GetIns.html ProdChange.html SaveIns.html splash.jpg ws_button1.gif; do
    code 200 "$base/$page"
done
code 404 "$base/nothing.html"

code 200 "$base/form/GetInfo"
grep -q "^Sensor Name:  " "$work/answer" || fail "GetInfo lacks the sensor name"
grep -q "^Inspection Location: 1" "$work/answer" || fail "GetInfo does not show inspection 1 running"
code 200 "$base/form/GetInfo.html"
grep -q "<P>System Error: " "$work/answer" || fail "GetInfo.html lacks the system error line"

# An inspection fetched, stored elsewhere and fetched again, byte for byte.
code 200 -D "$work/head" -F location=1 "$base/form/GetIns"
cp "$work/answer" "$work/one.ins"
length=$(sed -n 's/^Content-Length: \([0-9]*\).*/\1/p' "$work/head" | tr -d '\r')
[ "$length" = "$(wc -c <"$work/one.ins")" ] || fail "GetIns announced $length bytes and sent $(wc -c <"$work/one.ins")"
code 200 -F "filedata=@$work/one.ins" -F location=3 "$base/form/SaveIns"
grep -q "saveInspection successful to location 3" "$work/answer" || fail "SaveIns answered $(cat "$work/answer")"
code 200 -d location=3 "$base/form/GetIns"
cmp -s "$work/answer" "$work/one.ins" || fail "the inspection fetched from 3 differs from the one saved"
# The sample restored where it came from, as a web backup and restore does.
code 200 -F "filedata=@$work/one.ins" -F location=1 "$base/form/SaveIns"
code 200 -d location=1 "$base/form/GetIns"
cmp -s "$work/answer" "$work/one.ins" || fail "the sample restored to 1 differs from the one fetched"

# A quoted boundary and a file name full of form syntax.
boundary='quoted b;x'
printf -- '--%s\r\nContent-Disposition: form-data; name="location"\r\n\r\n4\r\n--%s\r\nContent-Disposition: form-data; name="filedata"; filename="a&location=9+%%41.ins"\r\nContent-Type: application/octet-stream\r\n\r\n' \
    "$boundary" "$boundary" >"$work/body"
cat "$work/one.ins" >>"$work/body"
printf -- '\r\n--%s--\r\n' "$boundary" >>"$work/body"
code 200 -H "Content-Type: multipart/form-data; boundary=\"$boundary\"" --data-binary "@$work/body" "$base/form/SaveIns"
grep -q "successful to location 4 " "$work/answer" || fail "the quoted-boundary upload went to: $(cat "$work/answer")"
code 555 -d location=9 "$base/form/GetIns"
code 200 -F 'filedata=@'"$work/one.ins"';filename=x&y=%2541+z.ins' -F 'location=5' "$base/form/SaveIns"
code 200 "$base/form/GetIns?location=5"
cmp -s "$work/answer" "$work/one.ins" || fail "the upload with a hostile file name differs"

# Refusals.
printf 'not an inspection' >"$work/bad.ins"
code 550 -F "filedata=@$work/one.ins" -F location=1000 "$base/form/SaveIns"
code 550 -F "filedata=@$work/one.ins" "$base/form/SaveIns"
code 555 "$base/form/SaveIns?location=6"
code 553 -F "filedata=@$work/bad.ins" -F location=6 "$base/form/SaveIns"
code 555 "$base/form/GetIns?location=6"
code 550 "$base/form/GetIns?location=0"
code 550 "$base/form/GetIns?location=1000"
code 555 "$base/form/GetIns"
code 550 "$base/form/ProdChange?location=77"
code 555 "$base/form/ProdChange"
# A raw zero byte in a posted field is refused as a %00 is: it reads as no number.
{ printf 'location=1'; printf '\000'; printf '1'; } >"$work/zero-byte"
code 555 --data-binary "@$work/zero-byte" "$base/form/GetIns"
code 555 --data-binary "@$work/zero-byte" "$base/form/ProdChange"

# A FIFO where an inspection is stored is refused at once: nothing waits for
# its other end, and another client is answered meanwhile.
mkfifo "$root/Tffs0/InspRoot/Insp0015.ins"
curl -s -m 20 -o /dev/null -w '%{http_code}' "$base/form/GetIns?location=15" >"$work/fifo-code" &
fifo_get=$!
sleep 0.2
code 200 "$base/form/GetInfo"
wait "$fifo_get"
[ "$(cat "$work/fifo-code")" != 200 ] || fail "a FIFO was served as inspection 15"
rm -f "$root/Tffs0/InspRoot/Insp0015.ins"

# The log forms answer from the inspection log.
code 200 "$base/form/GetLogCount"
grep -q "^Log Count:  [0-9]" "$work/answer" || fail "GetLogCount answered $(cat "$work/answer")"
code 200 "$base/form/GetLog"
grep -q "LogStart:" "$work/answer" || fail "GetLog lacks its frame"

# Stored inspections stay whole while their folder is swapped, as fast as
# renames go, with a link out of the volume, under inspection lists on the
# command port (1056) and product changes on the web: a read that cannot
# open answers as for a missing inspection and never replaces the file.
python3 - "$address" "$port" "$root/Tffs0/InspRoot" "$root/decoy" <<'SWAPPED' || fail "a stored inspection changed while its folder was swapped"
import hashlib, os, socket, struct, sys, threading, time
address, port, folder, decoy = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]

def stored():
    return {name: hashlib.sha256(open(os.path.join(folder, name), "rb").read()).hexdigest()
            for name in sorted(os.listdir(folder))}

before = stored()
if len([name for name in before if name.lower().endswith(".ins")]) < 3:
    sys.exit(f"too few stored inspections to watch: {sorted(before)}")
os.mkdir(decoy)
kept, link = folder + ".kept", folder + ".link"
os.symlink(decoy, link)
stop = threading.Event()
counts = {"lists": 0, "changes": 0, "swaps": 0}

def swap():
    while not stop.is_set():
        os.rename(folder, kept)
        os.rename(link, folder)
        os.rename(folder, link)
        os.rename(kept, folder)
        counts["swaps"] += 1

def exactly(connection, count):
    data = b""
    while len(data) < count:
        piece = connection.recv(count - len(data))
        if not piece:
            raise ConnectionError("the command port closed the connection")
        data += piece
    return data

def list_inspections():
    with socket.create_connection((address, 24000), timeout=20) as connection:
        while not stop.is_set():
            connection.sendall(struct.pack(">IIH", 1056, 2, 0))
            _, length = struct.unpack(">II", exactly(connection, 8))
            exactly(connection, length)
            counts["lists"] += 1

def change_products():
    while not stop.is_set():
        for location in (1, 3, 4, 5):
            with socket.create_connection((address, port), timeout=20) as connection:
                connection.sendall(b"GET /form/ProdChange?location=%d HTTP/1.0\r\n\r\n" % location)
                while connection.recv(4096):
                    pass
            counts["changes"] += 1

workers = [threading.Thread(target=work) for work in (swap, list_inspections, change_products)]
for worker in workers:
    worker.start()
# At least five seconds, and until both clients have had their share of the
# swaps, however slowly a busy machine runs them (a hang guard bounds it).
began = time.monotonic()
while (time.monotonic() < began + 5 or counts["lists"] < 10 or counts["changes"] < 10) and \
        time.monotonic() < began + 300 and all(worker.is_alive() for worker in workers):
    time.sleep(0.1)
stop.set()
for worker in workers:
    worker.join(30)
after = stored()
if after != before or os.listdir(decoy) or counts["lists"] < 10 or counts["changes"] < 10:
    changed = sorted(name for name in set(before) | set(after) if before.get(name) != after.get(name))
    sys.exit(f"changed: {changed}; in the decoy: {os.listdir(decoy)}; {counts}")
SWAPPED

# A product change to the inspection saved at 3 is taken: the sensor runs it.
code 200 "$base/form/ProdChange?location=3"
runs3() { curl -s -m 20 "$base/form/GetInfo" | grep -q "^Inspection Location: 3"; }
until_true "the sensor did not change to inspection 3" 60 runs3

# Every picture and link of the home page resolves.
curl -s -m 20 "$base/index.html" | sed -n 's/.*\(src\|href\)="\([^"]*\)".*/\2/p' >"$work/links"
[ -s "$work/links" ] || fail "the home page has no links"
while read -r link; do
    code 200 "$base/$link"
done <"$work/links"

# A browser renders the home page and a form page: a screenshot of each,
# and nothing logged from its console (script errors would be).
if command -v chromium >/dev/null 2>&1; then
    for page in index.html form/GetInfo.html; do
        shot="$work/$(echo "$page" | tr / _).png"
        timeout 90 chromium --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$work/browser" \
            --enable-logging=stderr --v=0 --window-size=800,600 --screenshot="$shot" "$base/$page" \
            >"$work/browser.log" 2>&1
        [ -s "$shot" ] && [ "$(head -c 4 "$shot" | tail -c 3)" = PNG ] ||
            fail "no screenshot of $page: $(tail -5 "$work/browser.log")"
        ! grep -q "CONSOLE" "$work/browser.log" || fail "the browser's console for $page: $(grep CONSOLE "$work/browser.log")"
    done
else
    echo "chromium is not installed: the page rendering is not checked"
fi

stop_sensor "$launcher"
echo "web forms end to end passed"
