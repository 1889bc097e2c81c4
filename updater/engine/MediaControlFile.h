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

// The generated file's lines (LF ends) for the identity.
std::string GeneratedMediaControlText(const SensorIdentity& identity);
// Writes the generated file with CR LF line ends; false when it cannot be
// written.
bool WriteMediaControlFile(const std::string& path, const SensorIdentity& identity);

}  // namespace flashlane
