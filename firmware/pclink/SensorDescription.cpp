// The 38-word sensor description.
#include "pclink/SensorDescription.h"

#include <cstring>

#include "board/bootRom.h"
#include "boot/product/LMSXVersionObject.h"
#include "boot/product/ProductManager.h"
#include "boot/product/VersionManager.h"

namespace lmsx {

namespace {

// Ten words for the 40 suffix bytes, so the two suffixes fill 20 of the description's 38 words.
constexpr int kSuffixWords = LMSXVersionObject::kMaxSuffix / 4;
constexpr int kBootRomTextSize = 80;
// Every inspection tool available: both tool words all ones.
constexpr uint32_t kAllTools = 0xFFFFFFFFu;

// The suffix as 40 bytes in text order, zero-filled: each word carries four
// characters, the first in its most significant byte, so that the words'
// wire form is the text.
int putSuffix(SensorDescription& words, int at, const char* suffix)
{
    // strnlen stops at the array's size, so a suffix of full length is copied without its
    // terminator and a shorter one leaves zeros behind it.
    char bytes[LMSXVersionObject::kMaxSuffix] = {};
    std::memcpy(bytes, suffix, strnlen(suffix, sizeof bytes));
    for (int i = 0; i < kSuffixWords; ++i) {
        // The bytes are taken as unsigned before they are widened, so a character above 127 cannot
        // spread sign bits over its neighbours. "AB" followed by zeros gives 0x41420000.
        const auto* b = reinterpret_cast<const uint8_t*>(bytes + 4 * i);
        words[at + i] = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    }
    return at + kSuffixWords;
}

// Writes three words and returns the next free index; the caller must go on from there.
int putVersion(SensorDescription& words, int at, const LMSXVersionObject& version)
{
    words[at++] = static_cast<uint32_t>(version.GetMajorVersion());
    words[at++] = static_cast<uint32_t>(version.GetMinorVersion());
    words[at++] = static_cast<uint32_t>(version.GetBuildNumber());
    return at;
}

// A non-zero product value sets its bit: both memories and NTSC zoom alone give 1 + 2 + 16 = 19.
uint32_t abilities()
{
    const ProductManager& product = ProductManager::GetConfiguration();
    uint32_t bits = 0;
    bits |= product.GetPrimaryMemorySize() != 0 ? kAbilityFirstMemory : 0u;
    bits |= product.GetSecondaryMemorySize() != 0 ? kAbilitySecondMemory : 0u;
    bits |= ProductManager::HardwareAssistEnabled != 0 ? kAbilityHardwareAssist : 0u;
    bits |= ProductManager::NTSCOverlaySupported != 0 ? kAbilityNtscOverlay : 0u;
    bits |= ProductManager::NTSCZoomSupported != 0 ? kAbilityNtscZoom : 0u;
    return bits;
}

}  // namespace

SensorDescription describeSensor()
{
    // The parts follow one another by index: firmware 0 to 13, hardware 14 to 16, boot ROM 17 to
    // 30, platform 31, imager 32, tools 33 and 34, abilities 35, the two ids 36 and 37. The array
    // is then full, and a word inserted earlier would shift all later ones.
    SensorDescription words{};
    const LMSXVersionObject& firmware = VersionManager::CAMERA_SW_VERSION;
    int at = 0;
    words[at++] = static_cast<uint32_t>(firmware.GetProtocolVersion());
    at = putVersion(words, at, firmware);
    at = putSuffix(words, at, firmware.GetSuffix());
    at = putVersion(words, at, ProductManager::GetHardwareVersion());

    char romText[kBootRomTextSize] = {};
    LMSXVersionObject bootRom;
    // When the read fails, bootRom stays as constructed; its words are written all the same, so
    // the later indices do not move.
    if (sysBootRomVerGet(romText, sizeof romText) == OK) {
        bootRom.SetVersion(romText);
    }
    words[at++] = static_cast<uint32_t>(bootRom.GetProtocolVersion());
    at = putVersion(words, at, bootRom);
    at = putSuffix(words, at, bootRom.GetSuffix());

    const ProductManager& product = ProductManager::GetConfiguration();
    words[at++] = static_cast<uint32_t>(product.GetPlatformType());
    words[at++] = static_cast<uint32_t>(product.GetActualImagerType());
    words[at++] = kAllTools;
    words[at++] = kAllTools;
    words[at++] = abilities();
    words[at++] = static_cast<uint32_t>(ProductManager::SpecialsID);
    words[at++] = static_cast<uint32_t>(ProductManager::ReservedID);
    return words;
}

}  // namespace lmsx
