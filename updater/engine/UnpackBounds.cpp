#include "engine/UnpackBounds.h"

#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "engine/LocalPath.h"
#include "engine/TextCase.h"
#include "engine/ZipArchive.h"

namespace flashlane {

namespace {

// The members' declared sizes, or nothing when two members share a name; the
// walk is left at its end.
std::optional<std::vector<uint64_t>> DeclaredSizesOfDistinctMembers(ZipReader& archive)
{
    std::vector<uint64_t> sizes;
    std::set<std::string> names;
    for (bool more = archive.First(); more; more = archive.Next()) {
        if (!names.insert(ToUpper(archive.Name())).second) {
            return std::nullopt;
        }
        sizes.push_back(archive.DeclaredSize());
    }
    return sizes;
}

// The sizes together, held at UINT64_MAX: forged sizes must not wrap to a
// small total.
uint64_t SaturatedSum(const std::vector<uint64_t>& sizes)
{
    uint64_t total = 0;
    for (const uint64_t size : sizes) {
        total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
    }
    return total;
}

// Free space left for the folder's disk; 0 when it cannot be asked. The
// folder may be made by the unpack: its nearest existing folder is on its
// disk.
uint64_t AvailableFor(const std::string& folder)
{
    std::filesystem::path on(LocalPath(folder));
    std::error_code error;
    while (!std::filesystem::exists(on, error) && on.has_relative_path()) {
        on = on.parent_path();
    }
    const std::filesystem::space_info disk = std::filesystem::space(on, error);
    return error ? 0 : disk.available;
}

}  // namespace

UnpackBound BoundDeclaredSizes(const std::vector<uint64_t>& sizes, uint64_t available)
{
    const uint64_t declared = SaturatedSum(sizes);
    if (declared > kMaxUnpackedArchiveBytes) {
        return UnpackBound::kDamaged;
    }
    const bool keepsReserve = available >= declared && available - declared >= kUnpackDiskReserve;
    return keepsReserve ? UnpackBound::kFits : UnpackBound::kNoRoom;
}

UnpackBound CheckUnpackBounds(ZipReader& archive, const std::string& folder)
{
    // The count comes from the archive's end record and bounds the walk below.
    if (archive.Count() > kMaxArchiveMembers) {
        return UnpackBound::kDamaged;
    }
    const std::optional<std::vector<uint64_t>> sizes = DeclaredSizesOfDistinctMembers(archive);
    if (!sizes) {
        return UnpackBound::kDamaged;
    }
    return BoundDeclaredSizes(*sizes, AvailableFor(folder));
}

}  // namespace flashlane
