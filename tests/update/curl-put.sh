# Sourced by the update scripts: the time curl takes to put an update's
# files, for the engine's transfer to be set beside it.

# curl_put_media <media product folder> <address> <FTP port>: puts every file
# of the folder that an update sends (not the installation files, nor the
# boot ROM, which goes up by itself) to the sensor's RAM disk, in active mode
# as the engine, one connection each; prints the bytes and the time.
curl_put_media() {
    bytes=0
    start=$(date +%s.%N)
    for file in "$1"/*; do
        case ${file##*/} in InstallFlashFiles | insprootcpy2cam | BOOTROM.BIN) continue ;; esac
        timeout 60 curl -sS --max-time 50 -P - -u target:quillmark -T "$file" "ftp://$2:$3/RamDisk0/" ||
            fail "curl could not put $file"
        bytes=$((bytes + $(stat -c %s "$file")))
    done
    end=$(date +%s.%N)
    echo "curl transfer: $bytes bytes in $(awk "BEGIN { printf \"%.2f\", $end - $start }") s"
}
