#pragma once
// What the engine's tests share: a fresh temporary folder per test, removed
// with everything in it, and writing a file of given bytes.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace flashlane_test {

class EngineTempFolder {
public:
    EngineTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "flashlane-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        path_ = made != nullptr ? made : "";
    }
    ~EngineTempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    EngineTempFolder(const EngineTempFolder&) = delete;
    EngineTempFolder& operator=(const EngineTempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string file = File(name);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    std::string path_;
};

}  // namespace flashlane_test
