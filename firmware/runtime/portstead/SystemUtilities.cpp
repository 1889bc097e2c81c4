// The sensor's address in the boot line.
#include "runtime/portstead/SystemUtilities.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/bootLib.h"
#include "board/sysLib.h"
#include "storage/DottedAddress.h"
#include "vxworks/intLib.h"
#include "vxworks/taskLib.h"

namespace lmsx {

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr size_t kMaxDigits = 8;
constexpr uint32_t kDefaultMask = 0xFFFFFF00;

// No other task sees a half-rewritten boot line while this is held.
class BootLineLock {
public:
    BootLineLock() : key_(intLock()) { taskLock(); }
    ~BootLineLock() {
        taskUnlock();
        intUnlock(key_);
    }
    BootLineLock(const BootLineLock&) = delete;
    BootLineLock& operator=(const BootLineLock&) = delete;

private:
    int key_;
};

bool isDigit(char c, bool hex) {
    const auto u = static_cast<unsigned char>(c);
    return hex ? std::isxdigit(u) != 0 : std::isdigit(u) != 0;
}

// Reads 1 to 8 digits (hexadecimal when hex) at *p and advances past them.
bool readNumber(const char** p, bool hex, uint32_t* value) {
    char digits[kMaxDigits + 1];
    size_t n = 0;
    for (const char* q = *p; isDigit(*q, hex); ++q) {
        if (n == kMaxDigits) {
            return false;
        }
        digits[n++] = *q;
    }
    if (n == 0) {
        return false;
    }
    digits[n] = '\0';
    *value = static_cast<uint32_t>(std::strtoul(digits, nullptr, hex ? 16 : 10));
    *p += n;
    return true;
}

bool parseBootLine(BOOT_PARAMS* params) {
    return *bootStringToStruct(sysBootLine, params) == '\0';
}

}  // namespace

int convert_ip_string_to_ip_struct(const char* text, TY_IP_ADDRESS* ipAddress) {
    if (text == nullptr || ipAddress == nullptr) {
        return kFailure;
    }
    TY_IP_ADDRESS parsed{0, kDefaultMask};
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        uint32_t value = 0;
        // A part above 255 would wrap into another address: refuse it.
        if (!readNumber(&p, false, &value) || value > 255) {
            return kFailure;
        }
        parsed.address = parsed.address * 256 + value;
        if (part < 3 && *p++ != '.') {
            return kFailure;
        }
    }
    if (*p == ':') {
        ++p;
        if (!readNumber(&p, true, &parsed.mask)) {
            return kFailure;
        }
    }
    if (*p != '\0') {
        return kFailure;
    }
    *ipAddress = parsed;
    return kSuccess;
}

int change_ip_address_in_bootline(TY_IP_ADDRESS* ipAddress) {
    if (ipAddress == nullptr) {
        return kFailure;
    }
    BootLineLock lock;
    BOOT_PARAMS params;
    if (!parseBootLine(&params)) {
        return kFailure;
    }
    char address[DOTTED_ADDRESS_SIZE];
    formatDottedAddress(ipAddress->address, address, sizeof address);
    std::snprintf(params.ead, sizeof params.ead, "%s:%x", address, static_cast<unsigned>(ipAddress->mask));
    if (bootStructToString(sysBootLine, &params) != OK) {
        return kFailure;
    }
    const int length = static_cast<int>(std::strlen(sysBootLine)) + 1;
    return sysNvRamSet(sysBootLine, length, NV_BOOT_OFFSET) == OK ? kSuccess : kFailure;
}

int get_ip_address_from_bootline(TY_IP_ADDRESS* inUse, TY_IP_ADDRESS* stored) {
    if (inUse == nullptr || stored == nullptr) {
        return kFailure;
    }
    BootLineLock lock;
    BOOT_PARAMS params;
    if (!parseBootLine(&params)) {
        return kFailure;
    }
    int result = kSuccess;
    if (convert_ip_string_to_ip_struct(params.ead, stored) != kSuccess) {
        result = kFailure;
    }
    if (convert_ip_string_to_ip_struct(sysBootParams.ead, inUse) != kSuccess) {
        result = kFailure;
    }
    return result;
}

}  // namespace lmsx
