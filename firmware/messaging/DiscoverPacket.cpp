// The discovery datagram: writing and parsing its key=value text.
#include "messaging/DiscoverPacket.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "messaging/ByteOrder.h"

namespace lmsx {

namespace {

// Both words take 4 bytes, so the request word ends at byte 12, where the text begins.
constexpr size_t kTypeOffset = 4;
constexpr size_t kRequestOffset = 8;

// A string field as text: up to its first zero byte, never beyond the field.
template <size_t N>
std::string_view fieldText(const char (&field)[N])
{
    // The bound matters when a field is filled to its last byte and has no zero.
    return std::string_view(field, strnlen(field, N));
}

template <size_t N>
bool sameText(const char (&a)[N], const char (&b)[N])
{
    // Stops at the first zero byte, so leftovers behind a string's end do not make two fields
    // differ.
    return std::strncmp(a, b, N) == 0;
}

// These names must match those in modeOf, or a mode sent by one side is read as idle by the other.
const char* modeName(int mode)
{
    switch (mode) {
    case DiscoverPacket::MODE_INSPECT: return "inspect";
    case DiscoverPacket::MODE_TEACH: return "teach";
    case DiscoverPacket::MODE_EVALUATE: return "evaluate";
    default: return "idle";
    }
}

// The whole word must match, case included; an empty value, as from a missing key, gives idle.
int modeOf(const char* name)
{
    if (std::strcmp(name, "inspect") == 0) {
        return DiscoverPacket::MODE_INSPECT;
    }
    if (std::strcmp(name, "evaluate") == 0) {
        return DiscoverPacket::MODE_EVALUATE;
    }
    if (std::strcmp(name, "teach") == 0) {
        return DiscoverPacket::MODE_TEACH;
    }
    return DiscoverPacket::MODE_IDLE;
}

// A decimal value as the C library's atoi reads it, wrapped to 32 bits.
uint32_t decimalWord(const char* text) { return static_cast<uint32_t>(std::strtoll(text, nullptr, 10)); }

// Up to six hexadecimal numbers separated by colons ("%x:%x:%x:%x:%x:%x");
// each gives its low 8 bits. Bytes without a number stay 0.
void parseMac(const char* text, uint8_t (&mac)[6])
{
    const char* at = text;
    for (uint8_t& byte : mac) {
        char* end = nullptr;
        const unsigned long number = std::strtoul(at, &end, 16);
        // No digits were found, so this byte and the rest keep their values.
        if (end == at) {
            return;
        }
        byte = static_cast<uint8_t>(number);
        // The zero byte also ends the loop here, so at cannot step past the end of the text. For
        // example 1FF:2 sets the first two bytes to FF and 02 and leaves the other four.
        if (*end != ':') {
            return;
        }
        at = end + 1;
    }
}

// The character at i is the text's end: past the size or a zero byte.
bool endsAt(const char* text, size_t textSize, size_t i) { return i >= textSize || text[i] == '\0'; }

}  // namespace

DiscoverPacket::DiscoverPacket(MessageType type)
    : packet{}, name{}, productId{}, version{}, inUse(0), inspection{}, mode(MODE_IDLE), systemError(0), mac{}, ip(0),
      netMask(0), gateway(0)
{
    storeBE32(packet, kMagic);
    // The type is kept only in the packet bytes; getMessageType reads it back from there, so there
    // is no second copy to keep in step.
    storeBE32(packet + kTypeOffset, type);
}

DiscoverPacket::DiscoverPacket(const void* bytes, size_t count)
    : packet{}, name{}, productId{}, version{}, inUse(0), inspection{}, mode(MODE_IDLE), systemError(0), mac{}, ip(0),
      netMask(0), gateway(0)
{
    if (bytes != nullptr) {
        // After a short datagram the remaining bytes stay zero, and parseText takes the first of
        // them as the end of the text.
        std::memcpy(packet, bytes, count < kPacketSize ? count : kPacketSize);
    }
    parseText();
}

DiscoverPacket::~DiscoverPacket() = default;

uint32_t DiscoverPacket::getMessageType() const { return loadBE32(packet + kTypeOffset); }

uint32_t DiscoverPacket::getRequestWord() const { return loadBE32(packet + kRequestOffset); }

void DiscoverPacket::setRequestWord(uint32_t request) { storeBE32(packet + kRequestOffset, request); }

const uint8_t* DiscoverPacket::getSerialized()
{
    // A failed pass may have left out a pair in the middle, so the second one rewrites the whole
    // text. With the strings capped, a reply's pairs take at most 387 bytes, counting each number
    // at 11 characters, and the zero byte makes 388 of the 488 available.
    if (!writeText(false)) {
        writeText(true);
    }
    return packet;
}

bool DiscoverPacket::writeText(bool capStrings)
{
    char* const text = reinterpret_cast<char*>(packet + kTextOffset);
    const char* const end = text + kTextSize;
    // Clears what an earlier, longer text left behind, since the whole packet is sent.
    std::memset(text, 0, kTextSize);
    char* at = text;
    bool fits = true;
    const auto addString = [&](const char* key, std::string_view value, size_t field) {
        // The call stands before fits so that it runs even after an earlier pair has failed; the
        // other way round, && would skip it. The cap of field - 1 leaves room for the zero byte in
        // the receiver's field of the same size.
        fits = addParameterToString(at, end, key, value, capStrings ? field - 1 : SIZE_MAX) && fits;
    };
    const auto addNumber = [&](const char* key, int value) {
        fits = addParameterToString(at, end, key, value) && fits;
    };

    if (getMessageType() == RPLY) {
        addString("ProductID", fieldText(productId), sizeof productId);
        addString("Version", fieldText(version), sizeof version);
        addNumber("InUse", inUse);
        addString("Inspection", fieldText(inspection), sizeof inspection);
        addString("Mode", modeName(mode), kWorkSize);
        addNumber("SystemError", systemError);
    }
    addString("Name", fieldText(name), sizeof name);
    char macText[kWorkSize];
    std::snprintf(macText, sizeof macText, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    addString("MAC", macText, kWorkSize);
    // Addresses with the top bit set go out negative: a mask of 0xFFFFFF00 is written as -256, and
    // decimalWord wraps it back to the same word.
    addNumber("IP", static_cast<int32_t>(ip));
    addNumber("NetMask", static_cast<int32_t>(netMask));
    addNumber("Gateway", static_cast<int32_t>(gateway));
    return fits;
}

bool DiscoverPacket::addParameterToString(char*& position, const char* end, const char* key, std::string_view value,
                                          size_t valueLimit)
{
    const size_t keyLength = std::strlen(key);
    // Key, '=', the value as written, ',' and the zero byte.
    size_t valueBytes = 0;
    size_t taken = 0;
    // Measures before anything is written, counting an escaped character as 2 bytes so that a cut
    // cannot split the pair. With a limit of 2, the value a,b is cut to a, because the escaped
    // comma would bring it to 3.
    for (; taken < value.size(); ++taken) {
        const size_t bytes = (value[taken] == ',' || value[taken] == '\\') ? 2 : 1;
        if (valueBytes + bytes > valueLimit) {
            break;
        }
        valueBytes += bytes;
    }
    // The order is tested first, since a negative difference would turn into a huge size_t. Key
    // Name with value a,b needs 4 + 4 + 3 = 11 bytes.
    if (end < position || static_cast<size_t>(end - position) < keyLength + valueBytes + 3) {
        return false;
    }
    char* at = position;
    std::memcpy(at, key, keyLength);
    at += keyLength;
    *at++ = '=';
    for (size_t i = 0; i < taken; ++i) {
        if (value[i] == ',' || value[i] == '\\') {
            *at++ = '\\';
        }
        *at++ = value[i];
    }
    *at++ = ',';
    *at = '\0';
    position = at;
    return true;
}

bool DiscoverPacket::addParameterToString(char*& position, const char* end, const char* key, int value)
{
    // The longest value, -2147483648, takes 11 characters and a zero byte.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return addParameterToString(position, end, key, text);
}

void DiscoverPacket::getParameterFromString(const char* text, size_t textSize, const char* key, char* value,
                                            size_t valueSize)
{
    if (valueSize == 0) {
        return;
    }
    // Emptied before the search, so a missing key cannot leave the caller with the value of an
    // earlier call; parseText reuses one buffer and depends on this.
    value[0] = '\0';
    const size_t keyLength = std::strlen(key);
    size_t at = 0;
    while (!endsAt(text, textSize, at)) {
        // The remaining length is tested first to keep memcmp inside the text. Because a prefix is
        // enough, a new key that begins with an existing one must not be written ahead of it, or
        // it would be read in its place.
        if (textSize - at >= keyLength && std::memcmp(text + at, key, keyLength) == 0) {
            // Matching is by prefix; the separator after the key is skipped
            // unseen, unless the text ends there.
            if (endsAt(text, textSize, at + keyLength)) {
                return;
            }
            size_t out = 0;
            for (size_t i = at + keyLength + 1; !endsAt(text, textSize, i) && text[i] != ',' && out + 1 < valueSize;) {
                // Drops the backslash and lets the next character be copied as it is, so an
                // escaped comma does not end the value.
                if (text[i] == '\\') {
                    if (endsAt(text, textSize, i + 1)) {
                        break;
                    }
                    ++i;
                }
                value[out++] = text[i++];
            }
            value[out] = '\0';
            return;
        }
        // On to the next pair: over the value, escapes two at a time, and its comma.
        while (!endsAt(text, textSize, at) && text[at] != ',') {
            if (text[at] == '\\' && endsAt(text, textSize, at + 1)) {
                return;
            }
            // A name of x,IP=5 is sent with its comma escaped. Stepping over both bytes keeps the
            // IP=5 inside it from being taken for a pair of its own.
            at += text[at] == '\\' ? 2 : 1;
        }
        if (endsAt(text, textSize, at)) {
            return;
        }
        ++at;
    }
}

bool DiscoverPacket::getParameterFromString(const char* text, size_t textSize, const char* key)
{
    char value[kWorkSize];
    getParameterFromString(text, textSize, key, value, sizeof value);
    // An empty or non-numeric value converts to 0 and so gives false.
    return std::strtol(value, nullptr, 10) != 0;
}

void DiscoverPacket::parseText()
{
    const char* text = reinterpret_cast<const char*>(packet + kTextOffset);
    getParameterFromString(text, kTextSize, "Name", name, sizeof name);
    getParameterFromString(text, kTextSize, "ProductID", productId, sizeof productId);
    getParameterFromString(text, kTextSize, "Version", version, sizeof version);
    getParameterFromString(text, kTextSize, "Inspection", inspection, sizeof inspection);
    inUse = getParameterFromString(text, kTextSize, "InUse") ? 1 : 0;
    // Reduced to 0 or 1: a systemError of 7 arrives as 1, so IsEqual tells the received packet
    // from the sender's.
    systemError = getParameterFromString(text, kTextSize, "SystemError") ? 1 : 0;

    char work[kWorkSize];
    getParameterFromString(text, kTextSize, "IP", work, sizeof work);
    ip = decimalWord(work);
    getParameterFromString(text, kTextSize, "NetMask", work, sizeof work);
    netMask = decimalWord(work);
    getParameterFromString(text, kTextSize, "Gateway", work, sizeof work);
    gateway = decimalWord(work);
    getParameterFromString(text, kTextSize, "Mode", work, sizeof work);
    mode = modeOf(work);
    getParameterFromString(text, kTextSize, "MAC", work, sizeof work);
    // parseMac writes only the bytes it finds; the others hold the zeros set by the constructor.
    parseMac(work, mac);
}

bool DiscoverPacket::SharesMac(const DiscoverPacket& other) const
{
    return std::memcmp(mac, other.mac, sizeof mac) == 0;
}

// Packets with the same ip are equivalent in this order even when IsEqual says they differ, so a
// set sorted by it would keep just one of them.
bool DiscoverPacket::operator<(const DiscoverPacket& other) const { return ip < other.ip; }

bool DiscoverPacket::IsEqual(const DiscoverPacket& other) const
{
    return sameText(name, other.name) && sameText(productId, other.productId) && sameText(version, other.version) &&
           inUse == other.inUse && sameText(inspection, other.inspection) && mode == other.mode &&
           systemError == other.systemError && SharesMac(other) && ip == other.ip && netMask == other.netMask &&
           gateway == other.gateway;
}

}  // namespace lmsx
