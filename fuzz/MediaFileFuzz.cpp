// A file of update media as the update checks it before it touches a
// sensor: the same bytes as a gzip module, a ZIP archive and a plain file.
// A file whose size differs from its listing is never whole.
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzHarness.h"
#include "engine/MediaCheck.h"
#include "engine/ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes = fuzz::bytesOf(data, size);
    fuzz::SeedFolder folder(fuzz::dataRoot());
    const auto listed = static_cast<int64_t>(size);
    for (const char* name : {"Ironlayer.gz", "HBFLEX.ZIP", "VXWORKS"}) {
        folder.add(name, bytes);
        const std::string path = fuzz::dataRoot() + "/" + name;
        flashlane::MediaFileFault(path, listed);
        fuzz::check(!flashlane::MediaFileFault(path, listed + 1).empty(), "a size off its listing is refused");
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    const std::string text = "module bytes of the update media\n";
    const std::string plain = fuzz::dataRoot() + "/plain";
    std::ofstream(plain, std::ios::binary) << text;
    const std::string gzipped = fuzz::dataRoot() + "/module.gz";
    if (gzFile out = gzopen(gzipped.c_str(), "wb")) {
        gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
        gzclose(out);
    }
    const std::string zipped = fuzz::dataRoot() + "/archive.zip";
    flashlane::ZipWriter archive;
    if (archive.Create(zipped)) {
        archive.AddFile(plain, "member");
        archive.Close();
    }
    for (const std::string& path : {gzipped, zipped}) {
        std::ifstream in(path, std::ios::binary);
        seeds.add(std::filesystem::path(path).filename().string(),
                  std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
}
