// Stored inspections (tar archives with gzip members), which arrive from the
// PC and the updater. The input is opened as a container and every reading
// operation is run on the members an inspection has.
#include <cstring>
#include <string>
#include <vector>

#include "FuzzHarness.h"
#include "storage/InspContainer.h"
#include "vxworks/console.h"

using namespace lmsx;

namespace {

constexpr const char* kPath = "/RamDisk0/Fuzz.ins";
const char* const kMembers[] = {"Information.txt", "Inspect.tcl", "RefImage1.bmp", "UseSramForRefImage",
                                "fonts/ocr.bfl"};
// Members larger than this are not read whole, to keep runs quick.
constexpr int32_t kWholeReadLimit = 1 << 20;

// Reads one member first into small fixed buffers, then into one of its announced size. A failed
// read is no finding, since the input may lack the member or hold damaged data.
void readMember(InspectionContainer& container, const char* name)
{
    // Size 0 may pass a null pointer, as an empty vector need not have storage. The 470-byte
    // script of the seeds is cut by 17 and fits in 600.
    for (int32_t size : {0, 1, 16, 17, 600}) {
        std::vector<char> buffer(static_cast<size_t>(size));
        // Starting at -1 makes the check below fail unless the call sets the count, even when the
        // read itself fails.
        int32_t delivered = -1;
        bool truncated = false;
        container.ReadDataBlock(name, buffer.data(), size, &delivered, &truncated);
        fuzz::check(delivered >= 0 && delivered <= size, "delivered within the buffer");
    }
    // A buffer of the announced size gets the whole member.
    const int32_t size = container.GetDataBlockSize(name);
    // The announced size comes from the input, so it is bounded before it decides an allocation.
    // Negative sizes are skipped.
    if (size >= 0 && size <= kWholeReadLimit) {
        std::vector<char> buffer(static_cast<size_t>(size));
        int32_t delivered = -1;
        // Starts as true so that a successful read has to clear it.
        bool truncated = true;
        if (container.ReadDataBlock(name, buffer.data(), size, &delivered, &truncated)) {
            fuzz::check(delivered == size && !truncated, "a member fits its announced size");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ConsoleCapture quiet;
    fuzz::dataRoot();
    storagetest::writeHostFile(storagetest::hostPath(kPath), fuzz::bytesOf(data, size));
    {
        // The block ends the container's life before its file is removed below.
        InspectionContainer container(kPath);
        for (const char* name : kMembers) {
            container.FindDataBlock(name);
            readMember(container, name);
        }
        // The buffer is small so that longer names meet its end. strlen relies on the terminator,
        // and without one the sanitizers would see it run past the array.
        char name[16];
        if (container.GetInspectionName(name, sizeof name)) {
            fuzz::check(std::strlen(name) < sizeof name, "name within its buffer");
        }
        // A null name must be survived too; the result does not matter.
        container.FindDataBlock(nullptr);
        container.GetStatus();
    }
    // Removed so that no input leaves its file behind for the next.
    ioRemove(kPath);
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    ConsoleCapture quiet;
    fuzz::dataRoot();
    // The inner block destroys the container before the file is read back, so anything its
    // destructor still writes is part of the seed.
    auto packed = [](auto fill) {
        {
            InspectionContainer container(kPath, InspectionContainer::Replace);
            fill(container);
        }
        std::string bytes = storagetest::readHostFile(storagetest::hostPath(kPath));
        ioRemove(kPath);
        return bytes;
    };

    // Ten lines of 11 bytes and thirty of 12 make 470 bytes.
    std::string script;
    for (int i = 0; i < 40; ++i) {
        script += "tool " + std::to_string(i) + " run\n";
    }
    seeds.add("inspection.ins", packed([&](InspectionContainer& c) {
                  c.SetInspectionName("Cap check");
                  // The same bytes are stored with the last flag false here and true below, so the
                  // seed covers both settings.
                  c.WriteDataBlock("Inspect.tcl", script.data(), static_cast<int32_t>(script.size()), false);
                  c.WriteDataBlock("RefImage1.bmp", script.data(), static_cast<int32_t>(script.size()), true);
                  c.SetUseSramForRefImage();
              }));
    // Only the first 300 bytes are stored and no inspection name is set, so the name lookup also
    // meets an archive that was never given one.
    seeds.add("font-only.ins", packed([&](InspectionContainer& c) {
                  c.WriteDataBlock("fonts/ocr.bfl", script.data(), 300, true);
              }));
}
