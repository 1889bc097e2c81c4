#pragma once
// The sensor's own address and subnet mask, kept in the boot line's Ethernet
// field ("e=") as "a.b.c.d:ffffff00". A changed address takes effect at the
// next boot; the address in use is the one the system booted with.
// Results: 0 success, 1 failure.
#include <cstdint>
#include <functional>

#include "board/bootLib.h"

namespace lmsx {

// Address and mask with the first dotted part in the top byte
// (10.1.2.3 is 0x0A010203, 255.255.255.0 is 0xFFFFFF00).
struct TY_IP_ADDRESS {
    uint32_t address;
    uint32_t mask;
};

// Writes the address into the boot line and stores it in NVRAM, with
// interrupts and task switching locked. Fails for a null pointer, a boot line
// that does not parse, or a failed store.
int change_ip_address_in_bootline(TY_IP_ADDRESS* ipAddress);

// Outcome of edit_bootline.
enum class BootLineEdit { NotParsed, Unchanged, Written, WriteFailed };

// Every writer of the boot line goes through here: with interrupts and task
// switching locked, parses sysBootLine and calls `edit` on its fields; when
// edit returns true (it changed something), formats the line back into
// sysBootLine and stores it, terminator included, in NVRAM. A line that does
// not format keeps the old text (WriteFailed). edit must not block.
BootLineEdit edit_bootline(const std::function<bool(BOOT_PARAMS&)>& edit);

// Fills `stored` from the boot line (sysBootLine) and `inUse` from the
// parameters the system booted with. Fails for a null pointer or a boot line
// that does not parse; a field that does not convert leaves its record
// unchanged and fails, while the other record is still filled.
int get_ip_address_from_bootline(TY_IP_ADDRESS* inUse, TY_IP_ADDRESS* stored);

// Parses "a.b.c.d" with an optional ":" and hexadecimal mask (default
// 0xFFFFFF00). Each part runs to the next '.' or ':' and is read as strtoul
// reads it in base 10 (leading blanks skipped, trailing characters ignored);
// the mask is the first 8 characters after the separator that follows the
// fourth part, read in base 16, and stays the default when none follow.
// Fails, leaving *ipAddress unchanged, for an empty part, a text that ends
// before its fourth part, a part over 8 characters or a part above 255.
int convert_ip_string_to_ip_struct(const char* text, TY_IP_ADDRESS* ipAddress);

}  // namespace lmsx
