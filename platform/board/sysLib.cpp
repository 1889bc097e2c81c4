// NVRAM, Ethernet address and reboot of the simulated board.
#include "board/sysLib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <system_error>

#include "board/boardFile.h"
#include "vxworks/console.h"
#include "vxworks/reboot.h"

namespace {

constexpr char kDefaultBootLine[] =
    "emac(0,0)host:vxWorks e=192.168.0.10:ffffff00 h=192.168.0.1 u=target tn=lmsx s=/tffs0/startup";
constexpr int kEnetAddressBytes = 6;
// A new sensor's address starts with the prefix the updater takes for the
// maker's own (its first byte says locally administered and unicast, so a
// simulated sensor never claims an address assigned to anyone); the lower
// three bytes are drawn.
constexpr unsigned char kMakerPrefix[] = {0x02, 0x4C, 0x4D};

char bootLineBuffer[BOOT_LINE_SIZE + 1];
std::mutex nvramMutex;

std::filesystem::path nvramPath() {
    return boardFilePath("nvram.bin");
}

std::filesystem::path enetPath() {
    return boardFilePath("enetaddr");
}

bool validRange(int length, int offset) {
    return length >= 0 && offset >= 0 && offset <= NV_RAM_SIZE && length <= NV_RAM_SIZE - offset;
}

bool readNvram(std::string* image) {
    if (!boardFileRead(nvramPath(), image)) {
        return false;
    }
    image->resize(NV_RAM_SIZE, '\0');
    return true;
}

std::string enetAddressText(const unsigned char* address) {
    char text[32];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x\n", address[0], address[1], address[2],
                  address[3], address[4], address[5]);
    return text;
}

void newEnetAddress(unsigned char* address) {
    std::random_device random;
    std::memcpy(address, kMakerPrefix, sizeof kMakerPrefix);
    for (int i = sizeof kMakerPrefix; i < kEnetAddressBytes; ++i) {
        address[i] = static_cast<unsigned char>(random());
    }
}

}  // namespace

char* sysBootLine = bootLineBuffer;
BOOT_PARAMS sysBootParams;

STATUS boardInit() {
    {
        // A write cut short by a crash leaves its temporary file behind.
        std::lock_guard<std::mutex> lock(nvramMutex);
        boardFilesRemoveStaleTemporaries();
    }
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
    return boardFileWrite(nvramPath(), image) ? OK : ERROR;
}

STATUS sysEnetAddrGet(int unit, unsigned char* address) {
    if (unit != 0 || address == nullptr) {
        return ERROR;
    }
    unsigned char bytes[kEnetAddressBytes];
    {
        std::lock_guard<std::mutex> lock(nvramMutex);
        std::string text;
        if (!boardFileRead(enetPath(), &text)) {
            return ERROR;
        }
        if (text.empty()) {
            // A fresh data root: an address of its own, kept, so that sensors side
            // by side answer discovery each under its own.
            newEnetAddress(bytes);
            boardFileWrite(enetPath(), enetAddressText(bytes));
        } else {
            char rest = '\0';
            const int fields = std::sscanf(text.c_str(), "%2hhx:%2hhx:%2hhx:%2hhx:%2hhx:%2hhx%c", &bytes[0],
                                           &bytes[1], &bytes[2], &bytes[3], &bytes[4], &bytes[5], &rest);
            if (fields < kEnetAddressBytes || (fields == kEnetAddressBytes + 1 && rest != '\n')) {
                return ERROR;
            }
        }
    }
    // The caller's buffer is touched only outside the lock.
    std::memcpy(address, bytes, kEnetAddressBytes);
    return OK;
}

STATUS sysEnetAddrSet(int unit, const unsigned char* address) {
    if (unit != 0 || address == nullptr) {
        return ERROR;
    }
    // The caller's bytes are read before the lock is taken.
    const std::string text = enetAddressText(address);
    std::lock_guard<std::mutex> lock(nvramMutex);
    return boardFileWrite(enetPath(), text) ? OK : ERROR;
}

STATUS sysToMonitor(int /*startType*/) {
    std::fflush(nullptr);
    std::_Exit(LMSX_REBOOT_EXIT_CODE);
}
