#pragma once
// What every fuzz harness shares. A harness defines LLVMFuzzerTestOneInput
// (one parser fed one input) and fuzz::writeSeeds (its seed corpus, made with
// the project's own writers). Linked with the replay driver it replays
// folders of inputs or writes its seeds; linked with libFuzzer it fuzzes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "StorageTestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// The seed files of one harness, written into one folder.
class SeedFolder {
public:
    explicit SeedFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

    void add(const std::string& name, const std::string& bytes)
    {
        std::ofstream out(folder_ / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ok_ = ok_ && out.flush().good();
    }
    bool ok() const { return ok_; }

private:
    std::filesystem::path folder_;
    bool ok_ = true;
};

// Defined by each harness.
void writeSeeds(SeedFolder& seeds);

// A data root in a fresh temporary folder, made on first use and removed
// when the process exits normally. Harnesses whose parser reads the volumes
// write their input there.
inline const std::string& dataRoot()
{
    static TempDataRoot root;
    return root.path();
}

// A broken property of a parser: reported like a sanitizer finding, so that
// the fuzzer keeps the input as a crash.
inline void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline std::string bytesOf(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A read stream over a copy of the input, as the parsers get from a file.
// The caller closes it.
inline FILE* openBytes(const std::string& bytes)
{
    if (bytes.empty()) {
        return std::fopen("/dev/null", "r");
    }
    // One byte more than the input: glibc ends a full "w+" buffer with a
    // terminator, which would take the place of the last input byte.
    FILE* stream = fmemopen(nullptr, bytes.size() + 1, "w+");
    if (stream != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
        std::rewind(stream);
    }
    return stream;
}

// Everything written to a stream, as a text.
template <typename Write>
std::string writtenText(Write write)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    if (stream == nullptr) {
        return {};
    }
    write(stream);
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

}  // namespace fuzz
