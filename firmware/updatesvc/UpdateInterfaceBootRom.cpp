// The update service's boot-ROM functions: version, install, compare and
// extract of the current boards' boot ROM area (384 blocks of 1024 bytes).
#include <cstdio>
#include <cstring>
#include <vector>

#include "board/bootRom.h"
#include "updatesvc/UpdateInterface.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/taskLib.h"
#include "vxworks/tickLib.h"

namespace {

constexpr size_t kBlockBytes = 1024;
constexpr size_t kBlocks = 384;
static_assert(kBlockBytes * kBlocks == size_t{BOOT_ROM_SIZE}, "the boot ROM area is the whole flash");
constexpr int kVersionBuffer = 100;

enum class Comparison { Identical, Different, Failed };

// The whole boot ROM area; empty when it cannot be read.
std::vector<unsigned char> readBootRomArea()
{
    std::vector<unsigned char> area(kBlockBytes * kBlocks);
    if (sysBootRomRead(BOOT_ROM_ADRS, area.data(), static_cast<int>(area.size())) != OK) {
        area.clear();
    }
    return area;
}

// Block by block in address order, then the file must end with the area:
// a longer file is not what the flash holds and could not be installed.
Comparison compareFileWithArea(FILE* file, const std::vector<unsigned char>& area)
{
    unsigned char block[kBlockBytes];
    for (size_t at = 0; at < area.size(); at += kBlockBytes) {
        if (std::fread(block, 1, kBlockBytes, file) != kBlockBytes) {
            conPrintf("UI_ERROR_FILE_READ_FAILED\n");
            return Comparison::Failed;
        }
        if (std::memcmp(block, area.data() + at, kBlockBytes) != 0) {
            conPrintf("BOOTROMS_DIFFERENT\n");
            return Comparison::Different;
        }
    }
    if (std::fgetc(file) != EOF) {
        conPrintf("BOOTROMS_DIFFERENT\n");
        return Comparison::Different;
    }
    conPrintf("BOOTROMS_IDENTICAL\n");
    return Comparison::Identical;
}

Comparison compareWithBootRom(const char* path)
{
    FILE* file = path != nullptr ? ioFopen(path, "rb") : nullptr;
    if (file == nullptr) {
        conPrintf("UI_ERROR_FILE_NOT_FOUND\n");
        return Comparison::Failed;
    }
    const std::vector<unsigned char> area = readBootRomArea();
    Comparison result = Comparison::Failed;
    if (area.empty()) {
        conPrintf("UI_ERROR_BOOTROM_READ_FAILED\n");
    } else {
        result = compareFileWithArea(file, area);
    }
    std::fclose(file);
    return result;
}

bool writeArea(FILE* file)
{
    const std::vector<unsigned char> area = readBootRomArea();
    if (area.empty()) {
        return false;
    }
    for (size_t at = 0; at < area.size(); at += kBlockBytes) {
        if (std::fwrite(area.data() + at, 1, kBlockBytes, file) != kBlockBytes) {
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

int32_t UICompareBOOTROMToFile(const char* path)
{
    return compareWithBootRom(path) == Comparison::Failed ? 1 : 0;
}

int32_t UIExtractBOOTROMToFile(const char* path)
{
    FILE* file = path != nullptr ? ioFopen(path, "wb") : nullptr;
    if (file == nullptr) {
        conPrintf("UI_ERROR_FILE_CREATE_FAILED\n");
        return 1;
    }
    const bool written = writeArea(file);
    if (std::fclose(file) != 0 || !written) {
        ioRemove(path);
        conPrintf("UI_ERROR_FILE_WRITE_FAILED\n");
        return 1;
    }
    // A copy that does not compare identical must not pass for the boot ROM.
    if (compareWithBootRom(path) != Comparison::Identical) {
        ioRemove(path);
        return 1;
    }
    return 0;
}
