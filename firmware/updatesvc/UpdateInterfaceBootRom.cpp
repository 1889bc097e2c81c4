// The update service's boot-ROM functions: version and install of the boot
// ROM, and compare and extract of this build's boot-ROM area
// (updatesvc/BootRomArea.h).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "board/bootRom.h"
#include "updatesvc/BootRomArea.h"
#include "updatesvc/UpdateInterface.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/taskLib.h"
#include "vxworks/tickLib.h"

namespace {

constexpr size_t kBlockBytes = 1024;
constexpr int kVersionBuffer = 100;

enum class Comparison { Identical, Different, Failed };

// The whole area; empty when it cannot be read.
std::vector<unsigned char> readArea(const BootRomArea& area)
{
    std::vector<unsigned char> bytes(area.bytes);
    if (sysBootRomRead(area.address, bytes.data(), static_cast<int>(bytes.size())) != OK) {
        bytes.clear();
    }
    return bytes;
}

// Block by block in address order. A file shorter than the area fails where
// the area must be whole and is compared as far as it goes where it need not.
// Where the area must be whole, bytes past it are not examined; otherwise a
// file longer than the area is different (the flash cannot hold it). A copy
// the extraction made must be exactly the area: it passes `exactSize`.
Comparison compareFileWithArea(FILE* file, const BootRomArea& area, const std::vector<unsigned char>& bytes,
                               bool exactSize)
{
    unsigned char block[kBlockBytes];
    for (size_t at = 0; at < bytes.size(); at += kBlockBytes) {
        const size_t wanted = std::min(kBlockBytes, bytes.size() - at);
        const size_t got = std::fread(block, 1, wanted, file);
        if (std::ferror(file) != 0 || (got < wanted && area.wholeFile)) {
            conPrintf("UI_ERROR_FILE_READ_FAILED\n");
            return Comparison::Failed;
        }
        if (std::memcmp(block, bytes.data() + at, got) != 0) {
            conPrintf("BOOTROMS_DIFFERENT\n");
            return Comparison::Different;
        }
        if (got < wanted) {
            conPrintf("BOOTROMS_IDENTICAL\n");
            return Comparison::Identical;
        }
    }
    if ((exactSize || !area.wholeFile) && std::fgetc(file) != EOF) {
        conPrintf("BOOTROMS_DIFFERENT\n");
        return Comparison::Different;
    }
    conPrintf("BOOTROMS_IDENTICAL\n");
    return Comparison::Identical;
}

Comparison compareWithBootRom(const BootRomArea& area, const char* path, bool exactSize)
{
    FILE* file = path != nullptr ? ioFopen(path, "rb") : nullptr;
    if (file == nullptr) {
        conPrintf("UI_ERROR_FILE_NOT_FOUND\n");
        return Comparison::Failed;
    }
    const std::vector<unsigned char> bytes = readArea(area);
    Comparison result = Comparison::Failed;
    if (bytes.empty()) {
        conPrintf("UI_ERROR_BOOTROM_READ_FAILED\n");
    } else {
        result = compareFileWithArea(file, area, bytes, exactSize);
    }
    std::fclose(file);
    return result;
}

bool writeArea(const BootRomArea& area, FILE* file)
{
    const std::vector<unsigned char> bytes = readArea(area);
    if (bytes.empty()) {
        return false;
    }
    for (size_t at = 0; at < bytes.size(); at += kBlockBytes) {
        const size_t count = std::min(kBlockBytes, bytes.size() - at);
        if (std::fwrite(bytes.data() + at, 1, count, file) != count) {
            return false;
        }
    }
    return true;
}

bool fileOpens(const char* path)
{
    FILE* file = path != nullptr ? ioFopen(path, "rb") : nullptr;
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

}  // namespace

int32_t UIGetBOOTROMVersion()
{
    char version[kVersionBuffer] = {};
    if (sysBootRomVerGet(version, sizeof version) != OK) {
        conPrintf("UI_ERROR_GET_BOOTROM_VERSION_READBACK_FAILED\n");
        return 1;
    }
    conPrintf("{%s}\n", version);
    return 0;
}

int32_t UISetBOOTROMVersion(const char* version)
{
    if (version == nullptr || sysBootRomVerSet(version) != OK) {
        conPrintf("UI_ERROR_SET_BOOTROM_VERSION_FAILED\n");
        return 1;
    }
    char readBack[kVersionBuffer] = {};
    if (sysBootRomVerGet(readBack, sizeof readBack) != OK) {
        conPrintf("UI_ERROR_SET_BOOTROM_VERSION_READBACK_FAILED\n");
        return 1;
    }
    if (std::strcmp(readBack, version) != 0) {
        conPrintf("UI_ERROR_VERIFY_NEW_BOOTROM_VERSION_FAILED\n");
        return 1;
    }
    return 0;
}

int32_t UIInstallBOOTROMFromFile(const char* path)
{
    if (!fileOpens(path)) {
        conPrintf("UI_ERROR_FILE_NOT_FOUND\n");
        return 1;
    }
    if (sysBootRomSet(path) != OK) {
        taskDelay(sysClkRateGet());
        if (sysBootRomSet(path) != OK) {
            conPrintf("UI_ERROR_INSTALL_BOOTROM_FAILED\n");
            return 1;
        }
    }
    return 0;
}

int32_t compareBootRomAreaToFile(const BootRomArea& area, const char* path)
{
    return compareWithBootRom(area, path, false) == Comparison::Failed ? 1 : 0;
}

int32_t extractBootRomAreaToFile(const BootRomArea& area, const char* path)
{
    FILE* file = path != nullptr ? ioFopen(path, "wb") : nullptr;
    if (file == nullptr) {
        conPrintf("UI_ERROR_FILE_CREATE_FAILED\n");
        return 1;
    }
    const bool written = writeArea(area, file);
    if (std::fclose(file) != 0 || !written) {
        ioRemove(path);
        conPrintf("UI_ERROR_FILE_WRITE_FAILED\n");
        return 1;
    }
    // A copy that does not compare identical must not pass for the boot ROM.
    if (compareWithBootRom(area, path, true) != Comparison::Identical) {
        ioRemove(path);
        return 1;
    }
    return 0;
}

int32_t UICompareBOOTROMToFile(const char* path)
{
    return compareBootRomAreaToFile(servedBootRomArea(), path);
}

int32_t UIExtractBOOTROMToFile(const char* path)
{
    return extractBootRomAreaToFile(servedBootRomArea(), path);
}
