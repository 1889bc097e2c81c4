// The replay driver: runs a harness over every file in the folders (or the
// files) it is given, so that seeds and past crashes replay in the test suite
// without libFuzzer. "--write-seeds <folder>" writes the harness's seeds there
// instead and replays them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

#include "FuzzHarness.h"

namespace fs = std::filesystem;

namespace {

// The files of a folder in name order, leaving out hidden ones (.gitkeep);
// a file names itself. False for a path that is neither.
bool collect(const fs::path& path, std::vector<fs::path>& files)
{
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        files.push_back(path);
        return true;
    }
    if (!fs::is_directory(path, ec)) {
        return false;
    }
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(path, ec)) {
        if (entry.is_regular_file(ec) && entry.path().filename().string().rfind('.', 0) != 0) {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
    return !ec;
}

// Runs one file through the harness from a heap block of exactly its size,
// so that a read past the input is caught.
bool replay(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    std::fprintf(stderr, "Running: %s\n", file.c_str());
    auto input = std::make_unique<uint8_t[]>(bytes.size());
    std::memcpy(input.get(), bytes.data(), bytes.size());
    LLVMFuzzerTestOneInput(input.get(), bytes.size());
    return true;
}

int writeSeeds(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    fuzz::SeedFolder seeds(folder);
    fuzz::writeSeeds(seeds);
    if (ec || !seeds.ok()) {
        std::fprintf(stderr, "cannot write the seeds into %s\n", folder.c_str());
        return 1;
    }
    std::vector<fs::path> files;
    collect(folder, files);
    for (const fs::path& file : files) {
        replay(file);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) {
        return writeSeeds(argv[2]);
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder or file>...\n       %s --write-seeds <folder>\n", argv[0], argv[0]);
        return 2;
    }
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (!collect(argv[i], files)) {
            std::fprintf(stderr, "%s is neither a folder nor a file\n", argv[i]);
            return 2;
        }
    }
    for (const fs::path& file : files) {
        if (!replay(file)) {
            return 1;
        }
    }
    std::fprintf(stderr, "%zu inputs replayed\n", files.size());
    return 0;
}
