#pragma once
// The bounds an archive from outside (a backup, or the firmware copy inside
// it) is held to before anything of it is unpacked on the PC, so that a
// damaged or forged archive never fills the PC's disk.
#include <cstdint>
#include <string>
#include <vector>

namespace flashlane {

class ZipReader;

// Most bytes the members of one archive may unpack to together: twice the
// largest sensor's memory (32 MiB), which its flash does not exceed, so that
// every backup of a sensor stays below it.
constexpr uint64_t kMaxUnpackedArchiveBytes = 64ull << 20;
// Most members one archive may hold: a sensor's flash keeps at most 999
// stored inspections, with a script and a reference image each in the older
// layout, beside a few camera, configuration and firmware files.
constexpr int32_t kMaxArchiveMembers = 4096;
// What the PC's disk keeps free beyond the bytes of an unpack.
constexpr uint64_t kUnpackDiskReserve = 16ull << 20;

enum class UnpackBound {
    kFits,
    // Damaged or forged: more members, or members that declare more bytes,
    // than any sensor's archive holds, or two members of one name (ignoring
    // case, as the sensor's file systems do).
    kDamaged,
    // The PC's disk has too little room for them.
    kNoRoom,
};

// The verdict on members that declare these sizes, for an unpack onto a disk
// with available bytes free (0 when the disk cannot be asked).
UnpackBound BoundDeclaredSizes(const std::vector<uint64_t>& sizes, uint64_t available);

// Checks the open archive's members (their count, names and declared sizes)
// against the bounds, without unpacking any, for an unpack into the PC
// folder (Windows form); the archive's walk is left at its end. The folder
// need not exist yet; a disk that cannot be asked has no room.
UnpackBound CheckUnpackBounds(ZipReader& archive, const std::string& folder);

}  // namespace flashlane
