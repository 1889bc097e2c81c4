#pragma once
// The hardware descriptors of the board types, the one active descriptor
// chosen at start-up from the hardware id, the board's hardware version, the
// running product's constants and the boot information file.
#include <cstdint>

#include "hal/LMSXPlatformType.h"
#include "boot/modloader/ProductID.h"
#include "boot/product/LMSXVersionObject.h"
#include "storage/LMSXImagerInfo.h"

namespace lmsx {

class ProductManager {
public:
    ProductManager(const char* platformId, LMSX_PLATFORM_TYPE platformType, LMSX_IMAGER_TYPE imagerType,
                   uint32_t primaryMemorySize, uint32_t secondaryMemorySize, uint32_t comferrMaxBytesPerBatch);

    // Fixes the active descriptor once per boot: the first whose hardware id
    // equals hardwareId exactly. False when one is already active or none matches.
    static bool LockConfiguration(const char* hardwareId, const LMSXVersionObject& hardwareVersion);
    // The active descriptor; the invalid one before a successful lock.
    static const ProductManager& GetConfiguration();
    static const LMSXVersionObject& GetHardwareVersion();
    static bool IsHighRes();
    // Records the imager the camera layer found; false while none is active.
    static bool SetActualImagerType(LMSX_IMAGER_TYPE type);

    const char* GetPlatformID() const { return m_PlatformID; }
    LMSX_PLATFORM_TYPE GetPlatformType() const { return m_PlatformType; }
    uint32_t GetPrimaryMemorySize() const { return m_PrimaryMemorySize; }
    uint32_t GetSecondaryMemorySize() const { return m_SecondaryMemorySize; }
    uint32_t GetComferrMaxBytesPerBatch() const { return m_ComferrMaxBytesPerBatch; }
    LMSX_IMAGER_TYPE GetDefaultImagerType() const { return m_DefaultImagerType; }
    LMSX_IMAGER_TYPE GetActualImagerType() const { return m_ActualImagerType; }

    // The running product (defined by the product module's product file).
    static const ProductID& ID;
    static const int32_t NTSCZoomSupported;
    static const int32_t NTSCOverlaySupported;
    static const int32_t HardwareAssistEnabled;
    static const int32_t SpecialsID;
    static const int32_t ReservedID;
    static const char* const LMSXCamFullPath;
    static const char* const UptimeLogFullPath;
    static const char* const SystemErrorLogFullPath;
    static const char* const CatastrophicSystemErrorLogFullPath;

    static ProductManager m_InvalidDescriptor;

private:
    const char* m_PlatformID;
    LMSX_PLATFORM_TYPE m_PlatformType;
    uint32_t m_PrimaryMemorySize;
    uint32_t m_SecondaryMemorySize;
    uint32_t m_ComferrMaxBytesPerBatch;
    LMSX_IMAGER_TYPE m_DefaultImagerType;
    LMSX_IMAGER_TYPE m_ActualImagerType;

    static ProductManager* m_ActivePtr;
    static LMSXVersionObject m_HardwareVersion;

    // The board types, in the order LockConfiguration compares them.
    static ProductManager m_R7Type1Descriptor;
    static ProductManager m_R7Type2Descriptor;
    static ProductManager m_KestrelType1Descriptor;
    static ProductManager m_KestrelType2Descriptor;
    static ProductManager m_KestrelType3Descriptor;
    static ProductManager m_KestrelType4Descriptor;
    static ProductManager m_R8Type1Descriptor;
    static ProductManager m_R8Type2Descriptor;
    static ProductManager m_R8Type3Descriptor;
    static ProductManager m_R8Type4Descriptor;
    static ProductManager m_R8Type5Descriptor;
    static ProductManager m_R8Type6Descriptor;
    static ProductManager m_R8Type7Descriptor;
    static ProductManager m_R8Type8Descriptor;
    static ProductManager m_R8Type9Descriptor;
    static ProductManager m_R8Type10Descriptor;
    static ProductManager m_R8Type11Descriptor;
    static ProductManager m_R8Type12Descriptor;
    static ProductManager m_R8Type13Descriptor;
    static ProductManager m_R8Type14Descriptor;
    static ProductManager m_R8Type15Descriptor;
    static ProductManager m_R8Type21Descriptor;
    static ProductManager m_R8Type24Descriptor;
    static ProductManager m_R8Type25Descriptor;
    static ProductManager m_R8Dev1Descriptor;
};

}  // namespace lmsx

// Writes the boot information file (product, firmware version, MAC address).
// 0, or 1 when the file cannot be created. Looked up by name by the loader.
extern "C" int DumpVersionInfo(const char* path);
