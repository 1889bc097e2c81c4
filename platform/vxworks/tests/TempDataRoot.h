#pragma once
// A data root in a fresh temporary folder for the life of a test; the one
// before it is restored when it still exists.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "vxworks/ioLib.h"

class TempDataRoot {
public:
    TempDataRoot() : previous_(volumeDataRoot())
    {
        char pattern[] = "/tmp/lmsx-root-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made != nullptr ? made : "";
        volumeSetDataRoot(path_);
    }
    ~TempDataRoot()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        if (std::filesystem::is_directory(previous_, ec)) {
            volumeSetDataRoot(previous_);
        }
    }
    TempDataRoot(const TempDataRoot&) = delete;
    TempDataRoot& operator=(const TempDataRoot&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string previous_;
    std::string path_;
};
