/*
 * Binds nine named values of a read-only archive to their defaults; the names are what a stored
 * map's tags are matched against when the archive is loaded.
 */
#include "engine/HardwareConfigArchive.h"

namespace flashlane {

HardwareConfigArchive::HardwareConfigArchive(const std::string& folder, const std::string& archiveName)
    : MappedFileArchive(true, folder, archiveName, ArchiveVersion{0, 0, 0}),
      m_hwMajor(*this, "HWMajorVersion", 0),
      m_hwMinor(*this, "HWMinorVersion", 0),
      m_hwBuild(*this, "HWBuildNumber", 0),
      m_platformType(*this, "PlatformType", 0),
      m_imagerType(*this, "ImagerType", 0),
      m_configId(*this, "HWConfigID", 0),
      m_specialsId(*this, "SpecialsID", 0),
      m_reservedId(*this, "ReservedID", 0),
      m_productId(*this, "ProductID", kMaxProductText, "")
{
}

HardwareConfigArchive::~HardwareConfigArchive()
{
    // Asking for a final save would only log a warning here.
    Release(false);
}

}  // namespace flashlane
