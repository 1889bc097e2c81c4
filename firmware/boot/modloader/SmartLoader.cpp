// The module loader's boot: product choice, module loads in their fixed
// order, configuration images, and the call of the start-up entry.
#include "boot/modloader/SmartLoader.h"

#include <fcntl.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/bootLib.h"
#include "board/sysLib.h"
#include "boot/modloader/ConfigImages.h"
#include "boot/modloader/INIFile.h"
#include "boot/modloader/LoaderRelease.h"
#include "vxworks/console.h"
#include "board/gunzip.h"
#include "vxworks/ioLib.h"
#include "vxworks/moduleLib.h"
#include "vxworks/symLib.h"
#include "vxworks/taskLib.h"

using lmsx::ProductID;

namespace {

constexpr int kInvalidProduct = ProductID::INVALID_PRODUCT_ENUM;
// Characters without the terminator; bootHostName is one larger.
constexpr size_t kHostNameMax = 39;
// Counts the terminator, so the longest id that fits has 79 characters.
constexpr int kHardwareIdSize = 80;
// Characters of the DebugProdID line that are read; the buffer adds one for the terminator.
constexpr int kDebugLineMax = 79;
// System clock ticks, so the wait in seconds depends on the clock rate.
constexpr int kTicksBeforeStartup = 100;

// Each flash module is unpacked to this one path in turn, and setupModule removes it after the
// load.
constexpr const char* kTempModule = "/RamDisk0/mod.out";
constexpr const char* kHardwareKeyFile = "/Tffs0/HWConfig.KEY";
constexpr const char* kHardwareKeySection = "SensorDescription";
constexpr const char* kDebugProdIdFile = "/Tffs0/DebugProdID";
constexpr const char* kBootInfoFile = "/RamDisk0/Bootup.txt";
// The boot host's remote device that host-boot images are copied from.
constexpr const char* kImageHostDevice = "host";

// The device part of host-boot module paths, from the last boot line read.
char bootHostName[kHostNameMax + 1] = "";

// Shared by the three lists below. A list with a name too many does not compile, but one with a
// name too few compiles and ends in a null pointer, so change the count and the lists together.
constexpr int kModuleCount = 18;
using ModuleList = std::array<const char*, kModuleCount>;

constexpr ModuleList kFirmwareModules = {"Portico",   "Pixelbed",   "Relaymix",  "Notewell",   "Setbook",
                                         "Rootwork",  "Portstead",  "Ironlayer", "Scribemesh", "Framewell",
                                         "Gaugeworks", "Runkeeper", "Fieldlink", "Hostlink",   "Watchpost",
                                         "Startline", "Bindworks",  "Benchline"};
// The oldest platform's modules: on the boot host under their release names,
// on flash (after Portico7) under the short names of that platform's image.
constexpr ModuleList kOldestHostModules = {"Portico7",   "Pixelbed7",   "Relaymix7",  "Notewell7",   "Setbook7",
                                           "Rootwork7",  "Portstead7",  "Ironlayer7", "Scribemesh7", "Framewell7",
                                           "Gaugeworks7", "Runkeeper7", "Fieldlink7", "Hostlink7",   "Watchpost7",
                                           "Startline7", "Bindworks7",  "Benchline7"};
// Entry by entry the same modules in the same order as kOldestHostModules; a module added to one
// list belongs at the same place in the other.
constexpr ModuleList kOldestFlashModules = {"Portico7", "Pixbed7", "Relmix7", "Notwel7", "Setbok7", "Rootwk7",
                                            "Portsd7",  "Ironly7", "Scrbms7", "Framwl7", "Gauges7", "Runkpr7",
                                            "Fldlnk7",  "Hstlnk7", "Watchp7", "Startl7", "Bindwk7", "Benchl7"};

// The order in which product files on flash are looked for; the first found decides.
constexpr std::array<int, 24> kFlashSearchOrder = {0,  1,  2,  5,  6,  7,  8,  9,  11, 14, 12, 15,
                                                   13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};

// Products 0 and 26. The answer selects the Tcl module's host directory and the firmware module
// list.
bool isOldestPlatform(int product)
{
    return product == ProductID::R7_VORN_ENUM || product == ProductID::R7_VORN_QUIX_ENUM;
}

bool loadsBarcodeKit(int product)
{
    // Products 1, 2, 5, 6, 8 and 9 here and 17 to 24 in the default case. The set includes the
    // base products a host boot falls back to, so a KestrelQuay file (2) that becomes Kestrel (1)
    // still gets the kit.
    switch (product) {
    case 1:
    case 2:
    case 5:
    case 6:
    case 8:
    case 9:
        return true;
    default:
        return product >= ProductID::R8_QUAY_ENUM && product <= ProductID::R8_COLOR_DALE_QUAY_ENUM;
    }
}

// A host boot runs the base product of the Kestrel, Dale and Color Dale barcode variants.
int hostBootBaseProduct(int product)
{
    // Maps 2 to 1, 6 to 5, 9 to 8, 21 to 19, 22 to 20 and 24 to 23. R8 QUAY (17) and R8 QUAY 1.3
    // (18) are not mapped and stay themselves.
    switch (product) {
    case ProductID::KESTREL_QUAY_ENUM:
        return ProductID::KESTREL_ENUM;
    case ProductID::KESTREL_COLOR_QUAY_ENUM:
        return ProductID::KESTREL_COLOR_ENUM;
    case ProductID::KESTREL_QUAY_13_ENUM:
        return ProductID::KESTREL_13_ENUM;
    case ProductID::R8_DALE_QUAY_ENUM:
        return ProductID::R8_DALE_ENUM;
    case ProductID::R8_DALE_QUAY_13_ENUM:
        return ProductID::R8_DALE_13_ENUM;
    case ProductID::R8_COLOR_DALE_QUAY_ENUM:
        return ProductID::R8_COLOR_DALE_ENUM;
    default:
        return product;
    }
}

// Fills a pattern of one or two %s; with just one, the second argument is ignored.
std::string format(const char* pattern, const char* a, const char* b = "")
{
    // snprintf cuts the result to 511 characters and terminates it, so an over-long path is
    // shortened rather than written past the buffer.
    char text[512];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// A key of the hardware configuration file's sensor description, read as
// the start-up reads it (case-blind, blanks trimmed); empty when missing.
std::string hardwareKey(const char* key)
{
    // The document lives only for this call, so the value is returned as a string of its own and
    // not as a pointer into it.
    lmsx::INIFile file;
    if (!file.LoadFile(kHardwareKeyFile)) {
        return {};
    }
    const lmsx::INIEntry* entry = file.GetEntry(kHardwareKeySection, key);
    // A missing file, a missing key and an empty value look the same to the callers: an empty
    // string.
    return entry != nullptr ? entry->GetValue() : "";
}

// fgets keeps the line end, and product texts are compared exactly, so "R8 TARN\r\n" must become
// "R8 TARN". Blanks before the line end are kept and would still spoil the match.
void stripLineEnd(char* line)
{
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n')) {
        line[--length] = '\0';
    }
}

void printNoProductNotice()
{
    conPrintf("*********** No Product Selected ************\n");
    conPrintf("  You are booting off of the %s, and have not selected\n", bootHostName);
    conPrintf("  a product to use.  Create the file /Tffs0/DebugProdID\n");
    conPrintf("  with a single line giving the product id. \n");
    conPrintf("  See ProductID for valid product id strings\n\n");
    conPrintf("  Alternatively, create /Tffs0/HWConfig.KEY file for this camera or\n");
    conPrintf("  have a Product Manager file on the camera (e.g. /Tffs0/R8Tarn.gz)\n");
    conPrintf("********************************************\n");
}

// A function of a loaded module found by its unmangled name; null (with a
// console line) when no module defines it.
template <class Function>
Function findEntry(const char* name)
{
    // The system symbol table gains a module's symbols when the module is loaded, so a lookup has
    // to come after the load of the module that defines the name.
    char* value = nullptr;
    SYM_TYPE type = 0;
    if (symFindByName(sysSymTbl, name, &value, &type) != OK || value == nullptr) {
        conPrintf("**** Error: SmartLoader(): no module defines %s; the boot stops\n", name);
        return nullptr;
    }
    // The table holds a bare address. Nothing checks the signature, so the Function type given by
    // the caller must match the definition.
    return reinterpret_cast<Function>(value);
}

// The pattern's first %s takes the boot host and its second the file's name: with host "bench",
// tclsh becomes "bench:Software/Components/TCL/R8Platform/VxWorks/tclsh.o". ifFlash must have run
// before, since it fills bootHostName.
bool loadFrom(const char* moduleName, const char* pattern, const char* name)
{
    return openAndLoad(moduleName, format(pattern, bootHostName, name).c_str());
}

bool loadBarcodeKit(bool flashBoot)
{
    // The release decides the list and its order. The first module that fails ends the loop, and
    // those before it stay loaded.
    for (const char* module : lmsx::barcodeKitModules()) {
        bool loaded = flashBoot ? setupModule(module, true)
                                : loadFrom(module, "%s:Software/Components/IntelComBarcodeDecoder/PPC405Decoders/%s.o",
                                           module);
        if (!loaded) {
            return false;
        }
    }
    return true;
}

bool loadTclShell(int product, bool flashBoot)
{
    // On flash both platforms use the same name, /Tffs0/tclsh.gz; the platform matters just for
    // the host's directory.
    if (flashBoot) {
        return setupModule("tclsh", true);
    }
    const char* pattern = isOldestPlatform(product) ? "%s:Software/Components/TCL/R7Platform/VxWorks/%s.o"
                                                    : "%s:Software/Components/TCL/R8Platform/VxWorks/%s.o";
    return loadFrom("tclsh", pattern, "tclsh");
}

bool loadFirmwareModules(int product, bool flashBoot)
{
    // The platform is asked first, then the boot source: product 11 takes kFirmwareModules either
    // way, product 0 takes the short names on flash and the release names from the host.
    const ModuleList& modules = !isOldestPlatform(product) ? kFirmwareModules
                                : flashBoot                ? kOldestFlashModules
                                                           : kOldestHostModules;
    for (const char* module : modules) {
        if (!setupModule(module, flashBoot)) {
            return false;
        }
    }
    return true;
}

// Copies a file between volumes; false when either end cannot be opened or a write fails.
bool copyFile(const char* from, const char* to)
{
    // Both ends are opened in binary mode so that image bytes pass unchanged.
    FILE* source = ioFopen(from, "rb");
    if (source == nullptr) {
        return false;
    }
    FILE* destination = ioFopen(to, "wb");
    // A destination that did not open makes this false, which skips the loop and still lets the
    // source be closed below.
    bool copied = destination != nullptr;
    char buffer[8192];
    size_t count = 0;
    while (copied && (count = std::fread(buffer, 1, sizeof buffer, source)) > 0) {
        copied = std::fwrite(buffer, 1, count, destination) == count;
    }
    // fread gives 0 at the end of the file and on an error alike; ferror tells a complete copy
    // from one cut off by a read error.
    copied = copied && !std::ferror(source);
    std::fclose(source);
    if (destination != nullptr) {
        // Closing flushes what is still buffered, so a full volume may show up only here. fclose
        // stands first in the condition so that it runs even after a failed copy.
        copied = std::fclose(destination) == 0 && copied;
    }
    return copied;
}

// A flash boot decompresses each image and goes on whatever happens (the
// hardware layer reports a missing image); a host boot stops at the first
// image it cannot copy.
bool copyConfigImages(int product, const char* hardwareId, bool flashBoot)
{
    std::vector<lmsx::ConfigImage> images;
    // Failing to choose the images stops both kinds of boot, for example when a Dale board's id is
    // unknown; only the fetching of a chosen image is forgiven on flash.
    if (!lmsx::configImagesFor(product, hardwareId, images)) {
        return false;
    }
    for (const lmsx::ConfigImage& image : images) {
        if (flashBoot) {
            // What a damaged image left is no image: the hardware layer
            // would load it as one.
            if (gunzip(image.flashFile, image.ramDiskFile) != 0) {
                ioRemove(image.ramDiskFile);
            }
        } else if (!copyFile(format("%s:%s", kImageHostDevice, image.hostPath).c_str(), image.ramDiskFile)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Reads the boot line from non-volatile memory and, besides its answer, stores the boot host's
// name for later module paths. It must therefore run before anything is loaded from the host.
bool ifFlash()
{
    // Zeroed and one byte longer than what is read, so the line is terminated even when it fills
    // BOOT_LINE_SIZE.
    char line[BOOT_LINE_SIZE + 1] = {};
    sysNvRamGet(line, BOOT_LINE_SIZE, NV_BOOT_OFFSET);
    BOOT_PARAMS params{};
    // The parser returns where it stopped; anything but the end of the string means that part of
    // the line was not understood.
    const char* end = bootStringToStruct(line, &params);
    if (*end != '\0') {
        conPrintf("Error in smartLoader() - can't parse boot line\n");
        // A line that cannot be parsed counts as a flash boot, and bootHostName keeps its former
        // value.
        return true;
    }
    // A name over 39 characters is not taken at all, rather than cut to the name of some other
    // device; the former name stays.
    if (std::strlen(params.hostName) <= kHostNameMax) {
        std::snprintf(bootHostName, sizeof bootHostName, "%s", params.hostName);
    }
    // Lower-casing first lets the search below find "/TFFS0/..." as well as "/tffs0/...".
    for (char* c = params.startupScript; *c != '\0'; ++c) {
        *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return std::strstr(params.startupScript, "tffs0") != nullptr;
}

bool fileExists(const char* name, const char* suffix)
{
    // The suffix is appended as it stands: "R8Tarn" and ".gz" give "R8Tarn.gz", a relative name
    // that depends on the working directory.
    std::string path = std::string(name) + suffix;
    int fd = ioOpen(path.c_str(), O_RDONLY, 0);
    if (fd < 0) {
        return false;
    }
    ioClose(fd);
    return true;
}

// Looks for product files first and falls back to the hardware configuration file.
int checkFlash(bool flashBoot)
{
    // The list's order settles ties: with R8Fenn.gz (12) and R8Tarn13.gz (14) both present, 14
    // wins because it is listed earlier. Products 3, 4, 10 and 27 to 30 are not in the list, so
    // their files are not noticed here.
    for (int product : kFlashSearchOrder) {
        if (fileExists(ProductID::GetFileNameFromEnum(product), ".gz")) {
            // KestrelQuay.gz gives 2 for a flash boot but 1 for a host boot.
            return flashBoot ? product : hostBootBaseProduct(product);
        }
    }
    // The key can name any product, and its product is not reduced to a base product on a host
    // boot. A missing key matches no product text and gives INVALID_PRODUCT_ENUM.
    return ProductID::GetEnumFromString(hardwareKey("Resource.OriginalProductID").c_str());
}

int getProductType(bool flashBoot)
{
    int product = checkFlash(flashBoot);
    // A flash boot ignores DebugProdID and returns without a notice, even when no product was
    // found.
    if (flashBoot) {
        return product;
    }
    // On a host boot this file, when present, overrides whatever checkFlash found.
    if (FILE* debug = ioFopen(kDebugProdIdFile, "r")) {
        char line[kDebugLineMax + 1] = "";
        // An empty file or a read error gives no line; the buffer is then made an empty text,
        // which names no product.
        if (std::fgets(line, sizeof line, debug) == nullptr) {
            line[0] = '\0';
        }
        std::fclose(debug);
        stripLineEnd(line);
        // The result replaces the earlier product even when it is invalid, so a misspelt line
        // stops the boot instead of falling back to the product found on flash.
        product = ProductID::GetEnumFromString(line);
        if (product == kInvalidProduct) {
            conPrintf("Error: Found DebugProdID file - but %s not a valid Product ID string\n", line);
        }
    }
    if (product == kInvalidProduct) {
        printNoProductNotice();
    }
    return product;
}

bool getHardwarePlatformID(char* buffer, int maxLength)
{
    if (buffer == nullptr || maxLength < 1) {
        return false;
    }
    // Cleared before the id is read, so the buffer holds a valid empty text on the failures below
    // as well.
    buffer[0] = '\0';
    std::string id = hardwareKey("Resource.HardwareID");
    // The buffer holds maxLength characters with the terminator.
    if (id.size() >= static_cast<size_t>(maxLength)) {
        conPrintf("******* Invalid HardwareID Detected ******\n");
        conPrintf("  During Bootup the HardwareID from the HWConfig.key\n");
        conPrintf("  file was not found to be invalid (too long)\n");
        conPrintf("*********************************************\n");
        return false;
    }
    // The length check above leaves room for the terminator copied here: with a buffer of 80, an
    // id of 79 characters fits and one of 80 is refused.
    std::memcpy(buffer, id.c_str(), id.size() + 1);
    if (id.empty()) {
        conPrintf("********* No HardwareID Detected ************\n");
        conPrintf("  During Bootup the HardwareID from the HWConfig.key\n");
        conPrintf("  file was not found. This entry must be present in\n");
        conPrintf("  order to properly boot the software. \n");
        conPrintf("*********************************************\n");
        return false;
    }
    return true;
}

bool openAndLoad(const char* moduleName, const char* path)
{
    int fd = ioOpen(path, O_RDONLY, 0);
    // Printed before the load and whether or not the file opened, so the console shows which
    // module was being tried if the load does not return.
    conPrintf("Load %-12s - %s\n", moduleName, path);
    // A file that did not open counts as a failed load, and both failures share the message below.
    MODULE_ID module = fd >= 0 ? loadModule(fd, LOAD_ALL_SYMBOLS) : nullptr;
    if (module == nullptr) {
        conPrintf("**** Error loading %s from %s\n", moduleName, path);
    }
    // The loader has read the module into memory by now, so the file can be closed after success
    // and failure alike.
    if (fd >= 0) {
        ioClose(fd);
    }
    return module != nullptr;
}

bool setupModule(const char* moduleName, bool flashBoot)
{
    if (!flashBoot) {
        // The host's file is loaded directly, without decompression or a temporary file: Portico
        // comes from Software/Code/Firmware/Lib/Portico.out.
        return loadFrom(moduleName, "%s:Software/Code/Firmware/Lib/%s.out", moduleName);
    }
    std::string source = format("/Tffs0/%s.gz", moduleName);
    bool loaded = false;
    // A module that does not decompress whole is never loaded in part.
    if (gunzip(source.c_str(), kTempModule) != 0) {
        conPrintf("**** Error loading %s from %s\n", moduleName, source.c_str());
    } else {
        loaded = openAndLoad(moduleName, kTempModule);
    }
    // Runs after failures too, so neither a partly unpacked module nor the space it takes is left
    // for the next load.
    ioRemove(kTempModule);
    return loaded;
}

bool unloadModule(const char* moduleName, bool /*flashBoot*/)
{
    // Every flash module is loaded from the same temporary file, so the
    // kernel knows a loaded module by its own name, whatever its source.
    return unld(moduleName) == OK;
}

int smartLoader()
{
    // Relative file names resolve in "/Tffs0/", the loader's working directory.
    bool flashBoot = ifFlash();
    // Needs ifFlash's answer, because the product may differ between a flash and a host boot.
    int product = getProductType(flashBoot);
    if (product == kInvalidProduct) {
        return -1;
    }
    char hardwareId[kHardwareIdSize] = "";
    // Checked before the first load, so a sensor without a usable id stops with no module loaded.
    if (!lmsx::bootHardwareId(hardwareId, kHardwareIdSize)) {
        return -1;
    }
    if (!setupModule(ProductID::GetFileNameFromEnum(product), flashBoot)) {
        return -1;
    }
    // Looked up right after the product module, before the other modules are loaded, so the name
    // must be defined by then.
    auto dumpVersionInfo = findEntry<int (*)(const char*)>("DumpVersionInfo");
    if (dumpVersionInfo == nullptr) {
        return -1;
    }
    dumpVersionInfo(kBootInfoFile);
    // A product without the kit skips the load and goes on; only a kit module that fails stops the
    // boot.
    if (loadsBarcodeKit(product) && !loadBarcodeKit(flashBoot)) {
        return -1;
    }
    if (!loadTclShell(product, flashBoot) || !loadFirmwareModules(product, flashBoot)) {
        return -1;
    }
    // The images must be in the RAM disk before the start-up entry is called below.
    if (!copyConfigImages(product, hardwareId, flashBoot)) {
        return -1;
    }
    taskDelay(kTicksBeforeStartup);
    // Looked up after all modules are loaded, so any of them may define the entry.
    auto startup = findEntry<int (*)()>("lmsx");
    if (startup == nullptr) {
        return -1;
    }
    // The entry's own result is dropped: 0 from this function says that it returned, not that it
    // succeeded.
    startup();
    return 0;
}

int loadUnitTests()
{
    // Also sets bootHostName, which a load from the host needs.
    bool flashBoot = ifFlash();
    int product = getProductType(flashBoot);
    if (product == kInvalidProduct) {
        return -1;
    }
    const char* module = "R8UnitTest";
    if (product == ProductID::R7_VORN_ENUM) {
        module = flashBoot ? "UnitTest" : "R7UnitTest";
    }
    // An earlier copy is removed first, so the call can be repeated with a rebuilt module. The
    // result is ignored because on the first call there is nothing to unload.
    unloadModule(module, flashBoot);
    return setupModule(module, flashBoot) ? 0 : -1;
}
