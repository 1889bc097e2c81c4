/*
 * Writes a range of bus memory to a RAM disk file as decimal text, and streams a named file to the
 * console. Both commands open files through ioFopen, print the reason when something fails and
 * then answer -1. They share no state.
 */
#include "service/FileCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "board/sysBus.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace {

constexpr const char* kDumpFile = "/RamDisk0/debug_data.txt";

}  // namespace

int32_t copy_bytes(uint32_t address, int32_t count)
{
    // A count of zero or less is a success that leaves an earlier dump as it was. It also keeps a
    // negative count from becoming a huge size in the cast below.
    if (count <= 0) {
        return 0;
    }
    // Whole 16-bit words, as the memory is read; the range must lie in one of
    // the sensor's memories, never in the host process around them.
    size_t words = (static_cast<size_t>(count) + 1) / 2;
    // An odd count is rounded up: 5 bytes need 3 words, so 6 bytes must lie in range although 5
    // are written.
    const void* source = sysBusToHost(address, words * 2);
    if (source == nullptr) {
        conPrintf("The address range 0x%08X + %d is outside the sensor's memory.\n", address, count);
        return -1;
    }
    std::vector<uint16_t> buffer(words);
    std::memcpy(buffer.data(), source, words * 2);
    FILE* out = ioFopen(kDumpFile, "w");
    if (out == nullptr) {
        conPrintf("The file %s was not opened.\n", kDumpFile);
        return -1;
    }
    // Read as unsigned, so each line is 0 to 255, in memory order.
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    for (int32_t i = 0; i < count; ++i) {
        std::fprintf(out, "%d\n", bytes[i]);
    }
    std::fclose(out);
    return 0;
}

int32_t cat(const char* fileName)
{
    if (fileName == nullptr || *fileName == '\0') {
        conPrintf("\ncat - display a text file on the console\n");
        conPrintf("SYNTAX:  cat(filename) - filename in double quotes \n\n");
        return -1;
    }
    conPrintf("\n");
    // Names go through the volumes' mapping: nothing outside them opens.
    FILE* in = ioFopen(fileName, "r");
    int32_t status = 0;
    if (in == nullptr) {
        conPrintf("Error opening file - %s -  %s \n", fileName, std::strerror(errno));
        status = -1;
    } else {
        char chunk[512];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
            // fread adds no terminating zero, so the length must go along with the chunk.
            consoleGet()->write(chunk, n);
        }
        std::fclose(in);
    }
    conPrintf("\n");
    return status;
}
