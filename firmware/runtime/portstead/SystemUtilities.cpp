// The sensor's address in the boot line.
#include "runtime/portstead/SystemUtilities.h"

#include <algorithm>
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
constexpr size_t kPartChars = 8;  // characters read of an address part or the mask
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

// Converts length (at most kPartChars) characters at p as strtoul does:
// leading blanks skipped, conversion stopping at the first character that is
// no digit.
unsigned long convertPart(const char* p, size_t length, int base) {
    char digits[kPartChars + 1];
    std::memcpy(digits, p, length);
    digits[length] = '\0';
    return std::strtoul(digits, nullptr, base);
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
        size_t length = std::strcspn(p, ".:");
        // An empty part, a text that ends before the fourth part, or a part
        // longer than the copy holds would be read from the wrong characters.
        if (length == 0 || length > kPartChars || (part < 3 && p[length] == '\0')) {
            return kFailure;
        }
        const unsigned long value = convertPart(p, length, 10);
        // A part above 255 would wrap into another address: refuse it.
        if (value > 255) {
            return kFailure;
        }
        parsed.address = parsed.address * 256 + static_cast<uint32_t>(value);
        p += length;
        if (*p != '\0') {
            ++p;  // the separator
        }
    }
    if (*p != '\0') {
        parsed.mask = static_cast<uint32_t>(convertPart(p, std::min(std::strlen(p), kPartChars), 16));
    }
    *ipAddress = parsed;
    return kSuccess;
}

BootLineEdit edit_bootline(const std::function<bool(BOOT_PARAMS&)>& edit) {
    BootLineLock lock;
    BOOT_PARAMS params;
    if (!parseBootLine(&params)) {
        return BootLineEdit::NotParsed;
    }
    if (!edit(params)) {
        return BootLineEdit::Unchanged;
    }
    if (bootStructToString(sysBootLine, &params) != OK) {
        return BootLineEdit::WriteFailed;
    }
    const int length = static_cast<int>(std::strlen(sysBootLine)) + 1;
    return sysNvRamSet(sysBootLine, length, NV_BOOT_OFFSET) == OK ? BootLineEdit::Written : BootLineEdit::WriteFailed;
}

int change_ip_address_in_bootline(TY_IP_ADDRESS* ipAddress) {
    if (ipAddress == nullptr) {
        return kFailure;
    }
    const BootLineEdit result = edit_bootline([ipAddress](BOOT_PARAMS& params) {
        char address[DOTTED_ADDRESS_SIZE];
        formatDottedAddress(ipAddress->address, address, sizeof address);
        std::snprintf(params.ead, sizeof params.ead, "%s:%x", address, static_cast<unsigned>(ipAddress->mask));
        return true;
    });
    return result == BootLineEdit::Written ? kSuccess : kFailure;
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
