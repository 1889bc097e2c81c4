#include "engine/UnpackBounds.h"

#include <filesystem>
#include <system_error>

#include "engine/LocalPath.h"
#include "engine/ZipArchive.h"

namespace flashlane {

UnpackBound CheckUnpackBounds(ZipReader& archive, const std::string& folder)
{
    const uint64_t declared = archive.DeclaredTotal();
    if (declared > kMaxUnpackedArchiveBytes) {
        return UnpackBound::kTooLarge;
    }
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
    return disk.available >= declared + kUnpackDiskReserve ? UnpackBound::kFits : UnpackBound::kNoRoom;
}

}  // namespace flashlane
