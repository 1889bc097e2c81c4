#pragma once
// A fresh temporary host folder ("/tmp/<prefix>XXXXXX") for the life of a
// test, removed with everything in it after; an empty path when none could be
// made.
#include <stdlib.h>

#include <filesystem>
#include <string>

class TempHostFolder {
public:
    explicit TempHostFolder(const char* prefix)
    {
        std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
        const char* made = mkdtemp(pattern.data());
        path_ = made != nullptr ? made : "";
    }
    ~TempHostFolder()
    {
        std::error_code ec;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ec);
        }
    }
    TempHostFolder(const TempHostFolder&) = delete;
    TempHostFolder& operator=(const TempHostFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
