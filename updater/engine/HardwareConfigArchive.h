#pragma once
// The sensor's hardware configuration record ("LMSX_SYS"): a read-only
// archive of version 0.0.0 holding the hardware version, platform and imager
// types, configuration ids and the product text. Loaded from the three
// archive files the sensor query downloads; never written by the updater.
#include <string>

#include "engine/MappedFileArchive.h"

namespace flashlane {

class HardwareConfigArchive : public MappedFileArchive {
public:
    static constexpr size_t kMaxProductText = 80;

    HardwareConfigArchive(const std::string& folder, const std::string& archiveName);
    ~HardwareConfigArchive() override;

    // The archive's version: after a load, the numbers of the map file.
    uint32_t MajorVersion() const { return Version()[0]; }
    uint32_t MinorVersion() const { return Version()[1]; }
    uint32_t BuildNumber() const { return Version()[2]; }

    const IntArchiveEntry& HWMajorVersion() const { return m_hwMajor; }
    const IntArchiveEntry& HWMinorVersion() const { return m_hwMinor; }
    const IntArchiveEntry& HWBuildNumber() const { return m_hwBuild; }
    // The hardware descriptors' platform types; 1000 also names the oldest platform.
    const IntArchiveEntry& PlatformType() const { return m_platformType; }
    const IntArchiveEntry& ImagerType() const { return m_imagerType; }
    const IntArchiveEntry& HWConfigID() const { return m_configId; }
    const IntArchiveEntry& SpecialsID() const { return m_specialsId; }
    const IntArchiveEntry& ReservedID() const { return m_reservedId; }
    const TextArchiveEntry& ProductID() const { return m_productId; }

private:
    IntArchiveEntry m_hwMajor;
    IntArchiveEntry m_hwMinor;
    IntArchiveEntry m_hwBuild;
    IntArchiveEntry m_platformType;
    IntArchiveEntry m_imagerType;
    IntArchiveEntry m_configId;
    IntArchiveEntry m_specialsId;
    IntArchiveEntry m_reservedId;
    TextArchiveEntry m_productId;
};

}  // namespace flashlane
