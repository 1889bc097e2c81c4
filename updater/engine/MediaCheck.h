#pragma once
// The update's check of its media before it touches a sensor. The sensor's
// copy of a file is verified against the PC's copy after the upload, so a
// file damaged on the media would pass that verification and stop the
// sensor at its next boot: each file is therefore checked whole here first.
#include <cstdint>
#include <string>

namespace flashlane {

// Why the local file is not whole; empty when it is. Every file must be
// readable and hold the listed number of bytes (a file that changed since
// its folder was listed is refused as well). A gzip file (named ".gz" or
// starting with the gzip magic) must decompress to the end of its last
// member, each member's CRC-32 and length matching, with nothing after it;
// a ZIP archive (named ".zip" or starting with "PK\3\4") must hold only
// members whose data reads whole.
std::string MediaFileFault(const std::string& localPath, int64_t listedSize);

}  // namespace flashlane
