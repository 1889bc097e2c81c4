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

// The members' declared sizes together (held at UINT64_MAX), or nothing when
// two members share a name; the walk is left at its end.
std::optional<uint64_t> DeclaredTotalOfDistinctMembers(ZipReader& archive)
{
    uint64_t total = 0;
    std::set<std::string> names;
    for (bool more = archive.First(); more; more = archive.Next()) {
        if (!names.insert(ToUpper(archive.Name())).second) {
            return std::nullopt;
        }
        const uint64_t size = archive.DeclaredSize();
        total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
    }
    return total;
}

}  // namespace

bool KeepsDiskReserve(uint64_t declared, uint64_t available)
{
    return available >= declared && available - declared >= kUnpackDiskReserve;
}

UnpackBound CheckUnpackBounds(ZipReader& archive, const std::string& folder)
{
    // The count comes from the archive's end record and bounds the walk below.
    if (archive.Count() > kMaxArchiveMembers) {
        return UnpackBound::kDamaged;
    }
    const std::optional<uint64_t> total = DeclaredTotalOfDistinctMembers(archive);
    if (!total || *total > kMaxUnpackedArchiveBytes) {
        return UnpackBound::kDamaged;
    }
    const uint64_t declared = *total;
    // The folder may be made by the unpack: its nearest existing folder is on its
    // disk.
    std::filesystem::path on(LocalPath(folder));
    std::error_code error;
    while (!std::filesystem::exists(on, error) && on.has_relative_path()) {
        on = on.parent_path();
    }
    const std::filesystem::space_info disk = std::filesystem::space(on, error);
    if (error) {
        return UnpackBound::kNoRoom;
    }
    return KeepsDiskReserve(declared, disk.available) ? UnpackBound::kFits : UnpackBound::kNoRoom;
}

}  // namespace flashlane
