#!/bin/sh
# The sensor's FTP server against lftp and curl (and a raw-socket peer for the
# replies clients hide): login from the settings, uploads and downloads in
# passive and active mode compared with cmp, overwrite, the sensor's listing
# format, the default listings of lftp, curl and Python's ftplib, DELE, MKD,
# RMD, case-blind names, and names that would leave the volumes.
#   ftp-clients.sh <path of lmsx-sensor> <raw peer>
sensor="$1"
peer="$2"
. "$(dirname "$0")/sensor-test.sh"
command -v lftp >/dev/null || { echo "SKIP: lftp is not installed"; exit 77; }
command -v curl >/dev/null || { echo "SKIP: curl is not installed"; exit 77; }

printf 'user=target\npassword=s3cret\n' >"$root/ftp.conf"
"$sensor" --once --data-root "$root" >"$log" 2>&1 &
started=$!
ftp_up() { grep -q "lmsx-sensor: FTP server on port" "$log"; }
until_true "no FTP server within 60 s" 60 ftp_up
port=$(sed -n 's/^lmsx-sensor: FTP server on port \([0-9]*\)$/\1/p' "$log")
url="ftp://$address:$port"
work="$root.work"
mkdir -p "$work"
trap 'rm -rf "$work"; cleanup' EXIT

ok() { timeout 60 curl -sS --max-time 50 -u target:s3cret "$@"; }
lf() { timeout 60 lftp -u target,s3cret -p "$port" -e "set net:max-retries 1; set net:timeout 20; $1; bye" "$address"; }

# Login: the settings' password, not the factory one.
out=$(timeout 60 curl -sS --max-time 50 -u target:quillmark "$url/Tffs0/" 2>&1) && fail "a wrong password listed: $out"
timeout 60 lftp -u target,quillmark -p "$port" -e "set net:max-retries 1; ls /Tffs0; bye" "$address" >/dev/null 2>&1 &&
    fail "lftp logged in with a wrong password"
ok "$url/Tffs0/" >/dev/null || fail "the settings' login was refused"

# Upload and download, passive (curl's default) and active, through case-blind names.
head -c 300000 /dev/urandom >"$work/big.bin"
ok -T "$work/big.bin" "$url/Tffs0/Big.Bin" || fail "passive upload"
cmp -s "$work/big.bin" "$root/Tffs0/Big.Bin" || fail "the uploaded file differs"
ok -o "$work/passive.bin" "$url/tffs0/BIG.BIN" || fail "passive download"
cmp "$work/big.bin" "$work/passive.bin" || fail "passive download differs"
ok -P - -o "$work/active.bin" "$url/TFFS0/big.bin" || fail "active download"
cmp "$work/big.bin" "$work/active.bin" || fail "active download differs"
printf 'short' >"$work/short.txt"
ok -P - -T "$work/short.txt" "$url/Tffs0/big.bin" || fail "active upload"
cmp "$work/short.txt" "$root/Tffs0/Big.Bin" || fail "an upload did not overwrite the file under its own name"

# lftp in active mode: put, get, MKD, listing, DELE, RMD.
head -c 5000 /dev/urandom >"$work/lftp.bin"
out=$(lf "set ftp:passive-mode off; put $work/lftp.bin -o /RamDisk0/L.bin; get /ramdisk0/l.bin -o $work/back.bin; mkdir /RamDisk0/Folder; ls /RamDisk0" 2>&1) ||
    fail "lftp put/get/mkdir/ls: $out"
cmp "$work/lftp.bin" "$work/back.bin" || fail "lftp's round trip differs"
[ -d "$root/RamDisk0/Folder" ] || fail "MKD made no folder"
echo "$out" | grep -q "^size          date       time       name" || fail "no listing header: $out"
echo "$out" | grep -q "^--------       ------     ------    --------" || fail "no listing rule: $out"
echo "$out" | grep -Eq "^ +5000 +[A-Z]{3}-[0-9]{2}-[0-9]{4} +[0-9]{2}:[0-9]{2}:[0-9]{2} +L\.bin" ||
    fail "no 'size date time name' line for the file: $out"
echo "$out" | grep -Eq "^ +[0-9]+ +[A-Z]{3}-[0-9]{2}-[0-9]{4} +[0-9:]+ +Folder +<DIR>" || fail "no folder line: $out"

# The clients' default listings that do not read the sensor's format: lftp's
# cls falls back to names only, curl's names-only listing, Python's ftplib.
names=$(printf 'Folder\nL.bin')
out=$(lf "cd /RamDisk0; cls" 2>&1) || fail "lftp cls: $out"
[ "$out" = "$names" ] || fail "lftp cls listed: $out"
out=$(ok -l "$url/RamDisk0/" | tr -d '\r') || fail "curl's names-only listing: $out"
[ "$out" = "$names" ] || fail "curl -l listed: $out"
out=$(timeout 60 python3 - "$address" "$port" <<'FTPLIB' 2>&1
import ftplib, sys
ftp = ftplib.FTP()
ftp.connect(sys.argv[1], int(sys.argv[2]), timeout=20)
ftp.login("target", "s3cret")
ftp.cwd("/RamDisk0")
print("\n".join(ftp.nlst()))
ftp.dir(print)
ftp.quit()
FTPLIB
) || fail "ftplib: $out"
[ "$(echo "$out" | head -2)" = "$names" ] || fail "ftplib's nlst listed: $out"
echo "$out" | grep -Eq "^ +[0-9]+ +[A-Z]{3}-[0-9]{2}-[0-9]{4} +[0-9:]+ +L\.bin" || fail "ftplib's dir listed: $out"
out=$(lf "rm /RamDisk0/L.bin; rmdir /RamDisk0/Folder" 2>&1) || fail "lftp rm/rmdir: $out"
[ ! -e "$root/RamDisk0/L.bin" ] && [ ! -e "$root/RamDisk0/Folder" ] || fail "DELE or RMD left the entry"

# Names that leave the volumes are refused and create nothing outside them.
ok --path-as-is -T "$work/short.txt" "$url/Tffs0/../escape.txt" 2>/dev/null && fail "an upload through .. succeeded"
ok --path-as-is -T "$work/short.txt" "$url/RamDisk0/%2E%2E/%2E%2E/escape.txt" 2>/dev/null &&
    fail "an upload through encoded .. succeeded"
[ -z "$(find "$root" "$root/.." -maxdepth 1 -name escape.txt)" ] || fail "a name with .. wrote outside the volumes"

# Replies the clients hide: a missing folder, PORT to another host, login before commands.
out=$(timeout 60 python3 "$peer" "$address" "$port" target s3cret 2>&1) || fail "raw peer: $out"

stop_sensor "$started"
echo "FTP clients passed"
