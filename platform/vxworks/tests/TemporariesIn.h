#pragma once
// The temporaries of writes (vxworks/atomicReplace.h) below a host folder, to
// show that a write which ended, whole or failed, left none behind.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "vxworks/atomicReplace.h"

// Their paths relative to folder, in name order; none for a missing folder.
inline std::vector<std::string> temporariesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && entry != std::filesystem::recursive_directory_iterator(); entry.increment(ec)) {
        if (atomicReplaceIsTemporary(entry->path().filename().string())) {
            found.push_back(entry->path().lexically_relative(folder).string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}
