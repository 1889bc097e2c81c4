# Sourced by the scripts that lay out a product's firmware from a build's
# flash image (install-flash, make-update-media): which files a product's
# flash holds.

firmware_modules="Portico Pixelbed Relaymix Notewell Setbook Rootwork Portstead Ironlayer Scribemesh
Framewell Gaugeworks Runkeeper Fieldlink Hostlink Watchpost Startline Bindworks Benchline"
barcode_kit="icDM_lib icL_lib icDecPDF417"
# The oldest platform's modules under the short names of its flash image.
older_firmware_modules="Portico7 Pixbed7 Relmix7 Notwel7 Setbok7 Rootwk7 Portsd7 Ironly7 Scrbms7 Framwl7
Gauges7 Runkpr7 Fldlnk7 Hstlnk7 Watchp7 Startl7 Bindwk7 Benchl7"

# flash_product <script name> <product module>: sets text (the product text),
# kit (whether the product loads the barcode kit), images (its configuration
# images), loader (the staged loader, which goes on flash as Modloader.gz),
# hardware (the default hardware id), oldest (yes for the oldest platform's
# product) and files (every staged file's name without ".gz", the loader
# first). Says why on stderr and returns 64 for an unknown module.
flash_product() {
    loader=Modloader modules=$firmware_modules hardware=R8Type4 oldest=no
    case $2 in
    R8Quay) text="R8 QUAY" kit=yes images="GeoPatFindSony" ;;
    KestrelColor) text="Kestrel Color" kit=yes images="KestrelColorFpga HeadBoot HbMicron" ;;
    R8Tarn) text="R8 TARN" kit=no images="GeoPatFindNational" ;;
    R8Fenn) text="R8 FENN" kit=no images="GeoPatFindNational" ;;
    R8Moor) text="R8 MOOR" kit=no images="GeoPatFindNational" ;;
    R8Tarn13) text="R8 TARN 1.3" kit=no images="GeoPatFindFillFactory" ;;
    R8Fenn13) text="R8 FENN 1.3" kit=no images="GeoPatFindFillFactory" ;;
    R8Moor13) text="R8 MOOR 1.3" kit=no images="GeoPatFindFillFactory" ;;
    R7Vorn)
        text="Vorn" kit=no images="qorlinex hbflex hbrbf"
        loader=Modloader7 modules=$older_firmware_modules hardware=R7Type1 oldest=yes
        ;;
    *)
        echo "$1: '$2' is none of the product modules R8Quay, KestrelColor, R8Tarn, R8Fenn, R8Moor, R8Tarn13, R8Fenn13, R8Moor13, R7Vorn" >&2
        return 64
        ;;
    esac
    files="$loader $2"
    [ "$kit" = yes ] && files="$files $barcode_kit"
    files="$files tclsh $modules $images"
    return 0
}

# check_hardware_id <script name> <hardware id>: 64 for one that is no descriptor name.
check_hardware_id() {
    case $2 in
    *[!A-Za-z0-9]* | "")
        echo "$1: the hardware id '$2' is not a descriptor name" >&2
        return 64
        ;;
    esac
}

# check_staged <script name> <stage folder>: 1 when a file of the product is missing.
check_staged() {
    for name in $files; do
        [ -f "$2/$name.gz" ] || {
            echo "$1: $2/$name.gz is missing; build the target flash_image first" >&2
            return 1
        }
    done
}

# write_kernel_files <folder> <boot ROM version>: the kernel files every
# sensor's flash holds. On the simulated sensor the kernel is the lmsx-sensor
# program itself: VXWORKS and VXWORKS.SYM are stand-ins that the sensor keeps
# on flash but never runs; VXWORKS names the boot ROM's version.
write_kernel_files() {
    printf 'Simulated kernel image: the sensor runs the lmsx-sensor program.\nLMSX-BOOTROM-VERSION:%s\n' "$2" \
        >"$1/VXWORKS"
    printf 'Symbols of the simulated kernel image.\n' >"$1/VXWORKS.SYM"
}

# write_oldest_platform_files <stage folder> <folder>: the files the oldest
# platform's flash holds beside the firmware of the flash image. The
# simulated kernel boots the loader Modloader.gz and carries zlib itself: the
# loader package tgtldzip (which the updater also puts on flash as
# RUNLMSX.VXW) and ZLIB.OUT are stand-ins as the kernel files are; the two
# archives QORLINEX.ZIP and HBFLEX.ZIP hold the configuration images.
write_oldest_platform_files() {
    printf 'Loader package of the simulated kernel: the sensor boots Modloader.gz from flash.\n' >"$2/tgtldzip"
    printf 'zlib of the simulated kernel, which carries it itself.\n' >"$2/ZLIB.OUT"
    python3 - "$1" "$2" <<'ARCHIVES'
import gzip, sys, zipfile
stage, folder = sys.argv[1:]
for archive, image, member in (("QORLINEX.ZIP", "qorlinex", "qorlinex.rbf"), ("HBFLEX.ZIP", "hbflex", "hbflex.bit")):
    with gzip.open(stage + "/" + image + ".gz") as source, zipfile.ZipFile(folder + "/" + archive, "w") as target:
        target.writestr(member, source.read(), zipfile.ZIP_DEFLATED)
ARCHIVES
}
