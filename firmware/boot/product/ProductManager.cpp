// The hardware descriptors, the choice of the active one, and the constants
// every product module shares (only the running product differs).
#include "boot/product/ProductManager.h"

#include <cstring>

namespace lmsx {

namespace {

// Describes each known hardware type by one static descriptor and keeps a pointer to the one in
// force. The pointer starts at an invalid placeholder; LockConfiguration moves it once, to the
// descriptor whose platform id equals the given hardware id. GetConfiguration, IsHighRes and
// SetActualImagerType then all work on that shared descriptor, so a change of imager type shows up
// in each later query. The hardware version is stored beside the pointer, not in the descriptor.
constexpr uint32_t kKiB = 1024;
constexpr uint32_t kMiB = 1024 * kKiB;
constexpr uint32_t k16MiB = 16 * kMiB;
constexpr uint32_t k32MiB = 32 * kMiB;
constexpr uint32_t k64MiB = 64 * kMiB;
constexpr uint32_t k256KiB = 256 * kKiB;
constexpr uint32_t k512KiB = 512 * kKiB;

// Covers the 1280 by 1024 imagers, monochrome and colour, in their plain and Kestrel forms. A new
// imager type counts as low resolution until it is added here.
bool isHighResImager(LMSX_IMAGER_TYPE type)
{
    return type == FILLFACTORY_CMOS_1280_1024_IMAGER || type == Kestrel_1280_1024_CMOS_FILLFACTORY_IMAGER ||
           type == FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER || type == Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER;
}

}  // namespace

// With constinit these values are in place before any constructor runs, so static objects in other
// files can read them during start-up.
constinit const int32_t ProductManager::NTSCZoomSupported = 1;
constinit const int32_t ProductManager::NTSCOverlaySupported = 0;
constinit const int32_t ProductManager::HardwareAssistEnabled = 1;
constinit const int32_t ProductManager::SpecialsID = 0;
constinit const int32_t ProductManager::ReservedID = 0;
constinit const char* const ProductManager::LMSXCamFullPath = "/Tffs0/lmsx.cam";
constinit const char* const ProductManager::UptimeLogFullPath = "/Tffs0/uptime.log";
constinit const char* const ProductManager::SystemErrorLogFullPath = "/Tffs0/syserr.log";
constinit const char* const ProductManager::CatastrophicSystemErrorLogFullPath = "/Tffs0/csyserr.log";

// Doubles as the mark for "nothing chosen yet": the code below compares m_ActivePtr with its
// address. It is left out of the lookup table, so the id "InvalidPlatformID" cannot select it.
ProductManager ProductManager::m_InvalidDescriptor(
    "InvalidPlatformID", LMSX_INVALID_PLATFORM, LMSX_INVALID_IMAGER, 0, 0, 0);
// The last three arguments are primary memory, secondary memory and the largest comferr batch, all
// in bytes; k64MiB is 64 * 1024 * 1024 = 67108864.
ProductManager ProductManager::m_R7Type1Descriptor(
    "R7Type1", LMSX_R7_PLATFORM, SONY_CCD_640_480_IMAGER, k64MiB, k256KiB, 2044);
// Same values as R7Type1; only the id differs. Both entries are needed because the lookup matches
// the whole id.
ProductManager ProductManager::m_R7Type2Descriptor(
    "R7Type2", LMSX_R7_PLATFORM, SONY_CCD_640_480_IMAGER, k64MiB, k256KiB, 2044);
// The batch size cannot be derived from the memory size: the Kestrel types pair 32 MiB with 2044,
// the R8 types pair 32 MiB with 4088.
ProductManager ProductManager::m_KestrelType1Descriptor(
    "KestrelType1", LMSX_KESTREL_PLATFORM, Kestrel_640_480_CCD_SONY_IMAGER, k32MiB, k512KiB, 2044);
ProductManager ProductManager::m_KestrelType2Descriptor(
    "KestrelType2", LMSX_KESTREL_PLATFORM, Kestrel_1280_1024_CMOS_FILLFACTORY_IMAGER, k32MiB, k512KiB, 2044);
ProductManager ProductManager::m_KestrelType3Descriptor(
    "KestrelType3", LMSX_KESTREL_PLATFORM, Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER, k32MiB, k512KiB, 2044);
ProductManager ProductManager::m_KestrelType4Descriptor(
    "KestrelType4", LMSX_KESTREL_PLATFORM, Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER, k32MiB, k512KiB, 2044);
ProductManager ProductManager::m_R8Type1Descriptor(
    "R8Type1", LMSX_R8_PLATFORM, NATIONAL_CMOS_128_100_IMAGER, k16MiB, k512KiB, 2044);
ProductManager ProductManager::m_R8Type2Descriptor(
    "R8Type2", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_IMAGER, k32MiB, k512KiB, 4088);
// A secondary size of 0 means the descriptor gives no secondary memory, so code that divides by or
// allocates from this size must allow for it.
ProductManager ProductManager::m_R8Type3Descriptor(
    "R8Type3", LMSX_R8_PLATFORM, SONY_CCD_640_480_IMAGER, k16MiB, 0, 2044);
ProductManager ProductManager::m_R8Type4Descriptor(
    "R8Type4", LMSX_R8_PLATFORM, SONY_CCD_640_480_IMAGER, k32MiB, k512KiB, 4088);
ProductManager ProductManager::m_R8Type5Descriptor(
    "R8Type5", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_IMAGER, k32MiB, k512KiB, 4088);
ProductManager ProductManager::m_R8Type6Descriptor(
    "R8Type6", LMSX_R8_PLATFORM, NATIONAL_CMOS_128_100_IMAGER, k16MiB, k512KiB, 2044);
ProductManager ProductManager::m_R8Type7Descriptor(
    "R8Type7", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_IMAGER, k32MiB, k512KiB, 4088);
ProductManager ProductManager::m_R8Type8Descriptor(
    "R8Type8", LMSX_R8_PLATFORM, NATIONAL_CMOS_128_100_IMAGER, k16MiB, 0, 2044);
ProductManager ProductManager::m_R8Type9Descriptor(
    "R8Type9", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_IMAGER, k32MiB, 0, 4088);
ProductManager ProductManager::m_R8Type10Descriptor(
    "R8Type10", LMSX_R8_PLATFORM, SONY_CCD_640_480_IMAGER, k16MiB, 0, 2044);
ProductManager ProductManager::m_R8Type11Descriptor(
    "R8Type11", LMSX_R8_PLATFORM, MICRON_CMOS_752_480_COLOR_IMAGER, k32MiB, k512KiB, 4088);
ProductManager ProductManager::m_R8Type12Descriptor(
    "R8Type12", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER, k32MiB, k512KiB, 4088);
ProductManager ProductManager::m_R8Type13Descriptor(
    "R8Type13", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_IMAGER, k32MiB, k512KiB, 4088);
ProductManager ProductManager::m_R8Type14Descriptor(
    "R8Type14", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_IMAGER, k32MiB, 0, 4088);
ProductManager ProductManager::m_R8Type15Descriptor(
    "R8Type15", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_IMAGER, k32MiB, k512KiB, 4088);
ProductManager ProductManager::m_R8Type21Descriptor(
    "R8Type21", LMSX_R8_PLATFORM, MICRON_CMOS_752_480_COLOR_IMAGER, k32MiB, k512KiB, 4088);
ProductManager ProductManager::m_R8Type24Descriptor(
    "R8Type24", LMSX_R8_PLATFORM, SONY_CCD_640_480_IMAGER, k32MiB, k512KiB, 4088);
ProductManager ProductManager::m_R8Type25Descriptor(
    "R8Type25", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_IMAGER, k32MiB, k512KiB, 4088);
ProductManager ProductManager::m_R8Dev1Descriptor(
    "R8Dev1", LMSX_R8_PLATFORM, SONY_CCD_640_480_IMAGER, k32MiB, k512KiB, 4088);

// Active from the start, before any descriptor is constructed.
constinit ProductManager* ProductManager::m_ActivePtr = &ProductManager::m_InvalidDescriptor;
// Its constructor runs at start-up and resets it, so a version stored by an earlier
// LockConfiguration call would be lost.
LMSXVersionObject ProductManager::m_HardwareVersion;

// The actual imager type starts equal to the default one; only the actual one is changed later, by
// SetActualImagerType.
ProductManager::ProductManager(const char* platformId, LMSX_PLATFORM_TYPE platformType, LMSX_IMAGER_TYPE imagerType,
                               uint32_t primaryMemorySize, uint32_t secondaryMemorySize,
                               uint32_t comferrMaxBytesPerBatch)
    : m_PlatformID(platformId),
      m_PlatformType(platformType),
      m_PrimaryMemorySize(primaryMemorySize),
      m_SecondaryMemorySize(secondaryMemorySize),
      m_ComferrMaxBytesPerBatch(comferrMaxBytesPerBatch),
      m_DefaultImagerType(imagerType),
      m_ActualImagerType(imagerType)
{
}

bool ProductManager::LockConfiguration(const char* hardwareId, const LMSXVersionObject& hardwareVersion)
{
    // A new descriptor must also be listed here, or its id is never found. The order does not
    // matter as long as the ids are distinct.
    static ProductManager* const table[] = {
        &m_R7Type1Descriptor,
        &m_R7Type2Descriptor,
        &m_KestrelType1Descriptor,
        &m_KestrelType2Descriptor,
        &m_KestrelType3Descriptor,
        &m_KestrelType4Descriptor,
        &m_R8Type1Descriptor,
        &m_R8Type2Descriptor,
        &m_R8Type3Descriptor,
        &m_R8Type4Descriptor,
        &m_R8Type5Descriptor,
        &m_R8Type6Descriptor,
        &m_R8Type7Descriptor,
        &m_R8Type8Descriptor,
        &m_R8Type9Descriptor,
        &m_R8Type10Descriptor,
        &m_R8Type11Descriptor,
        &m_R8Type12Descriptor,
        &m_R8Type13Descriptor,
        &m_R8Type14Descriptor,
        &m_R8Type15Descriptor,
        &m_R8Type21Descriptor,
        &m_R8Type24Descriptor,
        &m_R8Type25Descriptor,
        &m_R8Dev1Descriptor,
    };
    // The choice is final: after a success, a further call returns false and changes neither
    // descriptor nor version. After a failed lookup the placeholder is still active, so another
    // call may try again.
    if (m_ActivePtr != &m_InvalidDescriptor) {
        return false;
    }
    // Stored before the id is checked, so GetHardwareVersion reports the version even when the id
    // is null or unknown and the call returns false.
    m_HardwareVersion = hardwareVersion;
    if (hardwareId == nullptr) {
        return false;
    }
    for (ProductManager* descriptor : table) {
        // Compares the whole id, case included: "R8Type1" does not match "R8Type10", and "r8type4"
        // matches nothing.
        if (std::strcmp(descriptor->m_PlatformID, hardwareId) == 0) {
            m_ActivePtr = descriptor;
            return true;
        }
    }
    return false;
}

// Before a successful lock this is the placeholder. A reference taken then keeps naming the
// placeholder afterwards, so fetch it again after LockConfiguration.
const ProductManager& ProductManager::GetConfiguration()
{
    return *m_ActivePtr;
}

const LMSXVersionObject& ProductManager::GetHardwareVersion()
{
    return m_HardwareVersion;
}

bool ProductManager::IsHighRes()
{
    // Judges the actual imager, not the default: R8Type2 starts as high resolution, but stops
    // being so once SONY_CCD_640_480_IMAGER is set.
    return isHighResImager(m_ActivePtr->m_ActualImagerType);
}

bool ProductManager::SetActualImagerType(LMSX_IMAGER_TYPE type)
{
    // Refused before the lock, so the placeholder keeps its invalid imager type and IsHighRes
    // stays false until a descriptor is chosen.
    if (m_ActivePtr == &m_InvalidDescriptor) {
        return false;
    }
    // Changes the static descriptor in place, so references already obtained from GetConfiguration
    // after the lock see the new type too.
    m_ActivePtr->m_ActualImagerType = type;
    return true;
}

}  // namespace lmsx
