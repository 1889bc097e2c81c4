#pragma once
// The bounds an archive from outside (a backup, or the firmware copy inside
// it) is held to before anything of it is unpacked on the PC, so that a
// damaged or forged archive never fills the PC's disk.
#include <cstdint>
#include <string>

namespace flashlane {

class ZipReader;

// Most bytes the members of one archive may unpack to together: twice the
// largest sensor's memory (32 MiB), which its flash does not exceed, so that
// every backup of a sensor stays below it.
constexpr uint64_t kMaxUnpackedArchiveBytes = 64ull << 20;
// What the PC's disk keeps free beyond the bytes of an unpack.
constexpr uint64_t kUnpackDiskReserve = 16ull << 20;

enum class UnpackBound {
    kFits,
    // The members declare more than any sensor's archive holds: damaged or
    // forged.
    kTooLarge,
    // The PC's disk has too little room for them.
    kNoRoom,
};

// Checks the open archive's declared member sizes against the bounds, for
// an unpack into the PC folder (Windows form); the archive's walk is left
// at its end. The folder need not exist yet; a disk that cannot be asked
// has no room.
UnpackBound CheckUnpackBounds(ZipReader& archive, const std::string& folder);

}  // namespace flashlane
