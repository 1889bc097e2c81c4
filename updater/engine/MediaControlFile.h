#pragma once
// The media control file "Version.txt" of an update media folder: which
// product, release, firmware and boot-ROM version the folder's files make
// up and on which hardware ids they may be installed. The backup's firmware
// copy keeps a sensor's own file when it describes that sensor and writes a
// generated one otherwise; the firmware restore checks it.
#include <string>

#include "engine/PlatformProduct.h"

namespace flashlane {

// The only layout version read.
constexpr int kMediaControlVersion = 3;

// True when the file loads and its layout version is 3, and its firmware
// version, product, release label, boot-ROM version and one of its allowed
// hardware ids equal the identity's (letter case ignored).
bool DescribesSensor(const std::string& path, const SensorIdentity& identity);

// What reading an entry's media control file leaves for the catalogue.
enum class MediaReading { Read, StopCatalogue };
// Applies the media reading rules of the file at the path (in this
// machine's form) to the entry, for the sensor identity: firmware and
// boot-ROM version, camera-head version, inspection store, usable and
// allowed. StopCatalogue when the boot-ROM check is on and the folder's
// "VxWorks" image cannot be opened: no entry is then allowed.
MediaReading ReadMediaControlFile(const std::string& path, const SensorIdentity& identity, MediaEntry& entry);

// The generated file's lines (LF ends) for the identity.
std::string GeneratedMediaControlText(const SensorIdentity& identity);
// Writes the generated file with CR LF line ends; false when it cannot be
// written.
bool WriteMediaControlFile(const std::string& path, const SensorIdentity& identity);

}  // namespace flashlane
