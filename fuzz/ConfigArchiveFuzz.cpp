// The hardware configuration archive (map, data files A and B) that the
// updater downloads from a sensor. The input holds the three files, each
// after a two-byte big-endian length; the record loads them read-only and
// keeps its values within their limits.
#include <string>

#include "FuzzHarness.h"
#include "engine/HardwareConfigArchive.h"
#include "updater/engine/tests/WritableConfigRecord.h"

namespace {

constexpr const char* kArchiveFiles[] = {"LMSX_SYS.NVM", "LMSX_SYS.NVA", "LMSX_SYS.NVB"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes = fuzz::bytesOf(data, size);
    fuzz::SeedFolder files(fuzz::dataRoot());
    size_t at = 0;
    for (const char* name : kArchiveFiles) {
        size_t length = 0;
        if (bytes.size() - at >= 2) {
            length = (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]);
            at += 2;
        }
        length = std::min(length, bytes.size() - at);
        files.add(name, bytes.substr(at, length));
        at += length;
    }
    flashlane::HardwareConfigArchive record(fuzz::dataRoot(), "LMSX_SYS");
    record.Load(false);
    fuzz::check(record.ProductID().Text().size() <= flashlane::HardwareConfigArchive::kMaxProductText,
                "product text within its limit");
    fuzz::check(!record.IsLoaded() || record.ProductID().Source() == flashlane::EntrySource::Archive ||
                    record.ProductID().Text().empty(),
                "a default product is the empty text");
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    flashlane_test::WritableConfigRecord writable(fuzz::dataRoot());
    writable.Load(true);
    writable.product.SetText("R8 TARN 1.3");
    writable.Save(false);
    writable.Release(true);
    std::string input;
    for (const char* name : kArchiveFiles) {
        const std::string file = storagetest::readHostFile(fuzz::dataRoot() + "/" + name);
        input += static_cast<char>(file.size() >> 8);
        input += static_cast<char>(file.size() & 0xFF);
        input += file;
    }
    seeds.add("record.bin", input);
}
