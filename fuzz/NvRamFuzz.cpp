// The board's files under nvram/: the NVRAM image with the boot line and the
// Ethernet address, read at every start. The input is both files; the board
// comes up from them as at power-up.
#include <cstring>

#include "FuzzHarness.h"
#include "board/sysLib.h"
#include "vxworks/console.h"

namespace {

std::string nvramFile(const char* name) { return fuzz::dataRoot() + "/nvram/" + name; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ConsoleCapture quiet;
    const std::string bytes = fuzz::bytesOf(data, size);
    storagetest::writeHostFile(nvramFile("nvram.bin"), bytes);
    storagetest::writeHostFile(nvramFile("enetaddr"), bytes);

    if (boardInit() == OK) {
        fuzz::check(std::strlen(sysBootLine) <= static_cast<size_t>(BOOT_LINE_SIZE), "boot line within its size");
    }
    char tail[NV_RAM_SIZE + 1];
    fuzz::check(sysNvRamGet(tail, 100, NV_RAM_SIZE - 100) == OK, "NVRAM reads");
    unsigned char address[6];
    sysEnetAddrGet(0, address);
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    ConsoleCapture quiet;
    std::remove(nvramFile("nvram.bin").c_str());
    boardInit();  // writes the default boot line
    const char other[] = "console=0";
    sysNvRamSet(other, sizeof other, 300);
    seeds.add("nvram.bin", storagetest::readHostFile(nvramFile("nvram.bin")));
    const unsigned char address[6] = {0x02, 0x4C, 0x4D, 0x53, 0x58, 0x2A};
    sysEnetAddrSet(0, address);
    seeds.add("enetaddr", storagetest::readHostFile(nvramFile("enetaddr")));
}
