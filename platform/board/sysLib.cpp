// NVRAM, Ethernet address and reboot of the simulated board.
#include "board/sysLib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>

#include "board/atomicReplace.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/reboot.h"

namespace {

constexpr char kDefaultBootLine[] =
    "emac(0,0)host:vxWorks e=192.168.0.10:ffffff00 h=192.168.0.1 u=target tn=lmsx";
// Locally administered address, so a simulated sensor never claims a maker's.
constexpr unsigned char kDefaultEnetAddress[6] = {0x02, 0x4C, 0x4D, 0x53, 0x58, 0x01};
constexpr int kEnetAddressBytes = 6;

char bootLineBuffer[BOOT_LINE_SIZE + 1];
std::mutex nvramMutex;

std::filesystem::path nvramFolder() {
    return std::filesystem::path(volumeDataRoot()) / "nvram";
}

std::filesystem::path nvramPath() {
    return nvramFolder() / "nvram.bin";
}

std::filesystem::path enetPath() {
    return nvramFolder() / "enetaddr";
}

bool validRange(int length, int offset) {
    return length >= 0 && offset >= 0 && offset <= NV_RAM_SIZE && length <= NV_RAM_SIZE - offset;
}

// Whole content of a board file; a missing file is empty.
bool readFile(const std::filesystem::path& path, std::string* content) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        content->clear();
        return !ec;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    content->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Replaces a board file through a temporary file, so a failed write keeps the old one.
bool writeFile(const std::filesystem::path& path, const std::string& content) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    const std::string temporary = atomicReplaceTemporary(path.string());
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    // A short write sets the stream's error, which the commit refuses.
    std::fwrite(content.data(), 1, content.size(), out);
    return atomicReplaceCommit(out, temporary, path.string());
}

// A write cut short by a crash leaves its temporary file behind.
void removeStaleTemporaries() {
    std::lock_guard<std::mutex> lock(nvramMutex);
    std::error_code ec;
    for (const std::filesystem::path& path : {nvramPath(), enetPath()}) {
        std::filesystem::remove(atomicReplaceTemporary(path.string()), ec);
    }
}

bool readNvram(std::string* image) {
    if (!readFile(nvramPath(), image)) {
        return false;
    }
    image->resize(NV_RAM_SIZE, '\0');
    return true;
}

}  // namespace

char* sysBootLine = bootLineBuffer;
BOOT_PARAMS sysBootParams;

STATUS boardInit() {
    removeStaleTemporaries();
    std::memset(bootLineBuffer, 0, sizeof bootLineBuffer);
    std::memset(&sysBootParams, 0, sizeof sysBootParams);
    std::error_code ec;
    if (!std::filesystem::exists(nvramPath(), ec) &&
        sysNvRamSet(kDefaultBootLine, sizeof kDefaultBootLine, NV_BOOT_OFFSET) != OK) {
        return ERROR;
    }
    if (sysNvRamGet(bootLineBuffer, BOOT_LINE_SIZE, NV_BOOT_OFFSET) != OK) {
        bootLineBuffer[0] = '\0';
        return ERROR;
    }
    const char* end = bootStringToStruct(bootLineBuffer, &sysBootParams);
    if (*end != '\0') {
        conPrintf("boot line does not parse from: %s\n", end);
        std::memset(&sysBootParams, 0, sizeof sysBootParams);
        return ERROR;
    }
    return OK;
}

STATUS sysNvRamGet(char* string, int strLen, int offset) {
    if (string == nullptr || !validRange(strLen, offset)) {
        return ERROR;
    }
    std::lock_guard<std::mutex> lock(nvramMutex);
    std::string image;
    if (!readNvram(&image)) {
        return ERROR;
    }
    std::memcpy(string, image.data() + offset, static_cast<size_t>(strLen));
    string[strLen] = '\0';
    return OK;
}

STATUS sysNvRamSet(const char* string, int strLen, int offset) {
    if (string == nullptr || !validRange(strLen, offset)) {
        return ERROR;
    }
    std::lock_guard<std::mutex> lock(nvramMutex);
    std::string image;
    if (!readNvram(&image)) {
        return ERROR;
    }
    image.replace(static_cast<size_t>(offset), static_cast<size_t>(strLen), string, static_cast<size_t>(strLen));
    return writeFile(nvramPath(), image) ? OK : ERROR;
}

STATUS sysEnetAddrGet(int unit, unsigned char* address) {
    if (unit != 0 || address == nullptr) {
        return ERROR;
    }
    std::lock_guard<std::mutex> lock(nvramMutex);
    std::string text;
    if (!readFile(enetPath(), &text)) {
        return ERROR;
    }
    if (text.empty()) {
        std::memcpy(address, kDefaultEnetAddress, kEnetAddressBytes);
        return OK;
    }
    unsigned char bytes[kEnetAddressBytes];
    char rest = '\0';
    const int fields = std::sscanf(text.c_str(), "%2hhx:%2hhx:%2hhx:%2hhx:%2hhx:%2hhx%c", &bytes[0], &bytes[1],
                                   &bytes[2], &bytes[3], &bytes[4], &bytes[5], &rest);
    if (fields < kEnetAddressBytes || (fields == kEnetAddressBytes + 1 && rest != '\n')) {
        return ERROR;
    }
    std::memcpy(address, bytes, kEnetAddressBytes);
    return OK;
}

STATUS sysEnetAddrSet(int unit, const unsigned char* address) {
    if (unit != 0 || address == nullptr) {
        return ERROR;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x\n", address[0], address[1], address[2],
                  address[3], address[4], address[5]);
    std::lock_guard<std::mutex> lock(nvramMutex);
    return writeFile(enetPath(), text) ? OK : ERROR;
}

STATUS sysToMonitor(int /*startType*/) {
    std::fflush(nullptr);
    std::_Exit(LMSX_REBOOT_EXIT_CODE);
}
